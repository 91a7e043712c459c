#pragma once

// The factory-record server's TLS client: one HTTP/1.0 POST per connection, on POSIX sockets
// and OpenSSL. No certificate is verified (the server is the maker's own; the records carry
// their own check code).

#include <QByteArray>

#include <chrono>

namespace quillon::oemid {

class HttpsClient
{
public:
    // Posts body to https://host:port/path. Result 0: connected, handshake done, request
    // written; the reply (read until the server closes or the buffer is full, zero-terminated)
    // is in reply and *replyLength is its byte count. -1: no TCP connection or no TLS object.
    // -2: the host name does not resolve or the TLS handshake failed (handshakeOk() false).
    // With no reply buffer *replyLength becomes 0.
    int post(const QByteArray &host, int port, const QByteArray &path, const char *body, int bodyLength,
             char *reply, int *replyLength);

    bool handshakeOk() const { return m_handshakeOk; }

    // The request bytes exactly as sent; empty when it would not fit the send buffer.
    static QByteArray buildRequest(const QByteArray &host, int port, const QByteArray &path, const QByteArray &body);

    // Seconds a silent server may keep a connection waiting (connect, send and each read).
    static constexpr int kTimeoutSeconds = 15;

    // Time the whole reply may take. The upload runs on the GUI thread, so a server that
    // trickles its reply a byte at a time must not hold the window for hours.
    void setReplyDeadline(std::chrono::milliseconds deadline) { m_replyDeadline = deadline; }

private:
    bool m_handshakeOk = true;
    std::chrono::milliseconds m_replyDeadline{std::chrono::seconds(kTimeoutSeconds)};
};

} // namespace quillon::oemid
