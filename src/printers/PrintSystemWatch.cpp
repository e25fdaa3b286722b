// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrintSystemWatch.h"

#include "platform/BusConnection.h"
#include "platform/Diagnostics.h"
#include "platform/LocalSockets.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>

#include <atomic>
#include <utility>

namespace printers {

namespace {

const QString spoolerPath = QStringLiteral("/com/redhat/PrinterSpooler");
const QString spoolerInterface = QStringLiteral("com.redhat.PrinterSpooler");
// The scheduler's own signals; none needs a subscription.
const QStringList spoolerSignals = {QStringLiteral("QueueChanged"), QStringLiteral("JobQueuedLocal"),
                                    QStringLiteral("JobStartedLocal"), QStringLiteral("PrinterAdded"),
                                    QStringLiteral("PrinterRemoved")};
// The connection's own end (the bus daemon ended, or dropped us) comes as this signal of the connection itself.
const QString localPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString localInterface = QStringLiteral("org.freedesktop.DBus.Local");

// How often, and how long apart, a socket that is there but not listened on is looked at again.
constexpr int socketLooks = 20;
constexpr std::chrono::milliseconds socketLookInterval{100};

// A watch made where a gone one stood must not be handed that one's connection, still being made or let go.
std::atomic<quint64> nextConnectionNumber{1};

} // namespace

PrintSystemWatch::PrintSystemWatch(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_server(m_options.server.isEmpty() ? defaultCupsServer() : m_options.server), m_socket(cupsSocketPath(m_server))
{
    qRegisterMetaType<CupsJob>();
    m_options.diagnostic = platform::orStandardOutput(std::move(m_options.diagnostic));
    m_worker = new QThreadPool(this);
    m_worker->setMaxThreadCount(1);
    // Its thread never expires: one that ends wakes the process, and an idle one waits without a time-out.
    m_worker->setExpiryTimeout(-1);
    m_calm = new QTimer(this);
    m_calm->setObjectName(QStringLiteral("printSystemCalmTimer"));
    m_calm->setInterval(m_options.calmInterval);
    connect(m_calm, &QTimer::timeout, this, &PrintSystemWatch::calmTick);

    if (!m_socket.isEmpty()) {
        // The scheduler makes its socket as it starts and removes it as it stops, unless systemd holds it for a
        // scheduler started on demand: then the socket stays, and the scheduler counts as running. A killed one leaves
        // its socket behind with no one listening.
        const QString folder = QFileInfo(m_socket).absolutePath();
        m_running = platform::listenedOn(m_socket);
        if (QFileInfo(folder).isDir()) {
            m_socketWatcher = new QFileSystemWatcher({folder}, this);
            connect(m_socketWatcher, &QFileSystemWatcher::directoryChanged, this, &PrintSystemWatch::checkSocket);
        }
    }
    if (!busWanted()) {
        QTimer::singleShot(0, this, [this] { busConnected(); });
        return;
    }
    connectToBus();
}

PrintSystemWatch::~PrintSystemWatch()
{
    m_worker->clear();
    m_worker->waitForDone();
    if (m_connected)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool PrintSystemWatch::busWanted() const
{
    return !m_options.busAddress || !m_options.busAddress->isEmpty();
}

void PrintSystemWatch::connectToBus()
{
    m_connecting = true;
    // Each try on a connection of its own: a name once used may still stand for the connection that went away.
    m_connectionName = QStringLiteral("tarnova-printsystem-%1").arg(nextConnectionNumber++);
    platform::connectToSystemBusInBackground(m_connectionName, m_options.busAddress, this, [this] { busConnected(); });
}

void PrintSystemWatch::busConnected()
{
    m_connecting = false;
    QDBusConnection bus(m_connectionName);
    QString why = QStringLiteral("none configured");
    if (!busWanted()) {
        // No bus was asked for: nothing to connect.
    } else if (!bus.isConnected()) {
        why = bus.lastError().message();
        QDBusConnection::disconnectFromBus(m_connectionName);
    } else {
        bool all =
            bus.connect(QString(), localPath, localInterface, QStringLiteral("Disconnected"), this, SLOT(busLost()));
        for (const QString& name : spoolerSignals)
            all =
                bus.connect(QString(), spoolerPath, spoolerInterface, name, this, SLOT(busSignal(QDBusMessage))) && all;
        if (all) {
            m_connected = true;
            m_listening = true;
        } else {
            why = bus.lastError().message();
            QDBusConnection::disconnectFromBus(m_connectionName);
        }
    }
    if (m_listening) {
        if (m_nameWatcher) {
            m_nameWatcher->setConnection(bus);
        } else {
            m_nameWatcher = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
            connect(m_nameWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
                if (name != m_schedulerName)
                    return;
                m_nameWatcher->removeWatchedService(name);
                m_schedulerName.clear();
                checkSocket();
            });
        }
        // A bus that came after the first try: a scheduler that was on an earlier one sends nothing on this one until
        // it starts again, and one that was on none connects at its next signal. Until one is heard, it is read.
        if (m_ready)
            m_schedulerMute = m_running.value_or(true);
        if (m_ready && !m_schedulerMute)
            heardAgain();
    } else {
        sayNotListening(why.isEmpty() ? QStringLiteral("no bus") : why);
    }
    updateTimer();
    if (!std::exchange(m_ready, true))
        emit ready();
}

void PrintSystemWatch::busLost()
{
    // A connection let go earlier may still say so: only the one in use counts.
    if (!m_connected || QDBusConnection(m_connectionName).isConnected())
        return;
    m_connected = false;
    m_listening = false;
    if (!m_schedulerName.isEmpty()) {
        m_nameWatcher->removeWatchedService(m_schedulerName);
        m_schedulerName.clear();
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    sayNotListening(QStringLiteral("the bus connection was lost"));
    updateTimer();
    // What the scheduler does from now on is not signalled: whatever waits is read.
    emit queueChanged(QString());
}

void PrintSystemWatch::schedulerHeard()
{
    m_schedulerMute = false;
    updateTimer();
    if (m_listening)
        heardAgain();
}

void PrintSystemWatch::heardAgain()
{
    if (!std::exchange(m_saidNoBus, false))
        return;
    write(platform::diagnosticLine({QStringLiteral("listening to the print scheduler's signals")}));
    // What changed while nothing was heard is not signalled.
    for (const auto& [queue, jobs] : m_followed)
        readFollowed(queue);
    emit queueChanged(QString());
}

void PrintSystemWatch::sayNotListening(const QString& why)
{
    if (std::exchange(m_saidNoBus, true))
        return;
    write(platform::diagnosticLine({QStringLiteral("print scheduler's signals not received:"), why,
                                    QStringLiteral("- the print system is read every %1 while jobs wait")
                                        .arg(platform::durationText(m_options.calmInterval))}));
}

void PrintSystemWatch::busSignal(const QDBusMessage& message)
{
    schedulerSeen(message.service());
    if (m_schedulerMute)
        schedulerHeard();
    const QList<QVariant> arguments = message.arguments();
    const QString queue = arguments.isEmpty() ? QString() : arguments.first().toString();
    const QString member = message.member();
    if (member == QLatin1String("JobQueuedLocal") || member == QLatin1String("JobStartedLocal")) {
        if (arguments.size() < 3)
            return;
        const int id = int(arguments.at(1).toUInt());
        const QString user = arguments.at(2).toString();
        if (member == QLatin1String("JobQueuedLocal"))
            emit jobQueued(queue, id, user);
        else
            emit jobStarted(queue, id, user);
        return;
    }
    if (member == QLatin1String("PrinterAdded"))
        emit printerAdded(queue);
    else if (member == QLatin1String("PrinterRemoved")) {
        // Its jobs went with it; asking for them would only fail, every calm interval.
        m_followed.erase(queue);
        updateTimer();
        emit printerRemoved(queue);
    }
    if (m_followed.contains(queue))
        readFollowedSoon(queue);
    emit queueChanged(queue);
}

void PrintSystemWatch::schedulerSeen(const QString& busName)
{
    if (!busName.isEmpty() && busName != m_schedulerName && m_nameWatcher) {
        if (!m_schedulerName.isEmpty())
            m_nameWatcher->removeWatchedService(m_schedulerName);
        m_schedulerName = busName;
        m_nameWatcher->addWatchedService(busName);
    }
    setRunning(true);
}

void PrintSystemWatch::checkSocket()
{
    if (m_socket.isEmpty())
        return;
    const bool listened = platform::listenedOn(m_socket);
    setRunning(listened);
    // The socket appears as the scheduler binds it and is listened on a moment later, with nothing more to tell.
    if (!listened && QFileInfo::exists(m_socket) && m_socketLooks < socketLooks) {
        ++m_socketLooks;
        QTimer::singleShot(socketLookInterval, this, &PrintSystemWatch::checkSocket);
    } else {
        m_socketLooks = 0;
    }
}

void PrintSystemWatch::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    // A scheduler that starts again connects to the bus anew.
    if (!running && m_schedulerMute)
        schedulerHeard();
    emit schedulerChanged(running);
    // What changed while it was away is not signalled.
    if (running) {
        for (const auto& [queue, jobs] : m_followed)
            readFollowed(queue);
    }
    emit queueChanged(QString());
}

void PrintSystemWatch::setPending(const QString& what, bool pending)
{
    if (pending)
        m_pending.insert(what);
    else
        m_pending.remove(what);
    updateTimer();
}

void PrintSystemWatch::follow(const QString& queue, int id)
{
    if (id <= 0 || !m_followed[queue].try_emplace(id).second)
        return;
    readFollowedSoon(queue);
    updateTimer();
}

void PrintSystemWatch::reread(const QString& queue)
{
    if (m_followed.contains(queue))
        readFollowed(queue);
    emit queueChanged(queue);
}

void PrintSystemWatch::readFollowedBeforeEnd(std::chrono::milliseconds limit)
{
    if (m_followed.empty())
        return;
    for (const auto& [queue, jobs] : m_followed)
        readFollowed(queue);
    QEventLoop wait;
    connect(this, &PrintSystemWatch::followedJobsRead, &wait, &QEventLoop::quit);
    QTimer::singleShot(limit, &wait, &QEventLoop::quit);
    wait.exec();
}

template <typename T>
void PrintSystemWatch::onWorker(QObject* context, std::function<T()> read, std::function<void(const T&)> done)
{
    QPointer<QObject> alive(context);
    // The answer goes to the watch, which outlives its worker, and only there to `context`, which may be gone by then.
    m_worker->start([this, alive, read = std::move(read), done = std::move(done)] {
        T value = read();
        QMetaObject::invokeMethod(
            this,
            [alive, done, value = std::move(value)] {
                if (alive)
                    done(value);
            },
            Qt::QueuedConnection);
    });
}

void PrintSystemWatch::readJobs(const QString& queue, QObject* context,
                                std::function<void(const std::optional<QList<CupsJob>>&)> done, CupsJobDetail detail)
{
    onWorker<std::optional<QList<CupsJob>>>(
        context, [server = m_server, queue, detail] { return readCupsJobs(server, queue, detail); }, std::move(done));
}

void PrintSystemWatch::readPrinter(const QString& queue, QObject* context,
                                   std::function<void(const std::optional<CupsPrinter>&)> done)
{
    onWorker<std::optional<CupsPrinter>>(
        context, [server = m_server, queue] { return readCupsPrinter(server, queue); }, std::move(done));
}

void PrintSystemWatch::readFollowedSoon(const QString& queue)
{
    const auto now = std::chrono::steady_clock::now();
    const auto last = m_followedReadAt.find(queue);
    if (last == m_followedReadAt.end() || now - last->second >= m_options.changeGap) {
        readFollowed(queue);
        return;
    }
    m_readLater.insert(queue);
    if (!m_changesLater.isActive()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(last->second + m_options.changeGap - now);
        m_changesLater.start(int(wait.count()), this);
    }
}

void PrintSystemWatch::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_changesLater.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_changesLater.stop();
    for (const QString& queue : std::exchange(m_readLater, {})) {
        if (m_followed.contains(queue))
            readFollowed(queue);
    }
}

void PrintSystemWatch::readFollowed(const QString& queue)
{
    m_followedReadAt[queue] = std::chrono::steady_clock::now();
    if (m_reading.contains(queue)) {
        m_readAgain.insert(queue);
        return;
    }
    m_reading.insert(queue);
    readJobs(queue, this, [this, queue](const std::optional<QList<CupsJob>>& jobs) { followedRead(queue, jobs); });
}

void PrintSystemWatch::followedRead(const QString& queue, const std::optional<QList<CupsJob>>& jobs)
{
    m_reading.remove(queue);
    const auto followed = m_followed.find(queue);
    if (jobs && followed != m_followed.end()) {
        auto& ids = followed->second;
        for (auto it = ids.begin(); it != ids.end();) {
            const auto listed =
                std::find_if(jobs->begin(), jobs->end(), [&](const CupsJob& job) { return job.id == it->first; });
            if (listed == jobs->end()) {
                // The scheduler no longer knows it: there is nothing left to follow.
                it = ids.erase(it);
                continue;
            }
            if (it->second != *listed) {
                it->second = *listed;
                emit jobChanged(*listed);
            }
            it = isFinal(listed->state) ? ids.erase(it) : std::next(it);
        }
        if (ids.empty())
            m_followed.erase(followed);
    }
    if (m_readAgain.remove(queue))
        readFollowed(queue);
    updateTimer();
    if (m_reading.isEmpty())
        emit followedJobsRead();
}

void PrintSystemWatch::updateTimer()
{
    const bool wanted = !m_followed.empty() || (!listening() && !m_pending.isEmpty());
    if (wanted && !m_calm->isActive())
        m_calm->start();
    else if (!wanted)
        m_calm->stop();
}

void PrintSystemWatch::calmTick()
{
    for (const auto& [queue, jobs] : m_followed)
        readFollowed(queue);
    if (listening())
        return;
    if (!m_connected && !m_connecting && busWanted())
        connectToBus();
    checkSocket();
    emit queueChanged(QString());
}

void PrintSystemWatch::write(const QString& line) const
{
    m_options.diagnostic(line);
}

} // namespace printers
