// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TestProcess.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

class CupsFixture;

// The app started as a user starts it, from a fresh home folder of its own: HOME, TMPDIR and XDG_RUNTIME_DIR (mode
// 0700) point into a temporary folder, XDG_CONFIG_HOME is unset, and Qt runs offscreen unless the test sets
// QT_QPA_PLATFORM. Its own runtime folder keeps tests that run at the same time from handing over to each other's app.
// Its standard output is collected, its standard error goes to the test's; it is stopped by its PID.
class AppProcess
{
public:
    AppProcess();
    ~AppProcess();

    // Whether its home, temporary and runtime folders are there.
    bool isValid() const { return m_valid; }
    QString home() const;
    QString tempDir() const;
    QString runtimeDir() const;
    // Where the app keeps its settings under that home.
    QString settingsFile() const;
    // The private folder the app spools jobs in under that temporary folder, with a trailing slash.
    QString spoolDir() const;
    // Where the app keeps the jobs it could not hand over, under that home, with a trailing slash.
    QString keptDir() const;
    // A variable the app gets, over the test's own as they are when it starts.
    void setVariable(const QString& name, const QString& value);
    // The variables the app gets: the test's own as they are now, with the ones above. A second start by the same
    // user runs with these.
    QProcessEnvironment environment() const;
    // The folder the app starts in; the test's own unless set.
    void setWorkingDirectory(const QString& dir) { m_process.setWorkingDirectory(dir); }

    // Starts `program` (the built app unless given) and waits until it runs; false otherwise.
    bool start(const QString& program = QStringLiteral(TARNOVA_BINARY));
    // Starts the app and waits until it answers, which it does once its start-up is through, with the capture
    // printer of a finished setup (writeFinishedSetup() and attachCapturePrinter() below).
    bool startAndAwait(const QString& program = QStringLiteral(TARNOVA_BINARY));
    void stop();
    QProcess::ProcessState state() const { return m_process.state(); }
    qint64 processId() const { return m_process.processId(); }
    // Sends `signal` to the app by its PID; false when it is not running or the signal was not sent.
    bool sendSignal(int signal);
    bool waitForFinished(int timeoutMs = 30000) { return m_process.waitForFinished(timeoutMs); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }

    // Asks for the printer list on loopback port 6632 until the app answers, which it does once its start-up is
    // through; empty when it ends or keeps silent.
    QByteArray askDiscovery();
    // All the app has written to standard output since it started.
    QString output();
    // Ends the app with `signal` (none: it is ending already) and waits for it; its whole standard output, or
    // "(still running)".
    QString end(int signal = SIGTERM);
    // Runs the event loop until the app has written `count` lines.
    bool waitForLines(int count, int timeoutMs = 10000);
    // The files of the jobs its spool is receiving still; a job has one until it is whole.
    QStringList partialJobs() const;
    // Runs the event loop until the spool receives one job and `bytes` of it have reached its file.
    bool waitForPartialJob(qint64 bytes);

private:
    QTemporaryDir m_dir;
    QMap<QString, QString> m_variables;
    QProcess m_process;
    QByteArray m_output;
    bool m_valid = false;
};

// Asks for the printer list on loopback port 6632 while `app` runs, until it answers; empty when it ends or keeps
// silent.
QByteArray askDiscovery(const QProcess& app);

// What a finished setup leaves in the settings: the chosen printer, its backend URI and its queue.
void writeFinishedSetup(const QString& settingsFile, const QString& printer, const QString& backend,
                        const QString& queue);

// Inside the test's private namespaces, the capture printer attached as mountAttachedCapturePrinter() attaches it and
// `cups` started with its queue CaptureTar: what the finished setup above of "Capture Printer", "capture:/" and
// "CaptureTar" starts with. False with the reason in `why` otherwise.
bool attachCapturePrinter(CupsFixture& cups, QString* why);

// A client in a process of its own (socat) sends `job` over TCP to port 6632 of `host`.
ProcessResult sendJob(const QByteArray& job, const QString& host = QStringLiteral("127.0.0.1"));
