#include "oemid/HttpsClient.h"

#include "platform/TcpSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>

namespace quillon::oemid {
namespace {

constexpr char kHeaderBlock[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)\r\n"
                                "Cache-Control: no-cache\r\n"
                                "Accept: */*\r\n"
                                "Content-Type: application/json;charset=UTF-8\r\n";
constexpr int kSendRoom = 512; // the send buffer holds the body plus this much

// One request's connection, closed at scope end: the TLS object, then the socket, then the
// context.
struct TlsConnection
{
    platform::TcpSocket socket;
    SSL *ssl = nullptr;
    SSL_CTX *ctx = nullptr;

    ~TlsConnection()
    {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        socket.close();
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

} // namespace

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

int HttpsClient::post(const QByteArray &host, int port, const QByteArray &path, const char *body, int bodyLength,
                      char *reply, int *replyLength)
{
    m_handshakeOk = true;
    TlsConnection connection;
    switch (connection.socket.connect(host, port, std::chrono::seconds(kTimeoutSeconds))) {
    case platform::TcpSocket::Result::Connected:
        break;
    case platform::TcpSocket::Result::Unresolved:
        m_handshakeOk = false;
        return -2; // as a failed handshake: the server cannot be reached by name
    case platform::TcpSocket::Result::NoSocket:
    case platform::TcpSocket::Result::Refused:
        return -1;
    }

    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    connection.ctx = SSL_CTX_new(TLS_client_method());
    if (!connection.ctx) {
        ERR_print_errors_fp(stderr);
        return -1;
    }
    connection.ssl = SSL_new(connection.ctx);
    if (!connection.ssl) {
        ERR_print_errors_fp(stderr);
        return -1;
    }
    SSL_set_fd(connection.ssl, connection.socket.handle());
    if (!platform::isIpv4Literal(host))
        SSL_ctrl(connection.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char *>(host.constData())); // SSL_set_tlsext_host_name
    if (SSL_connect(connection.ssl) != 1) {
        ERR_print_errors_fp(stderr);
        m_handshakeOk = false;
        SSL_free(connection.ssl); // no shutdown on a connection that never came up
        connection.ssl = nullptr;
        return -2;
    }

    const QByteArray request = buildRequest(host, port, path, QByteArray(body, bodyLength));
    if (!request.isEmpty())
        SSL_write(connection.ssl, request.constData(), static_cast<int>(request.size()));

    if (!reply || !replyLength || *replyLength <= 0) {
        if (replyLength)
            *replyLength = 0;
        return 0;
    }
    // Read until the server closes (HTTP/1.0) or the buffer is full: headers and body may come
    // in separate records.
    const int room = *replyLength - 1;
    int received = 0;
    const auto deadline = std::chrono::steady_clock::now() + m_replyDeadline;
    while (received < room) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Each read waits only for what is left of the whole reply's time.
        connection.socket.setReceiveWait(left);
        const int n = SSL_read(connection.ssl, reply + received, room - received);
        if (n <= 0)
            break;
        received += n;
    }
    reply[received] = '\0';
    *replyLength = received;
    return 0;
}

} // namespace quillon::oemid
