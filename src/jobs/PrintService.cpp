// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/PrintService.h"

#include "exec/CommandRunner.h"
#include "jobs/JobConnection.h"
#include "jobs/JobFiles.h"
#include "jobs/LprSubmitter.h"
#include "jobs/SpoolSpace.h"
#include "jobs/Submissions.h"
#include "net/Discovery.h"
#include "net/Sockets.h"
#include "platform/Diagnostics.h"
#include "printers/PrintSystemWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace jobs {

namespace {

using namespace std::chrono_literals;

// Accepts per wake-up before the connections already open get their turn to be read.
constexpr int acceptsPerWakeUp = 16;
// Out of descriptors or memory: how long accepting rests unless one of our connections ends first.
constexpr std::chrono::milliseconds resourceRetryDelay = 500ms;
// A turned-down address is named at most once in this time; so many addresses are remembered for it.
constexpr std::chrono::minutes refusalLineInterval(1);
// The bound holds for m_refusalLines and m_httpLines separately. A full table first loses its
// entries that are a minute old or older; only if it is still full does a new address go unnamed.
constexpr qsizetype refusalLinesKept = 1024;

// strerror() answers in the locale's encoding, hence fromLocal8Bit(). Callers pass a saved errno,
// since later calls may change the global one.
QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString durationText(std::chrono::milliseconds duration)
{
    // Whole seconds are written as seconds, the rest exactly in milliseconds: 60000 ms gives "60
    // s", 1500 ms gives "1500 ms".
    if (duration.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(duration.count() / 1000);
    return QStringLiteral("%1 ms").arg(duration.count());
}

} // namespace

// Members are set up in the order the header declares them, not the order written here. The
// helpers are built from m_spoolDir, m_limits and m_diagnostic, and m_submissions from
// *m_submitter, so those declarations must stay ahead of the members that use them.
PrintService::PrintService(exec::CommandRunner& runner, QString spoolDir, JobLimits limits,
                           std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), m_spoolDir(std::move(spoolDir)), m_limits(limits),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))), m_resumeTimer(new QTimer(this)),
      m_space(std::make_unique<SpoolSpace>(m_spoolDir, m_limits)), m_receiving(std::make_unique<JobReceiving>()),
      m_submitter(std::make_unique<LprSubmitter>(runner, m_limits.slowSubmission, m_diagnostic)),
      m_submissions(new Submissions(*m_submitter, m_spoolDir, m_limits, m_diagnostic, this))
{
    // The service tells of every job in one signal, those still being received and those submitted alike.
    connect(m_submissions, &Submissions::jobChanged, this, &PrintService::jobChanged);
    m_resumeTimer->setSingleShot(true);
    // The shortage is only assumed to be over: if accept fails again, pauseAccepting() starts the
    // next rest.
    connect(m_resumeTimer, &QTimer::timeout, this, [this] {
        m_outOfResources = false;
        updateAccepting();
    });
}

PrintService::~PrintService()
{
    closeListener();
    // Deleted here, not by QObject, while the bookkeeping they touch still exists; partial jobs go with them.
    const auto connections = m_connections.keys();
    // Emptied before the deletion, so that an ended() raised while a connection is being destroyed
    // finds no entry in connectionDidEnd() and changes nothing.
    m_connections.clear();
    qDeleteAll(connections);
    // Before the submitter it uses.
    delete m_submissions;
    // Deleting a child also takes it off its parent's list, so QObject does not delete it a second
    // time.
    m_submissions = nullptr;
}

void PrintService::setQueueSource(std::function<std::optional<QString>()> source)
{
    // Copied first and moved second: both this class and Submissions ask the source, and a move
    // here would leave nothing to pass on.
    m_queueSource = source;
    m_submissions->setQueueSource(std::move(source));
}

int PrintService::submissionsPending() const
{
    return m_submissions->pending();
}

int PrintService::keptJobs() const
{
    return m_submissions->keptCount();
}

std::optional<KeptCause> PrintService::keptCause() const
{
    return m_submissions->keptCause();
}

void PrintService::keepJobsIn(const QString& keptDir)
{
    m_submissions->keepJobsIn(keptDir);
}

void PrintService::finishSubmissions()
{
    m_submissions->finish();
}

std::vector<JobEvent> PrintService::jobs() const
{
    std::vector<JobEvent> all;
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it) {
        // A connection that has sent nothing is left out, just as no jobChanged() was emitted for
        // it. Jobs being received come first, in no fixed order because they sit in a hash, and
        // count 0 bytes until they are complete.
        if (it->told)
            all.push_back(eventOf(*it, JobState::Receiving, 0, QString()));
    }
    const std::vector<JobEvent> submitted = m_submissions->jobs();
    all.insert(all.end(), submitted.begin(), submitted.end());
    return all;
}

bool PrintService::retryKeptJob(const QString& keptFile)
{
    return m_submissions->retryKept(keptFile);
}

bool PrintService::retryKeptJobsNow(const QString& because)
{
    return m_submissions->retryKeptNow(because);
}

bool PrintService::deleteKeptJob(const QString& keptFile)
{
    return m_submissions->deleteKept(keptFile);
}

void PrintService::setPeerFilter(std::function<bool(const QHostAddress&)> filter)
{
    m_peerFilter = std::move(filter);
}

bool PrintService::listen(quint16 port)
{
    // A second call replaces the listener: the old one is closed even if the new port then fails
    // to open. Connections already open go on.
    closeListener();
    // Never a folder of someone else's, nor the one the app was started in.
    if (m_spoolDir.isEmpty() || !QDir::isAbsolutePath(m_spoolDir)) {
        m_listenError = QStringLiteral("no private spool folder");
        write(
            QStringLiteral("TCP port %1 not opened: %2, print jobs will not be received").arg(port).arg(m_listenError));
        return false;
    }
    const net::OpenedSocket opened = net::openDualStack(SOCK_STREAM, port);
    if (opened.descriptor < 0) {
        m_listenError = net::bindErrorText(opened.error);
        write(QStringLiteral("TCP port %1: %2: print jobs will not be received").arg(port).arg(m_listenError));
        return false;
    }
    m_listenError.clear();
    m_listenDescriptor = opened.descriptor;
    // Read back from the socket rather than copied from the argument, because with port 0 the
    // system picks the number.
    m_port = net::boundPort(m_listenDescriptor);
    m_acceptNotifier = new QSocketNotifier(m_listenDescriptor, QSocketNotifier::Read, this);
    // The notifier fires again for as long as clients wait in the listener's queue, so
    // acceptPending() may stop early without losing any.
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &PrintService::acceptPending);
    // Connections left from an earlier listen() still count, so the new listener may have to start
    // switched off.
    updateAccepting();
    return true;
}

void PrintService::close()
{
    closeListener();
    // Copied: each end takes the connection out of the list.
    const auto connections = m_connections.keys();
    for (JobConnection* connection : connections) {
        // Set before the disconnect, because connectionDidEnd() copies the entry and gives this
        // text as the reason of the Dropped event.
        m_connections[connection].closedWhy = QStringLiteral("the app stopped receiving jobs before it was complete");
        if (connection->bytesReceived() > 0) {
            write(QStringLiteral("%1: connection closed, partial job of %2 bytes discarded")
                      .arg(m_connections.value(connection).host)
                      .arg(connection->bytesReceived()));
        }
        connection->disconnectFromClient();
    }
}

void PrintService::closeListener()
{
    // A negative descriptor means not listening, which makes a repeated call harmless: listen(),
    // close() and the destructor all come through here.
    if (m_listenDescriptor < 0)
        return;
    // The notifier goes before its descriptor does.
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    ::close(m_listenDescriptor);
    m_listenDescriptor = -1;
    m_port = 0;
    m_resumeTimer->stop();
    // The pause belonged to the old listener. With the timer stopped, a flag left set would keep
    // the next listener switched off until some connection ended.
    m_outOfResources = false;
    m_resourceLineWritten = false;
    m_fullLineWritten = false;
}

void PrintService::acceptPending()
{
    // The descriptor is looked at again in each round, because a slot run by the signals emitted
    // below may call close() and set it to -1.
    for (int i = 0; i < acceptsPerWakeUp && m_listenDescriptor >= 0; ++i) {
        // Checked before accepting, not after: clients over the total limit stay in the kernel's
        // queue and are served later, whereas those over the limit per address are accepted and
        // reset.
        if (connectionCount() >= m_limits.connections)
            break;
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        ++m_acceptAttempts;
        // Close-on-exec keeps the client's socket out of child programs such as lpr, which would
        // otherwise hold the connection open after we closed it. Non-blocking, because one slow
        // client must not stop the thread that serves them all.
        const int descriptor =
            ::accept4(m_listenDescriptor, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            // A failed call uses up one of the tries of this wake-up too, so a run of dead
            // connections cannot keep the loop going.
            if (acceptFailed(errno))
                continue;
            break;
        }
        // Accepting worked, so the next shortage is a new one and gets its own line.
        m_resourceLineWritten = false;
        const QHostAddress peer =
            length > 0 ? QHostAddress(reinterpret_cast<const sockaddr*>(&address)) : QHostAddress();
        // The filter sees the address with its scope, while the lines use the plain one. It comes
        // before addConnection(), so a client turned down never counts towards any limit.
        if (m_peerFilter && !m_peerFilter(net::scopedAddress(reinterpret_cast<const sockaddr*>(&address)))) {
            refuse(descriptor, peer);
            continue;
        }
        addConnection(descriptor, peer);
    }
    // The loop may have reached the connection limit, in which case the notifier has to be
    // switched off now.
    updateAccepting();
}

bool PrintService::acceptFailed(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    // Errors of the network that the kernel hands over for a connection that is already gone.
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
        // The error concerned one connection, which accept has already taken off the queue, so the
        // next call gets to another client.
        return true;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        // Nobody is waiting any more, which ends the shortage as far as its line goes: a later one
        // is written again.
        m_resourceLineWritten = false;
        return false;
    default:
        // Out of descriptors or memory, or worse: the listener stays readable, so asking again at once would spin.
        pauseAccepting(error);
        return false;
    }
}

void PrintService::pauseAccepting(int error)
{
    m_outOfResources = true;
    // One line per shortage: while accept keeps failing every 500 ms the flag stays set, until a
    // connection is accepted or the queue is found empty.
    if (!m_resourceLineWritten) {
        m_resourceLineWritten = true;
        write(platform::diagnosticLine({QStringLiteral("accepting connections paused:"), errorText(error)}));
    }
    m_resumeTimer->start(resourceRetryDelay);
}

void PrintService::updateAccepting()
{
    // The resume timer and ending connections call this without a listener as well; there is
    // nothing to switch then.
    if (!m_acceptNotifier)
        return;
    const bool full = connectionCount() >= m_limits.connections;
    // With a limit of 100 the line is written when the 100th connection is open. Falling to 99 and
    // filling up again writes nothing; only a fall to 50 or fewer lets the next full state be
    // written.
    if (full && !m_fullLineWritten) {
        m_fullLineWritten = true;
        write(QStringLiteral("%1 connections open: new ones wait until one ends").arg(connectionCount()));
    } else if (connectionCount() <= m_limits.connections / 2) {
        // Written again only after a real drop, so that a crowd at the limit does not write a line per connection.
        m_fullLineWritten = false;
    }
    // The one place that switches the notifier, so both reasons to rest are weighed together: the
    // end of one cannot start accepting while the other still holds.
    m_acceptNotifier->setEnabled(!full && !m_outOfResources);
}

// Takes over the descriptor: it is either closed here, when the address has too many connections
// open, or handed to a JobConnection.
void PrintService::addConnection(int descriptor, const QHostAddress& address)
{
    const QString host = address.isNull() ? QString() : net::hostText(address);
    const QHostAddress plain(host);
    QString peer;
    // An empty peer marks a connection outside the count per address: one without an address, or
    // one from this machine when loopback is exempt. connectionDidEnd() relies on it to know
    // whether there is a count to lower.
    if (!host.isEmpty() && !(m_limits.exemptLoopback && plain.isLoopback()))
        peer = host;
    if (!peer.isEmpty()) {
        Peer& counted = m_peers[peer];
        if (counted.open >= m_limits.connectionsPerPeer) {
            // A reset, as for every job not taken: a client must never read a refusal as a job gone through.
            const linger abortive{1, 0};
            ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
            ::close(descriptor);
            // With a limit of 4, the fifth connection gets the line and the event and the sixth is
            // closed silently. Once one of the four ends the flag is cleared, so the next excess
            // is told again.
            if (!counted.refusing) {
                counted.refusing = true;
                write(QStringLiteral("%1 has %2 connections open: its further connections are closed at once")
                          .arg(peer)
                          .arg(counted.open));
                tellRefused(peer, QStringLiteral("too many connections from this address at once"));
            }
            return;
        }
        // Undone in connectionDidEnd() through the peer name kept in the entry, so each counted
        // connection needs an entry in m_connections.
        ++counted.open;
    }

    auto* connection = new JobConnection(descriptor, m_spoolDir, *m_receiving, this);
    connection->setSpoolSpace(m_space.get());
    connect(connection, &JobConnection::ended, this,
            [this](JobConnection* ended, ConnectionEnd how, const QString&) { connectionDidEnd(ended, how); });
    // A connection that never sends anything, as a client's check that the port answers, is no job.
    connect(connection, &JobConnection::receivingStarted, this, [this, connection] {
        const auto it = m_connections.find(connection);
        if (it == m_connections.end())
            return;
        // From here on jobs() lists the connection, and a broken or local end is told as Dropped.
        // Set before the signal, so that a slot calling jobs() already finds the job.
        it->told = true;
        emit jobChanged(eventOf(*it, JobState::Receiving, 0, QString()));
    });
    connect(connection, &JobConnection::httpRequestRefused, this,
            [this, connection] { httpRequestRefused(connection); });
    Connection& entry = m_connections[connection];
    // Submissions gives out the numbers for received, saved and refused jobs alike, so one
    // sequence covers them all and a job keeps its number from first bytes to submission.
    entry.id = m_submissions->newJobId();
    entry.accepted = QDateTime::currentDateTime();
    entry.host = host.isEmpty() ? QStringLiteral("No Host") : host;
    entry.peer = peer;
    // A limit of zero or less turns the check off: idleTimer stays null, which is harmless because
    // only that timer calls checkIdle().
    if (m_limits.idle > std::chrono::milliseconds::zero()) {
        // One timer per connection, re-armed for the rest of the limit when it fires, not restarted per chunk.
        entry.idleTimer = new QTimer(connection);
        entry.idleTimer->setSingleShot(true);
        connect(entry.idleTimer, &QTimer::timeout, this, [this, connection] { checkIdle(connection); });
        entry.idleTimer->start(m_limits.idle);
    }
    write(entry.host);
    emit connectionAccepted(entry.host);
}

void PrintService::refuse(int descriptor, const QHostAddress& address)
{
    // A reset rather than an orderly close: nothing was read, and no closing handshake waits on our side.
    const linger abortive{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    ::close(descriptor);

    const QString host = address.isNull() ? QStringLiteral("No Host") : net::hostText(address);
    const auto now = std::chrono::steady_clock::now();
    const auto named = m_refusalLines.constFind(host);
    if (named != m_refusalLines.constEnd() && now - *named < refusalLineInterval)
        return;
    // An address already in the table needs no room, since its old time is overwritten; only a new
    // one can run into the bound.
    if (named == m_refusalLines.constEnd() && m_refusalLines.size() >= refusalLinesKept) {
        forgetRefusalLines(now);
        if (m_refusalLines.size() >= refusalLinesKept) {
            if (!m_refusalOverflowWritten)
                write(QStringLiteral("more than %1 addresses not on a local network within a minute: further ones "
                                     "are closed without a line")
                          .arg(refusalLinesKept));
            m_refusalOverflowWritten = true;
            // The address is neither remembered nor told of in an event; its connection was
            // already reset above.
            return;
        }
    }
    m_refusalLines.insert(host, now);
    write(QStringLiteral("%1 is not on a local network: connection closed").arg(host));
    tellRefused(host, QStringLiteral("not on a local network"));
}

void PrintService::httpRequestRefused(JobConnection* connection)
{
    const auto it = m_connections.constFind(connection);
    if (it == m_connections.constEnd())
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto named = m_httpLines.constFind(it->host);
    if (named != m_httpLines.constEnd() && now - *named < refusalLineInterval)
        return;
    if (named == m_httpLines.constEnd() && m_httpLines.size() >= refusalLinesKept) {
        // Unlike forgetRefusalLines(), this goes through the whole table for each new address
        // while it is full.
        m_httpLines.removeIf([&](const auto& line) { return now - line.value() >= refusalLineInterval; });
        // A sweep of addresses gets no more lines than that.
        if (m_httpLines.size() >= refusalLinesKept)
            return;
    }
    m_httpLines.insert(it->host, now);
    write(QStringLiteral("%1 sent an HTTP request, not a print job: answered with an error and closed").arg(it->host));
    // Told under the connection's own number, not a new one as tellRefused() takes.
    emit jobChanged(eventOf(*it, JobState::Refused, 0, QStringLiteral("not a print job (an HTTP request)")));
}

// A turned-down client never enters m_connections. This entry exists only to build the event, so
// jobs() does not list it.
void PrintService::tellRefused(const QString& host, const QString& reason)
{
    Connection refused;
    refused.id = m_submissions->newJobId();
    refused.host = host;
    refused.accepted = QDateTime::currentDateTime();
    emit jobChanged(eventOf(refused, JobState::Refused, 0, reason));
}

JobEvent PrintService::eventOf(const Connection& connection, JobState state, qint64 bytes, const QString& reason) const
{
    JobEvent event;
    event.id = connection.id;
    event.state = state;
    // The time the client was accepted, in every state, not the time of the change.
    event.time = connection.accepted;
    // "No Host" is wording for the diagnostic lines and connectionAccepted(); in an event an
    // unknown host is an empty string.
    event.host = connection.host == QLatin1String("No Host") ? QString() : connection.host;
    event.bytes = bytes;
    event.reason = reason;
    return event;
}

void PrintService::forgetRefusalLines(std::chrono::steady_clock::time_point now)
{
    // Only once the oldest entry can have expired, so a crowd at the bound does not sweep on every connection.
    if (now < m_refusalLinesExpire)
        return;
    // Starts at the latest possible time and is drawn back to the oldest entry kept. With entries
    // from second 10 and second 40 and now at 75, the first is erased and the second sets the next
    // sweep to second 100 instead of 135. Entries added later expire later still, so the bound
    // holds.
    m_refusalLinesExpire = now + refusalLineInterval;
    for (auto it = m_refusalLines.begin(); it != m_refusalLines.end();) {
        if (now - *it >= refusalLineInterval) {
            it = m_refusalLines.erase(it);
            continue;
        }
        m_refusalLinesExpire = std::min(m_refusalLinesExpire, *it + refusalLineInterval);
        ++it;
    }
    // There is room again, so the next overflow is a new one and gets its line.
    if (m_refusalLines.size() < refusalLinesKept)
        m_refusalOverflowWritten = false;
}

void PrintService::checkIdle(JobConnection* connection)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || !connection->isConnected())
        return;
    const auto silent = std::chrono::steady_clock::now() - connection->lastActivity();
    if (silent < m_limits.idle) {
        // Rounded up: if 0.6 ms are left, the timer gets 1 ms. Rounding down would give 0 and fire
        // again before the limit is reached.
        it->idleTimer->start(std::chrono::ceil<std::chrono::milliseconds>(m_limits.idle - silent));
        return;
    }
    // Its line was written when it was answered.
    if (connection->isAnswering()) {
        connection->disconnectFromClient();
        return;
    }
    write(QStringLiteral("%1 sent nothing for %2: connection closed, partial job of %3 bytes discarded")
              .arg(it->host, durationText(m_limits.idle))
              .arg(connection->bytesReceived()));
    it->closedWhy = QStringLiteral("nothing came for %1").arg(durationText(m_limits.idle));
    connection->disconnectFromClient();
}

void PrintService::connectionDidEnd(JobConnection* connection, ConnectionEnd how)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    // A copy, because the entry is erased just below while the events still need its number, host,
    // time and reason.
    const Connection origin = *it;
    const QString peer = it->peer;
    const QString host = it->host;
    m_connections.erase(it);
    // Not deleted at once: this runs inside the connection's own signal, and its job file, byte
    // count and error are still read below.
    connection->deleteLater();
    if (!peer.isEmpty()) {
        // An address keeps an entry only while it has connections open, so m_peers cannot outgrow
        // them. Falling below the limit also lets the next refusal be written again.
        Peer& counted = m_peers[peer];
        --counted.open;
        if (counted.open <= 0)
            m_peers.remove(peer);
        else if (counted.open < m_limits.connectionsPerPeer)
            counted.refusing = false;
    }

    switch (how) {
    case ConnectionEnd::ClosedByPeer: {
        // One connection carries one job, so the client's closing is what marks the job as
        // complete.
        const QString jobFile = connection->takeJobFile();
        if (jobFile.isEmpty()) {
            // Nothing came, so nothing was lost.
            connection->endInOrder();
            break;
        }
        // Asked now and not when the client connected, so a printer chosen during the transfer is
        // the one used. Having no source counts as having no printer selected.
        const std::optional<QString> queue = m_queueSource ? m_queueSource() : std::nullopt;
        if (!queue) {
            write(QStringLiteral("no printer selected, job of %1 bytes dropped").arg(connection->bytesReceived()));
            // Taking the job file made it ours, so a job without a queue has to be removed here.
            QFile::remove(jobFile);
            emit jobChanged(
                eventOf(origin, JobState::Dropped, connection->bytesReceived(), QStringLiteral("no printer selected")));
            break;
        }
        // Only a job safely in the spool is confirmed to the client; the others' connections reset.
        submitCompleted(jobFile, *queue, origin, connection);
        break;
    }
    case ConnectionEnd::WriteFailed:
        write(connection->endError().isEmpty()
                  ? QStringLiteral("error writing")
                  : platform::diagnosticLine({QStringLiteral("error writing:"), connection->endError()}));
        // trimmed() takes off the blank that an empty endError() may leave behind the colon.
        emit jobChanged(eventOf(
            origin, JobState::Dropped, connection->bytesReceived(),
            platform::diagnosticLine({QStringLiteral("not written to the spool folder:"), connection->endError()})
                .trimmed()));
        break;
    case ConnectionEnd::NoSpace:
        write(QStringLiteral("%1: the spool's file system would have less than %2 bytes free: connection reset, "
                             "partial job of %3 bytes discarded")
                  .arg(host)
                  .arg(m_space->floor())
                  .arg(connection->bytesReceived()));
        emit jobChanged(eventOf(origin, JobState::Dropped, connection->bytesReceived(),
                                QStringLiteral("the spool folder's disk is nearly full")));
        break;
    case ConnectionEnd::NotAJob:
        break;
    case ConnectionEnd::Failed:
    case ConnectionEnd::Local:
        // A client that connected and left without sending anything was never told of as a job, so
        // its end must not show up as a dropped one.
        if (origin.told) {
            const QString why = how == ConnectionEnd::Local && !origin.closedWhy.isEmpty()
                                    ? origin.closedWhy
                                    : platform::diagnosticLine({QStringLiteral("the connection broke before the job "
                                                                               "was complete:"),
                                                                connection->endError()})
                                          .trimmed();
            emit jobChanged(eventOf(origin, JobState::Dropped, connection->bytesReceived(), why));
        }
        break;
    }

    // A descriptor has just been freed.
    if (m_outOfResources) {
        // Accepting resumes now instead of after the rest of the delay.
        m_outOfResources = false;
        m_resumeTimer->stop();
    }
    // Comes after the entry was erased, so the lower count can switch a full listener on again.
    updateAccepting();
    emit connectionEnded();
}

void PrintService::saveFile(const QString& jobFile, const QString& toPrinter)
{
    // A saved file has no client: the host stays empty, and no connection is passed on to be
    // confirmed.
    Connection origin;
    origin.id = m_submissions->newJobId();
    origin.accepted = QDateTime::currentDateTime();
    submitCompleted(jobFile, toPrinter, origin);
}

void PrintService::submitCompleted(const QString& jobFile, const QString& toPrinter, const Connection& origin,
                                   JobConnection* received)
{
    // The name is chosen only now, once the job is whole, so a job file name never holds a partial job.
    QString path = m_submissions->freeJobName();
    // Measured before the move, while the file is still under the name it came with; the Dropped
    // event needs the size too.
    const qint64 bytes = QFileInfo(jobFile).size();
    if (!m_submissions->moveIntoJobName(jobFile, path)) {
        // Taken before anything else runs, because the write and the unlink below may overwrite
        // errno.
        const QString error = errorText(errno);
        write(platform::diagnosticLine({QStringLiteral("error writing:"), error}));
        ::unlink(QFile::encodeName(jobFile).constData());
        emit jobChanged(eventOf(origin, JobState::Dropped, bytes,
                                platform::diagnosticLine({QStringLiteral("not written to the spool folder:"), error})));
        // Leaves without endInOrder(), so the client gets no confirmation for a job that was lost.
        return;
    }
    // At once: what follows, lpr's start included, is no reason to keep the client waiting.
    if (received)
        received->endInOrder();
    emit jobCompleted(path, toPrinter, bytes);
    const JobEvent event = eventOf(origin, JobState::Waiting, bytes, QString());
    m_submissions->submit(path, toPrinter, event.id, event.host, event.time, bytes);
}

void PrintService::sendToPrinter(const QString& fileToPrint, const QString& printerName, std::function<void(bool)> done)
{
    m_submissions->sendToPrinter(fileToPrint, printerName, std::move(done));
}

void PrintService::write(const QString& line) const
{
    m_diagnostic(line);
}

bool PrintService::printKeptJobAnyway(const QString& keptFile)
{
    return m_submissions->printAnyway(keptFile);
}

bool PrintService::printKeptJobOnSharedPrinter(const QString& keptFile)
{
    return m_submissions->printOnSharedPrinter(keptFile);
}

quint64 PrintService::jobNameChecks() const
{
    return m_submissions->jobNameChecks();
}

void PrintService::followPrintSystem(printers::PrintSystemWatch& watch)
{
    m_submitter->learnJobIds(watch);
    // The watch is the context object, so Qt drops the connection when it is destroyed and the
    // captured reference is not used after that.
    connect(m_submissions, &Submissions::jobChanged, &watch, [&watch](const JobEvent& job) {
        // The number is absent until the print system has given one. Later changes of the same job
        // call follow() again with the same number.
        if (job.printJobId)
            watch.follow(job.queue, *job.printJobId);
    });
}

void PrintService::retryWhenPrintSystemBack(printers::PrintSystemWatch& watch)
{
    // Asks for the shared queue at each signal, so a change of printer needs no new connection.
    // With no printer selected the comparison is false for every queue.
    const auto shared = [this](const QString& queue) { return m_queueSource && m_queueSource() == queue; };
    connect(&watch, &printers::PrintSystemWatch::queueChanged, this, [this, shared](const QString& queue) {
        // Queues change for many reasons, so a change counts only while the jobs wait because the
        // queue refused them.
        const std::optional<KeptCause> cause = keptCause();
        // A queue that takes jobs again says so with a change of its own; one that is missing says so by its coming.
        if (cause && cause->kind == KeptCause::Kind::NotAccepting && shared(queue))
            printSystemBack(QStringLiteral("the queue changed"));
    });
    connect(&watch, &printers::PrintSystemWatch::printerAdded, this, [this, shared](const QString& queue) {
        if (shared(queue))
            printSystemBack(QStringLiteral("the queue was added"));
    });
    // The scheduler serves all queues, so its return is not checked against the shared one; its
    // stopping is no reason to try.
    connect(&watch, &printers::PrintSystemWatch::schedulerChanged, this, [this](bool running) {
        if (running)
            printSystemBack(QStringLiteral("the print scheduler is back"));
    });
}

void PrintService::printSystemBack(const QString& because)
{
    // The result of the retry is not needed: false means that nothing is kept or that a try is
    // already under way.
    if (keptJobs() > 0)
        retryKeptJobsNow(because);
}

} // namespace jobs
