#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

namespace quillon::platform {
namespace {

timeval toTimeval(std::chrono::microseconds wait)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(wait.count() / 1000000);
    value.tv_usec = static_cast<suseconds_t>(wait.count() % 1000000);
    return value;
}

void ignoreBrokenPipe()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Result TcpSocket::connect(const QByteArray &host, int port, std::chrono::milliseconds wait)
{
    close();
    ignoreBrokenPipe();
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0)
        return Result::NoSocket;
    const timeval limit = toTimeval(wait);
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return Result::Unresolved;
    sockaddr_in address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return Result::Refused;
    return Result::Connected;
}

void TcpSocket::setReceiveWait(std::chrono::microseconds wait)
{
    const timeval limit = toTimeval(wait);
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void TcpSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool isIpv4Literal(const QByteArray &host)
{
    in_addr literal{};
    return inet_pton(AF_INET, host.constData(), &literal) == 1;
}

} // namespace quillon::platform
