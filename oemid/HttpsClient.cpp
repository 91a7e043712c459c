#include "oemid/HttpsClient.h"

#include "platform/TcpSocket.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>

namespace quillon::oemid {
namespace {

constexpr char kHeaderBlock[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)\r\n"
                                "Cache-Control: no-cache\r\n"
                                "Accept: */*\r\n"
                                "Content-Type: application/json;charset=UTF-8\r\n";
constexpr int kSendRoom = 512; // the send buffer holds the body plus this much

// One request's connection, closed at scope end: the TLS object, then the socket.
struct TlsConnection
{
    platform::TcpSocket socket;
    SSL *ssl = nullptr;

    ~TlsConnection()
    {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        socket.close();
    }
};

// The body length a header block names; -1 when it names none (or nonsense).
qsizetype contentLength(const QByteArray &headers)
{
    for (const QByteArray &line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        const qlonglong value = line.mid(colon + 1).trimmed().toLongLong(&ok);
        return ok && value >= 0 ? static_cast<qsizetype>(value) : -1;
    }
    return -1;
}

// True when the text, from its first "{", holds a whole JSON object.
bool holdsWholeObject(const QByteArray &text)
{
    const qsizetype start = text.indexOf('{');
    if (start < 0)
        return false;
    qsizetype depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return true;
    }
    return false;
}

// The pin as 32 bytes; empty when the text is not 64 hexadecimal digits (colons aside).
QByteArray pinBytes(const QString &pin)
{
    const QByteArray hex = pin.toLatin1().replace(':', "").trimmed();
    if (hex.size() != 64)
        return {};
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return QByteArray::fromHex(hex);
}

// Runs a TLS call on the non-blocking socket until it completes, waiting for the socket
// between tries; false when it fails or the deadline passes first.
template <typename Call> bool finishes(TlsConnection &connection, platform::TcpSocket::Deadline deadline, Call call)
{
    for (;;) {
        const int result = call();
        if (result > 0)
            return true;
        const int error = SSL_get_error(connection.ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return false;
        if (!connection.socket.waitReady(error == SSL_ERROR_WANT_WRITE, deadline))
            return false;
    }
}

} // namespace

HttpsClient::HttpsClient() = default;

HttpsClient::~HttpsClient()
{
    forgetSession();
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

void HttpsClient::setVerification(const QString &caFile, const QString &pinSha256)
{
    m_caFile = caFile;
    m_pin = pinSha256;
    forgetSession(); // a session made under other rules is not reused
    if (m_ctx)
        SSL_CTX_free(m_ctx);
    m_ctx = nullptr;
    m_contextFailed = false;
}

void HttpsClient::setResumeSessions(bool resume)
{
    m_resume = resume;
    if (!resume)
        forgetSession();
}

void HttpsClient::forgetSession()
{
    if (m_session)
        SSL_SESSION_free(m_session);
    m_session = nullptr;
    m_sessionPeer.clear();
}

// OpenSSL hands over every session the server lets us resume (with TLS 1.3 the tickets come
// after the handshake, while the reply is read); the newest one is kept.
int HttpsClient::keepSession(SSL *ssl, SSL_SESSION *session)
{
    auto *client = static_cast<HttpsClient *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (!client || !client->m_resume || !SSL_SESSION_is_resumable(session))
        return 0; // not taken: OpenSSL frees it
    const auto *peer = static_cast<const QByteArray *>(SSL_get_app_data(ssl));
    client->forgetSession();
    client->m_session = session;
    client->m_sessionPeer = peer ? *peer : QByteArray();
    return 1;
}

bool HttpsClient::prepareContext()
{
    if (m_ctx)
        return true;
    if (m_contextFailed)
        return false;
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx) {
        m_contextFailed = true;
        return false;
    }
    SSL_CTX_set_app_data(m_ctx, this);
    SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(m_ctx, &HttpsClient::keepSession);
    if (!m_caFile.isEmpty()) {
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        // A CA file that cannot be read verifies nothing: every server then fails.
        SSL_CTX_load_verify_locations(m_ctx, QFile::encodeName(m_caFile).constData(), nullptr);
    }
    return true;
}

// The pin, when one is set: the certificate the server showed (also on a resumed session,
// which carries it) must have that digest.
bool HttpsClient::serverAccepted(SSL *ssl, const QByteArray &) const
{
    if (m_pin.isEmpty())
        return true;
    const QByteArray pin = pinBytes(m_pin);
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool digested = X509_digest(cert, EVP_sha256(), digest, &length) == 1;
    X509_free(cert);
    return digested && !pin.isEmpty() &&
           QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(length)) == pin;
}

QByteArray HttpsClient::buildRequest(const QByteArray &host, int port, const QByteArray &path, const QByteArray &body)
{
    QByteArray request = "POST " + path + " HTTP/1.0\r\n";
    request += "Host: " + host + ':' + QByteArray::number(port) + "\r\n";
    request += kHeaderBlock;
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    request += body;
    if (request.size() > body.size() + kSendRoom)
        return {};
    return request;
}

bool HttpsClient::replyComplete(const QByteArray &reply)
{
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QByteArray body = reply.mid(headerEnd + 4);
    const qsizetype length = contentLength(reply.left(headerEnd));
    if (length >= 0)
        return body.size() >= length;
    return holdsWholeObject(body);
}

int HttpsClient::post(const QByteArray &host, int port, const QByteArray &path, const char *body, int bodyLength,
                      char *reply, int *replyLength)
{
    m_handshakeOk = true;
    m_lastResumed = false;
    const QByteArray peer = host + ':' + QByteArray::number(port); // outlives the connection
    const auto deadline = std::chrono::steady_clock::now() + m_deadline;
    TlsConnection connection;
    switch (connection.socket.connect(host, port, deadline)) {
    case platform::TcpSocket::Result::Connected:
        break;
    case platform::TcpSocket::Result::Unresolved:
        m_handshakeOk = false;
        return -2; // as a failed handshake: the server cannot be reached by name
    case platform::TcpSocket::Result::NoSocket:
    case platform::TcpSocket::Result::Refused:
        return -1;
    }

    if (!prepareContext()) {
        ERR_print_errors_fp(stderr);
        return -1;
    }
    connection.ssl = SSL_new(m_ctx);
    if (!connection.ssl) {
        ERR_print_errors_fp(stderr);
        return -1;
    }
    SSL_set_app_data(connection.ssl, const_cast<QByteArray *>(&peer));
    SSL_set_fd(connection.ssl, connection.socket.handle());
    const bool literal = platform::isIpv4Literal(host);
    if (!literal)
        SSL_ctrl(connection.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char *>(host.constData())); // SSL_set_tlsext_host_name
    if (!m_caFile.isEmpty()) {
        if (literal)
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection.ssl), host.constData());
        else
            SSL_set1_host(connection.ssl, host.constData());
    }
    if (m_resume && m_session && m_sessionPeer == peer)
        SSL_set_session(connection.ssl, m_session);
    if (!finishes(connection, deadline, [&connection] { return SSL_connect(connection.ssl); }) ||
        !serverAccepted(connection.ssl, host)) {
        ERR_print_errors_fp(stderr);
        m_handshakeOk = false;
        forgetSession();
        SSL_free(connection.ssl); // no shutdown on a connection that never came up
        connection.ssl = nullptr;
        return -2;
    }
    m_lastResumed = SSL_session_reused(connection.ssl) == 1;
    if (m_lastResumed)
        ++m_resumedCount;

    const QByteArray request = buildRequest(host, port, path, QByteArray(body, bodyLength));
    if (!request.isEmpty())
        finishes(connection, deadline, [&connection, &request] {
            return SSL_write(connection.ssl, request.constData(), static_cast<int>(request.size()));
        });

    if (!reply || !replyLength || *replyLength <= 0) {
        if (replyLength)
            *replyLength = 0;
        return 0;
    }
    // Read until the reply is complete, the server closes or the buffer is full: headers and
    // body may come in separate records, and a server may keep the connection open after its
    // reply.
    const int room = *replyLength - 1;
    int received = 0;
    while (received < room) {
        int n = 0;
        if (!finishes(connection, deadline, [&] {
                n = SSL_read(connection.ssl, reply + received, room - received);
                return n;
            }))
            break;
        received += n;
        if (replyComplete(QByteArray::fromRawData(reply, received)))
            break;
    }
    reply[received] = '\0';
    *replyLength = received;
    return 0;
}

} // namespace quillon::oemid
