#pragma once

// A TCP client socket for the program's one outgoing connection (the factory-record upload):
// POSIX sockets here, WinSock in a Windows build. Closed at destruction.

#include <QByteArray>

#include <chrono>

namespace quillon::platform {

class TcpSocket
{
public:
    enum class Result { Connected, NoSocket, Unresolved, Refused };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    // Resolves the host through the system resolver (first IPv4 address) and connects. Sends
    // and receives then wait at most the given time each. A peer that closes while we write
    // does not end the program.
    Result connect(const QByteArray &host, int port, std::chrono::milliseconds wait);
    // Limits the waits of the following receives.
    void setReceiveWait(std::chrono::microseconds wait);
    // The native descriptor, for the TLS layer; -1 when not connected.
    int handle() const { return m_fd; }
    void close();

private:
    int m_fd = -1;
};

// True when the text is a dotted IPv4 address (a TLS server name must not be one).
bool isIpv4Literal(const QByteArray &host);

} // namespace quillon::platform
