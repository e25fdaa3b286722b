// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/CupsJobs.h"

#include <QBasicTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;
class QFileSystemWatcher;
class QThreadPool;
class QTimer;

namespace printers {

// The app's view of the print scheduler. It listens to the scheduler's own signals on the system bus (no
// subscription: they need none), notices the scheduler going and coming by its socket and its bus name, and reads
// what the signals do not carry (job states and reasons) on a worker thread, each read on a connection of its own
// that is closed again, so an on-demand scheduler still exits when idle. At rest, with nothing followed or pending,
// it has no timer running. Without a system bus (none at start, or one that went away) it reads at a calm interval
// while something is pending, and tries the bus again meanwhile.
class PrintSystemWatch : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The bus to listen on: absent for the system bus, empty for none.
        std::optional<QString> busAddress;
        // The scheduler: a socket's path or a host name; empty for libcups's default.
        QString server;
        // How often followed jobs are read again (a cancel of a pending job gives no signal), and how often
        // everything is read without a bus while something is pending.
        std::chrono::milliseconds calmInterval = std::chrono::seconds(5);
        // A queue's followed jobs are read at its first change, then at most once per `changeGap` while more come:
        // the scheduler tells of every step of every job, several per job.
        std::chrono::milliseconds changeGap = std::chrono::milliseconds(750);
        std::function<void(const QString&)> diagnostic;
    };

    explicit PrintSystemWatch(Options options, QObject* parent = nullptr);
    ~PrintSystemWatch() override;

    // Whether the scheduler's signals reach the watch; false until the bus connection is up, and after the bus went
    // away until the scheduler is heard again.
    bool listening() const { return m_listening && !m_schedulerMute; }
    // Whether the scheduler runs or can be started on demand; absent when that cannot be told (a remote one).
    std::optional<bool> schedulerRunning() const { return m_running; }
    const QString& server() const { return m_server; }

    // Something waits on the print system (a kept job, the window shown), or no longer: without a bus the queues are
    // read at a calm interval meanwhile. `what` names it, so several can wait at once.
    void setPending(const QString& what, bool pending);
    // Follows a job of `queue` until it has finished: jobChanged() tells of each new state. A job already followed
    // is read no sooner for it.
    void follow(const QString& queue, int id);
    // Lists the jobs of `queue` on the worker; `done` runs on `context`'s thread, not at all once it is gone.
    void readJobs(const QString& queue, QObject* context,
                  std::function<void(const std::optional<QList<CupsJob>>&)> done,
                  CupsJobDetail detail = CupsJobDetail::Brief);
    // Reads the printer of `queue` (its state, reasons and message) on the worker, answered as readJobs() is.
    void readPrinter(const QString& queue, QObject* context,
                     std::function<void(const std::optional<CupsPrinter>&)> done);
    // The jobs of `queue` are read again now, as after a change the scheduler does not signal (a cancel).
    void reread(const QString& queue);
    // The app ends: the followed jobs are read once more, so that what is kept of them is what the scheduler last
    // said. Waits at most `limit`, the event loop running meanwhile.
    void readFollowedBeforeEnd(std::chrono::milliseconds limit);

signals:
    // Whatever `queue` shows may have changed: it is worth reading again. Empty: any queue may have.
    void queueChanged(const QString& queue);
    // The scheduler queued a job submitted on this computer; it tells before the submitting program ends.
    void jobQueued(const QString& queue, int id, const QString& user);
    void jobStarted(const QString& queue, int id, const QString& user);
    void printerAdded(const QString& queue);
    void printerRemoved(const QString& queue);
    // The scheduler went away, or came back.
    void schedulerChanged(bool running);
    // A followed job moved on.
    void jobChanged(const printers::CupsJob& job);
    // The first bus connection was made or failed: listening() says which.
    void ready();
    // Every read of followed jobs asked for has answered.
    void followedJobsRead();

private slots:
    void busSignal(const QDBusMessage& message);
    void busLost();

private:
    template <typename T> void onWorker(QObject* context, std::function<T()> read, std::function<void(const T&)> done);
    bool busWanted() const;
    void connectToBus();
    void busConnected();
    void schedulerHeard();
    void heardAgain();
    void sayNotListening(const QString& why);
    void schedulerSeen(const QString& busName);
    void checkSocket();
    void setRunning(bool running);
    void readFollowed(const QString& queue);
    void readFollowedSoon(const QString& queue);
    void timerEvent(QTimerEvent* event) override;
    void followedRead(const QString& queue, const std::optional<QList<CupsJob>>& jobs);
    void updateTimer();
    void calmTick();
    void write(const QString& line) const;

    Options m_options;
    QString m_server;
    QString m_socket;
    QString m_connectionName;
    bool m_connecting = false;
    bool m_connected = false;
    bool m_listening = false;
    bool m_ready = false;
    bool m_saidNoBus = false;
    // A scheduler that was connected to a bus that went away does not reach the next one until it starts again.
    bool m_schedulerMute = false;
    std::optional<bool> m_running;
    QString m_schedulerName; // its unique name on the bus, once it has sent something
    QDBusServiceWatcher* m_nameWatcher = nullptr;
    QFileSystemWatcher* m_socketWatcher = nullptr;
    int m_socketLooks = 0;
    QTimer* m_calm = nullptr;
    QThreadPool* m_worker = nullptr;
    QSet<QString> m_pending;
    // Followed jobs by queue: id → the state last told of, absent before the first read.
    std::map<QString, std::map<int, std::optional<CupsJob>>> m_followed;
    QSet<QString> m_reading;                                                   // queues whose jobs are read now
    QSet<QString> m_readAgain;                                                 // and asked for again meanwhile
    std::map<QString, std::chrono::steady_clock::time_point> m_followedReadAt; // when each queue's read began
    QSet<QString> m_readLater; // queues changed within the gap, read once it has passed
    QBasicTimer m_changesLater;
};

} // namespace printers
