#pragma once

// The factory-record server's TLS client: one HTTP/1.0 POST per connection, on POSIX sockets
// and OpenSSL. By default no certificate is verified (the records carry their own check code);
// a CA file (chain and host name) or a pinned certificate digest can be required.
// One client serves a whole upload run: each request still has a connection of its own, and
// resumes the TLS session of the one before when the server offers session tickets, so that
// only the first request pays for a full handshake.

#include <QByteArray>
#include <QString>

#include <chrono>

struct ssl_ctx_st;
struct ssl_session_st;
struct ssl_st;

namespace quillon::oemid {

class HttpsClient
{
public:
    HttpsClient();
    ~HttpsClient();
    HttpsClient(const HttpsClient &) = delete;
    HttpsClient &operator=(const HttpsClient &) = delete;

    // Posts body to https://host:port/path. Result 0: connected, handshake done, request
    // written; the reply (read until it is complete, the server closes, the buffer is full or
    // the deadline passes, zero-terminated) is in reply and *replyLength is its byte count. -1: no TCP connection
    // or no TLS object. -2: the host name does not resolve, the TLS handshake failed or did not
    // end by the deadline, or the server failed the required verification (handshakeOk() false).
    // With no reply buffer *replyLength becomes 0.
    int post(const QByteArray &host, int port, const QByteArray &path, const char *body, int bodyLength, char *reply,
             int *replyLength);

    bool handshakeOk() const { return m_handshakeOk; }

    // Verification of the server, for the requests that follow. caFile: PEM certificates the
    // server's chain must lead to, with the host name (or address) in its certificate. pin:
    // the SHA-256 of the server certificate (DER) in hexadecimal, colons allowed; a pin that is
    // not 32 bytes of hexadecimal matches no server. Empty: not checked.
    void setVerification(const QString &caFile, const QString &pinSha256);

    // Whether requests resume the previous TLS session (on by default).
    void setResumeSessions(bool resume);
    // Whether the last request's connection resumed a session, and how many did.
    bool lastResumed() const { return m_lastResumed; }
    int resumedCount() const { return m_resumedCount; }

    // The request bytes exactly as sent; empty when it would not fit the send buffer.
    static QByteArray buildRequest(const QByteArray &host, int port, const QByteArray &path, const QByteArray &body);

    // True when the bytes hold a whole HTTP reply: its headers and as many body bytes as
    // Content-Length gives, or, without a Content-Length, a complete JSON object as the body.
    static bool replyComplete(const QByteArray &reply);

    // Time one request may take from the connection to the end of its reply: the connection,
    // the TLS handshake, the request and the reply share it, so that a server that sends its
    // handshake or its reply a byte at a time cannot hold the upload for hours.
    static constexpr int kDeadlineSeconds = 30;
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

private:
    static int keepSession(ssl_st *ssl, ssl_session_st *session);
    bool prepareContext();
    bool serverAccepted(ssl_st *ssl, const QByteArray &host) const;
    void forgetSession();

    bool m_handshakeOk = true;
    std::chrono::milliseconds m_deadline{std::chrono::seconds(kDeadlineSeconds)};
    ssl_ctx_st *m_ctx = nullptr;
    bool m_contextFailed = false;
    ssl_session_st *m_session = nullptr;
    QByteArray m_sessionPeer; // host:port the session belongs to
    bool m_resume = true;
    bool m_lastResumed = false;
    int m_resumedCount = 0;
    QString m_caFile;
    QString m_pin;
};

} // namespace quillon::oemid
