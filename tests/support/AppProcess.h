// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TestProcess.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The app started as a user starts it, from a fresh home folder of its own: HOME and TMPDIR point into a temporary
// folder, XDG_CONFIG_HOME is unset, and Qt runs offscreen unless the test sets QT_QPA_PLATFORM. Its standard output
// is collected, its standard error goes to the test's; it is stopped by its PID.
class AppProcess
{
public:
    AppProcess();
    ~AppProcess();

    // Whether its home and temporary folders are there.
    bool isValid() const { return m_valid; }
    QString home() const;
    // Where the app keeps its settings under that home.
    QString settingsFile() const;
    // A variable the app gets, over the test's own as they are when it starts.
    void setVariable(const QString& name, const QString& value);

    // Starts `program` (the built app unless given) and waits until it runs; false otherwise.
    bool start(const QString& program = QStringLiteral(TARNOVA_BINARY));
    void stop();
    QProcess::ProcessState state() const { return m_process.state(); }
    qint64 processId() const { return m_process.processId(); }

    // Asks for the printer list on loopback port 6632 until the app answers, which it does once its start-up is
    // through; empty when it ends or keeps silent.
    QByteArray askDiscovery();
    // All the app has written to standard output since it started.
    QString output();
    // Runs the event loop until the app has written `count` lines.
    bool waitForLines(int count, int timeoutMs = 10000);

private:
    QTemporaryDir m_dir;
    QMap<QString, QString> m_variables;
    QProcess m_process;
    QByteArray m_output;
    bool m_valid = false;
};

// What a finished setup leaves in the settings: the chosen printer, its backend URI and its queue.
void writeFinishedSetup(const QString& settingsFile, const QString& printer, const QString& backend,
                        const QString& queue);

// A client in a process of its own (socat) sends `job` over TCP to port 6632 of `host`.
ProcessResult sendJob(const QByteArray& job, const QString& host = QStringLiteral("127.0.0.1"));
