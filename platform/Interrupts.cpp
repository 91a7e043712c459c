/*
 * Turns SIGINT and SIGTERM into Qt signals through a self-pipe. The handler writes the signal
 * number as one byte into a non-blocking pipe, and a QSocketNotifier on the read end wakes this
 * object's event loop. drain() then turns each byte into an interrupted() emission with a running
 * count. The pipe and the saved previous handlers are file-scope globals shared by the whole
 * process. The destructor restores the old handlers before it closes the pipe.
 */
#include "platform/Interrupts.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillon::platform {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

// Only async-signal-safe calls here: the signal number goes down the pipe.
void onSignal(int signalNumber)
{
    // write() may change errno, and the code the signal interrupted may be about to read it, so
    // errno is saved and restored.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The write end is non-blocking: when the pipe is full the byte is lost rather than the
    // handler stalling. The result is deliberately unused.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject *parent) : QObject(parent)
{
    // If the pipe cannot be made, the object stays inert: m_notifier is null, no handler is
    // installed, and the destructor does nothing.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(static_cast<qintptr>(g_pipe[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptNotifier::drain);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets slow system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    // Previous dispositions are stored in g_previous in kSignals order, so the destructor can put
    // each one back.
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

InterruptNotifier::~InterruptNotifier()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void InterruptNotifier::drain()
{
    unsigned char bytes[16];
    for (;;) {
        // Reads until the pipe is empty; the non-blocking read end then returns -1, so one
        // activation handles any number of queued signals.
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            ++m_count;
            // Signal numbers are never 0, so 0 can mean that none has arrived yet.
            if (m_first == 0)
                m_first = bytes[i];
            emit interrupted(bytes[i], m_count);
        }
    }
}

} // namespace quillon::platform
