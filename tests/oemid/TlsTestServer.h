#pragma once

// A small TLS server on a loopback port for the upload's fault cases, and the self-signed
// certificate shared with the nginx test. Each accepted connection takes the next behaviour
// from the script; the requests received are kept.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <thread>

struct ssl_ctx_st;

// Writes a self-signed P-256 certificate for the IP address and its key as PEM files.
bool writeSelfSignedCertificate(const QString &certPath, const QString &keyPath, const char *address = "127.0.0.1");
// A loopback port with nobody listening at the moment.
int freeLoopbackPort();

class TlsTestServer
{
public:
    struct Behaviour
    {
        enum Kind { Reply, NotTls, Trickle, DripHandshake } kind = Reply;
        QList<QByteArray> records; // Reply: written as separate TLS records, then closed;
                                   // Trickle: the first record, then one byte of the second
                                   // every 50 ms, without closing while the client listens;
                                   // DripHandshake: no TLS, a handshake record header naming
                                   // 16 KiB, then one byte every 50 ms while the client listens
        bool holdOpen = false;     // after the records, keep the connection until the client
                                   // closes it (or the server stops)
    };

    TlsTestServer(const QString &certPath, const QString &keyPath);
    ~TlsTestServer();

    bool start(); // listens on 127.0.0.1, any port
    int port() const { return m_port; }
    void script(const QList<Behaviour> &behaviours);
    // A reply of headers and one JSON body; split: headers and body in separate records.
    static Behaviour reply(const QByteArray &body, bool split = false);
    QList<QByteArray> requests() const;
    // For each request, whether its connection resumed a TLS session.
    QList<bool> resumed() const;
    // Session tickets and the session cache (on by default); off, no session is resumable.
    void setSessionResumption(bool on);
    // Ends a held connection now.
    void releaseHeld() { m_releaseHeld = true; }

private:
    void run();
    void serve(int client, const Behaviour &behaviour);

    ssl_ctx_st *m_ctx = nullptr;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_releaseHeld{false};
    QList<bool> m_resumed;
    mutable QMutex m_mutex;
    QList<Behaviour> m_script;
    QList<QByteArray> m_requests;
};
