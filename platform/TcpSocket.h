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

    using Deadline = std::chrono::steady_clock::time_point;

    // Resolves the host through the system resolver (first IPv4 address) and connects by the
    // deadline (Refused when it passes). The socket is then non-blocking: its user waits with
    // waitReady, against the same deadline, so that no peer can stretch the whole exchange by
    // answering slowly. A peer that closes while we write does not end the program.
    Result connect(const QByteArray &host, int port, Deadline deadline);
    // Waits until the socket can be read (or written) or the deadline passes; false then.
    bool waitReady(bool forWriting, Deadline deadline) const;
    // The native descriptor, for the TLS layer; -1 when not connected.
    int handle() const { return m_fd; }
    void close();

private:
    int m_fd = -1;
};

// True when the text is a dotted IPv4 address (a TLS server name must not be one).
bool isIpv4Literal(const QByteArray &host);

} // namespace quillon::platform
