/*
 * Creates the self-signed certificate and key that the TLS tests load, and runs a loopback TLS
 * server on its own thread that serves one accepted connection at a time. start binds the listener
 * and launches run. run polls every 50 ms until the destructor sets m_stop. Each connection takes
 * the next Behaviour queued by script, or a default JSON reply once the queue is empty, and hands
 * it to serve. serve records each non-empty request, and whether its session was resumed, under
 * m_mutex; requests and resumed copy these lists out for the test thread. If the constructor
 * cannot load the certificate and key, start refuses to run.
 */
#include "TlsTestServer.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QMutexLocker>

bool writeSelfSignedCertificate(const QString &certPath, const QString &keyPath, const char *address)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    if (!key || !cert)
        return false;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour before now, for 3600 * 24 * 365 seconds after now, that is one year.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1,
                               0);
    // Issuer equals subject and the certificate is signed with its own key, so a client can only
    // trust it by trusting this very file.
    X509_set_issuer_name(cert, name);
    // The name a client verifies is the address it connects to: no test looks a host name up.
    const QByteArray altName = QByteArray("IP:") + address;
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, altName.constData());
    // Once ok is false, every later step joined by && is skipped, and the function reports
    // failure.
    bool ok = ext && X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    // Both files are opened with "w", which truncates earlier contents; the PEM writes run only if
    // every earlier step succeeded.
    FILE *certFile = fopen(QFile::encodeName(certPath).constData(), "w");
    FILE *keyFile = fopen(QFile::encodeName(keyPath).constData(), "w");
    ok = ok && certFile && keyFile && PEM_write_X509(certFile, cert) == 1 &&
         PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certFile)
        fclose(certFile);
    if (keyFile)
        fclose(keyFile);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed at once, so the port is only known free at that moment. The function returns 0 if bind
// or getsockname fails.
int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// If either PEM file fails to load, m_ctx is freed and left null, and start then returns false.
TlsTestServer::TlsTestServer(const QString &certPath, const QString &keyPath)
{
    m_ctx = SSL_CTX_new(TLS_server_method());
    if (m_ctx && (SSL_CTX_use_certificate_file(m_ctx, QFile::encodeName(certPath).constData(), SSL_FILETYPE_PEM) != 1 ||
                  SSL_CTX_use_PrivateKey_file(m_ctx, QFile::encodeName(keyPath).constData(), SSL_FILETYPE_PEM) != 1)) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
}

// m_stop ends run's poll loop within about 50 ms and also breaks serve's drip, trickle and hold
// loops, so the join does not wait on a client. The listener and context are freed only after the
// thread has finished with them.
TlsTestServer::~TlsTestServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

bool TlsTestServer::start()
{
    if (!m_ctx)
        return false;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 again: the kernel chooses, and getsockname stores the result in m_port before the
    // thread starts, so port() is valid once start returns true. The backlog of 8 lets connections
    // queue while one is being served.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // The thread reads m_ctx and m_listener; the destructor joins it before releasing either.
    m_thread = std::thread([this] { run(); });
    return true;
}

// Replaces the queue rather than appending to it; a connection already accepted keeps the
// behaviour it took.
void TlsTestServer::script(const QList<Behaviour> &behaviours)
{
    QMutexLocker lock(&m_mutex);
    m_script = behaviours;
}

TlsTestServer::Behaviour TlsTestServer::reply(const QByteArray &body, bool split)
{
    // Content-Length is body.size(). Example: the default body {"ret":200} is 11 bytes, giving
    // Content-Length: 11.
    const QByteArray headers =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n";
    Behaviour behaviour;
    // split gives two records, which serve writes 20 ms apart; otherwise headers and body go out
    // as one record.
    behaviour.records = split ? QList<QByteArray>{headers, body} : QList<QByteArray>{headers + body};
    return behaviour;
}

QList<QByteArray> TlsTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<bool> TlsTestServer::resumed() const
{
    QMutexLocker lock(&m_mutex);
    return m_resumed;
}

// Changes the shared context, so it affects connections accepted after the call. With tickets and
// the cache off, a client offering an earlier session gets a full handshake, and resumed() reports
// false for it.
void TlsTestServer::setSessionResumption(bool on)
{
    if (on) {
        SSL_CTX_clear_options(m_ctx, SSL_OP_NO_TICKET);
        SSL_CTX_set_num_tickets(m_ctx, 2);
        SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_SERVER);
    } else {
        SSL_CTX_set_options(m_ctx, SSL_OP_NO_TICKET);
        SSL_CTX_set_num_tickets(m_ctx, 0);
        SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_OFF);
    }
}

void TlsTestServer::run()
{
    // The 50 ms poll timeout bounds how long the loop takes to notice m_stop. Connections are
    // served one at a time, so a second client waits in the backlog.
    while (!m_stop) {
        pollfd fd{m_listener, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        Behaviour behaviour;
        {
            QMutexLocker lock(&m_mutex);
            // The script is consumed in accept order; once it is empty, every connection gets the
            // default reply.
            behaviour = m_script.isEmpty() ? reply("{\"ret\":200}") : m_script.takeFirst();
        }
        serve(client, behaviour);
        ::close(client);
    }
}

void TlsTestServer::serve(int client, const Behaviour &behaviour)
{
    // NotTls answers in plain HTTP, so the client's handshake reads bytes that are not TLS. sizeof
    // answer - 1 leaves out the terminating zero.
    if (behaviour.kind == Behaviour::NotTls) {
        const char answer[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
        ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        return;
    }
    if (behaviour.kind == Behaviour::DripHandshake) {
        // A record the client must read whole before it can judge it.
        const QByteArray drip = QByteArray("\x16\x03\x03\x40\x00", 5) + QByteArray(0x4000, '\0');
        // Sends one byte per turn, with up to 50 ms of polling after each, so the 16389 bytes
        // could take about 13 minutes. The loop ends when the client hangs up, a send fails or the
        // server stops.
        for (int i = 0; !m_stop && i < drip.size(); ++i) {
            if (::send(client, drip.constData() + i, 1, MSG_NOSIGNAL) != 1)
                break; // the client gave up
            pollfd fd{client, POLLIN, 0};
            if (::poll(&fd, 1, 50) > 0 && (fd.revents & (POLLHUP | POLLERR)))
                break;
            char hello[4096];
            // Reading the client's bytes keeps the next poll from returning at once on unread
            // data; a zero-byte recv means the client closed.
            if (fd.revents & POLLIN && ::recv(client, hello, sizeof hello, MSG_DONTWAIT) == 0)
                break; // closed
        }
        return;
    }
    SSL *ssl = SSL_new(m_ctx);
    SSL_set_fd(ssl, client);
    // If the handshake fails, for example because the client rejects the certificate, control goes
    // straight to SSL_free and nothing is recorded.
    if (SSL_accept(ssl) == 1) {
        // The request: headers, then Content-Length bytes of body.
        QByteArray request;
        char buffer[4096];
        while (true) {
            // Reads until the headers are complete and the body holds Content-Length bytes; 16 is
            // the length of "Content-Length: ". Example: headerEnd 100 and length 11 stop the loop
            // once 115 bytes have arrived. Without that header the length counts as 0.
            const int headerEnd = request.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const int at = request.indexOf("Content-Length: ");
                const int length = at >= 0 ? request.mid(at + 16, request.indexOf("\r\n", at) - at - 16).toInt() : 0;
                if (request.size() >= headerEnd + 4 + length)
                    break;
            }
            // A read error or the client closing ends the loop with whatever has arrived.
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        if (!request.isEmpty()) { // a client that refused the server sends nothing
            QMutexLocker lock(&m_mutex);
            m_requests << request;
            // Both lists are appended under the same lock, so requests() and resumed() match index
            // for index.
            m_resumed << (SSL_session_reused(ssl) == 1);
        }
        if (behaviour.kind == Behaviour::Trickle) {
            // value() gives an empty array for a missing record, so a Trickle with fewer than two
            // records sends nothing in its place.
            SSL_write(ssl, behaviour.records.value(0).constData(), static_cast<int>(behaviour.records.value(0).size()));
            const QByteArray rest = behaviour.records.value(1);
            for (int i = 0; !m_stop && i < rest.size(); ++i) {
                ::usleep(50000);
                if (SSL_write(ssl, rest.constData() + i, 1) <= 0)
                    break;
            }
        }
        for (const QByteArray &record : behaviour.kind == Behaviour::Reply ? behaviour.records : QList<QByteArray>{}) {
            SSL_write(ssl, record.constData(), static_cast<int>(record.size()));
            ::usleep(20000); // the client's first read sees only this record
        }
        if (behaviour.holdOpen) {
            // Cleared for each held connection, so a releaseHeld call made before this point does
            // not end this connection.
            m_releaseHeld = false;
            char byte;
            while (!m_stop && !m_releaseHeld) {
                pollfd fd{client, POLLIN, 0};
                // Polls every 50 ms so that m_stop and m_releaseHeld are noticed. When the socket
                // is readable and the one-byte read fails, the client has closed.
                if (::poll(&fd, 1, 50) > 0 && SSL_read(ssl, &byte, 1) <= 0)
                    break; // the client closed
            }
        }
        // Reached only after a completed handshake; a failed one skips this and only frees.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}
