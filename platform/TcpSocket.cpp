/*
 * A TCP connect that behaves like a blocking one but is built on a non-blocking socket and poll(),
 * with every wait bounded by a steady_clock deadline. connect() resolves the host and starts the
 * connection. If the connection is still in progress, it waits for writability through waitReady()
 * and then reads SO_ERROR for the outcome. Callers later wait through waitReady() in the same way.
 * SIGPIPE is ignored process-wide, once, so writing to a closed peer fails with an error instead
 * of ending the process.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace quillon::platform {
namespace {

void ignoreBrokenPipe()
{
    static std::once_flag once;
    // call_once makes the change happen once even when several threads connect. SIGPIPE stays
    // ignored for the rest of the process.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Result TcpSocket::connect(const QByteArray &host, int port, Deadline deadline)
{
    // Closes any earlier descriptor first, so reusing the object does not leak it.
    close();
    ignoreBrokenPipe();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return Result::NoSocket;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return Result::Unresolved;
    // Only the first result is used. The hints restrict it to IPv4, so ai_addr is a sockaddr_in,
    // and it is copied before freeaddrinfo.
    sockaddr_in address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return Result::Connected;
    // EINPROGRESS is the normal non-blocking outcome. Any other errno, or the deadline passing,
    // reports Refused.
    if (errno != EINPROGRESS || !waitReady(true, deadline))
        return Result::Refused;
    int error = 0;
    socklen_t length = sizeof error;
    // Writability alone does not mean connected: SO_ERROR carries the real result, e.g.
    // ECONNREFUSED.
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return Result::Refused;
    return Result::Connected;
}

bool TcpSocket::waitReady(bool forWriting, Deadline deadline) const
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        // Each poll is capped at 60000 ms and the remaining time is recomputed on every pass.
        // EINTR loops again.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready > 0)
            return true; // readable, writable, or an error the next call reports
        if (ready < 0 && errno != EINTR)
            return false;
    }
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
