#pragma once

#include "app/AppDelegate.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeRunner.h"

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

// A controller wired to fakes and to folders of a temporary directory, listening on ports the system picks.
struct Harness
{
    Harness();

    // A new controller over the same folders and fakes, as after a restart.
    AppDelegate& restart();
    // Runs the event loop until every command has answered and whatever the answers set off has run.
    bool settle(int timeoutMs = 20000);

    QTemporaryDir root;
    exec::ProcessRunner realRunner;
    FakeRunner runner;
    FakeAlerts alerts;
    QStringList diagnostics;
    QString computer = QStringLiteral("Office Mac");
    Services services;
    std::unique_ptr<AppDelegate> delegate;
    int exitStatus = -1;
};

// Sends `data` over TCP to 127.0.0.1:`port` in writes of `writeSize` bytes on a thread of its own, then closes
// normally or, with `reset`, aborts with a reset. With holdOpen() it waits for release() before ending.
class JobClient
{
public:
    JobClient(quint16 port, QByteArray data, qsizetype writeSize = 64 * 1024, bool reset = false);
    ~JobClient();

    void holdOpen() { m_hold = true; }
    void start();
    void release() { m_released = true; }
    void join();
    bool sent() const { return m_sent; }

private:
    void run();

    quint16 m_port;
    QByteArray m_data;
    qsizetype m_writeSize;
    bool m_reset;
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_sent{false};
    std::thread m_thread;
};

// A binary pattern that catches reordered, lost and duplicated chunks.
QByteArray testPattern(qsizetype size, quint32 seed);
