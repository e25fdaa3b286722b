// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <QString>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array<int, 3> caught = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may run at any moment: a plain integer.
volatile sig_atomic_t writeEnd = -1;
// The actions in force before ours, in the order of `caught`.
std::array<struct sigaction, caught.size()> previous{};

void onSignal(int signal)
{
    // write() may change errno while the interrupted code has yet to read its own.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // One pipe serves the whole process: while one object holds it, a further one returns here and
    // catches nothing.
    if (writeEnd >= 0)
        return;
    std::array<int, 2> ends{};
    // Non-blocking at both ends: the handler never waits on a full pipe, and readPipe() gets an
    // error, not a wait, once it is empty.
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    // Set before the first sigaction(), so that a signal arriving right after finds the pipe.
    writeEnd = ends[1];

    struct sigaction action
    {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < caught.size(); ++i) {
        if (::sigaction(caught.at(i), &action, &previous.at(i)) != 0) {
            // Only those already replaced are put back: when the third fails, i is 2 and entries 0
            // and 1 are restored.
            for (size_t j = 0; j < i; ++j)
                ::sigaction(caught.at(j), &previous.at(j), nullptr);
            ::close(m_readEnd);
            ::close(writeEnd);
            m_readEnd = -1;
            writeEnd = -1;
            return;
        }
    }
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The old actions return before the pipe closes, or a late signal would write to a closed or
    // reused descriptor.
    for (size_t i = 0; i < caught.size(); ++i)
        ::sigaction(caught.at(i), &previous.at(i), nullptr);
    delete m_notifier;
    ::close(m_readEnd);
    ::close(writeEnd);
    writeEnd = -1;
}

QString TerminationSignals::name(int signal)
{
    return QString::fromLocal8Bit(::strsignal(signal));
}

void TerminationSignals::readPipe()
{
    std::array<unsigned char, 16> numbers{};
    // Reads until the pipe is empty, as several signals may wait behind one wake-up.
    for (;;) {
        const ssize_t got = ::read(m_readEnd, numbers.data(), numbers.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers.at(size_t(i)));
    }
}

} // namespace platform
