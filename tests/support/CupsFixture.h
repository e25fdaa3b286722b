// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Files.h"
#include "support/PrivateBus.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private cupsd of the test's own, on a socket in a temporary folder, with a "capture" backend that stores every
// job's bytes in captureDir(). Starting it points CUPS_SERVER at its socket, so the real lpr, lpstat, lpadmin,
// cancel, cupsenable and cupsdisable all talk to it; the machine's own print system is never touched.
class CupsFixture
{
public:
    CupsFixture();
    ~CupsFixture();
    CupsFixture(const CupsFixture&) = delete;
    CupsFixture& operator=(const CupsFixture&) = delete;

    // A variable that cupsd hands to every backend it runs (it clears the rest of the environment); call before
    // start().
    void setBackendEnvironment(const QString& name, const QString& value);
    // A variable in cupsd's own environment, such as the system bus it sends its signals on; call before start().
    void setSchedulerEnvironment(const QString& name, const QString& value) { m_schedulerEnv.insert(name, value); }
    // The scheduler sends its signals on a private bus of the system kind that the fixture starts now and keeps
    // until it is destroyed, across stop() and start(): its address is DBUS_SYSTEM_BUS_ADDRESS in cupsd's environment
    // and, for the notifier cupsd runs, a SetEnv of cups-files.conf. False with a reason in error(); call before
    // start().
    bool startSystemBus();
    // The same with the bus another fixture started.
    void useSystemBus(const QString& address);
    // The private bus's daemon, 0 when it is not running (or the bus is another fixture's).
    qint64 systemBusProcessId() const { return m_systemBus ? m_systemBus->processId() : 0; }
    // Starts that daemon again on the same address, as after a restart of the system's bus.
    bool restartSystemBus();
    // The bus's address, empty without one.
    QString systemBusAddress() const { return m_systemBusAddress; }
    // A line for the scheduler's cupsd.conf, such as "LimitRequestBody 65536"; call before start().
    void addServerSetting(const QString& line) { m_serverSettings.append(line + QLatin1Char('\n')); }
    // The program and arguments that cupsd runs under, such as nsenter into another host's namespaces; call before
    // start().
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }

    // The scheduler runs on demand, as Debian runs it: the fixture makes its socket and holds it listening (as systemd
    // does), hands it to cupsd, which exits after `idleExitSeconds` with nothing to do, the socket still listened on;
    // call before start().
    void setOnDemand(int idleExitSeconds) { m_idleExit = idleExitSeconds; }
    // On demand: a client connected while no scheduler runs, one for which systemd would start it.
    bool clientWaiting() const;
    // On demand: from now on such a client has the scheduler started for it, as systemd starts it. The test's event
    // loop does it, so tools the test runs meanwhile must leave that loop running (ProcessOptions::handlingEvents()).
    void startWhenAsked();

    // Starts cupsd and waits until it answers; false with a reason in error() otherwise.
    bool start();
    void stop();
    QString error() const { return m_error; }
    // The scheduler's process, 0 when it is not running.
    qint64 processId() const { return m_cupsd.processId(); }

    QString dir() const { return m_dir.path(); }
    QString socketPath() const;
    QString captureDir() const;
    QString backendDir() const;
    QString errorLog() const;

    // Copies a program into the scheduler's backend folder as `name`, mode 0755, as cupsd requires of a backend.
    bool installBackend(const QString& name, const QString& sourcePath);

    // A raw queue on the capture backend, enabled and accepting jobs.
    bool addCaptureQueue(const QString& queue);

    // The bytes of every job the capture backend has finished, oldest job first.
    QList<QByteArray> capturedJobs() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateBus> m_systemBus;
    QString m_systemBusAddress;
    QProcess m_cupsd;
    QString m_error;
    QStringList m_setEnv;
    QStringList m_serverSettings;
    QStringList m_launcher;
    QProcessEnvironment m_schedulerEnv;
    int m_idleExit = 0;
    int m_heldSocket = -1;
    std::unique_ptr<QSocketNotifier> m_asked;

    bool holdSocket();
};

// Runs a print-system tool against the fixture's scheduler and returns its standard output; the exit status
// goes to `exitStatus` when given.
QString runTool(const QString& program, const QStringList& arguments, int* exitStatus = nullptr);
