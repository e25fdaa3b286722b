// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"

#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Namespaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <unistd.h>

// Runs the app as a child process inside a throwaway home and gives tests ways to watch, signal
// and end it. The constructor builds the folders and a map of variables, environment() lays that
// map over the test's own variables, and start() reads the result, so variables must be set before
// it. What the app prints gathers in m_output, which the waits and end() read. The free functions
// prepare what a finished setup needs, send print jobs and poll the discovery port; settings and
// queue must be in place before startAndAwait().
AppProcess::AppProcess()
{
    // The chain stops at the first failure, and mkpath() on the runtime folder has to come before
    // setPermissions(), which fails on a folder that does not exist.
    m_valid = m_dir.isValid() && QDir().mkpath(home()) && QDir().mkpath(tempDir()) && QDir().mkpath(runtimeDir()) &&
              QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_variables.insert(QStringLiteral("HOME"), home());
    m_variables.insert(QStringLiteral("TMPDIR"), tempDir());
    m_variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    m_variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

AppProcess::~AppProcess()
{
    // Runs while m_dir still exists, so the app is stopped before its home is deleted under it.
    stop();
}

QString AppProcess::home() const
{
    return m_dir.filePath(QStringLiteral("home"));
}

QString AppProcess::tempDir() const
{
    return m_dir.filePath(QStringLiteral("tmp"));
}

QString AppProcess::runtimeDir() const
{
    return m_dir.filePath(QStringLiteral("run"));
}

QString AppProcess::settingsFile() const
{
    return home() + QStringLiteral("/.config/Tarnova/Tarnova.conf");
}

QString AppProcess::spoolDir() const
{
    return tempDir() + QStringLiteral("/tarnova-%1/").arg(::getuid());
}

QString AppProcess::keptDir() const
{
    return home() + QStringLiteral("/.local/state/Tarnova/kept/");
}

void AppProcess::setVariable(const QString& name, const QString& value)
{
    m_variables.insert(name, value);
}

QProcessEnvironment AppProcess::environment() const
{
    // The test's environment as it is now, with what a fixture set since, such as CUPS_SERVER.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // Kept jobs and their lock under this home.
    environment.remove(QStringLiteral("XDG_STATE_HOME"));
    // Comes after the removals, so a test that sets XDG_STATE_HOME through setVariable() still
    // gets its value through.
    for (auto variable = m_variables.cbegin(); variable != m_variables.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    return environment;
}

bool AppProcess::start(const QString& program)
{
    // Without this, waitForLines() would count lines of an earlier run as well.
    m_output.clear();
    m_process.setProcessEnvironment(environment());
    m_process.start(program, {});
    return m_process.waitForStarted(10000);
}

void AppProcess::stop()
{
    stopProcess(m_process);
}

bool AppProcess::sendSignal(int signal)
{
    // The state check matters: processId() is 0 when nothing runs, and kill() with PID 0 would
    // signal the test's whole process group.
    return m_process.state() == QProcess::Running && ::kill(pid_t(m_process.processId()), signal) == 0;
}

bool AppProcess::startAndAwait(const QString& program)
{
    return start(program) && askDiscovery().startsWith("tarnova:Capture Printer@");
}

QByteArray AppProcess::askDiscovery()
{
    return ::askDiscovery(m_process);
}

QString AppProcess::end(int signal)
{
    if (signal != 0)
        sendSignal(signal);
    if (!waitForFinished(60000))
        return QStringLiteral("(still running)");
    return output();
}

QString AppProcess::output()
{
    // Each read returns only what is new, so it is appended. Decoding the whole buffer each time
    // keeps a UTF-8 character split between two reads intact.
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output);
}

bool AppProcess::waitForLines(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return output().count(QLatin1Char('\n')) >= count; }, timeoutMs);
}

QStringList AppProcess::partialJobs() const
{
    // The names start with a dot, so without QDir::Hidden the list would stay empty.
    return QDir(spoolDir()).entryList({QStringLiteral(".job-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

bool AppProcess::waitForPartialJob(qint64 bytes)
{
    // The size must match exactly: with 4096 asked for, a file that has already grown to 5000
    // bytes makes the wait time out.
    return QTest::qWaitFor([&] { return partialJobs().size() == 1; }, 10000) &&
           QTest::qWaitFor([&] { return QFileInfo(spoolDir() + partialJobs().value(0)).size() == bytes; }, 5000);
}

void writeFinishedSetup(const QString& settingsFile, const QString& printer, const QString& backend,
                        const QString& queue)
{
    // The values reach the file at the latest when this local object is destroyed, so an app
    // started after the return reads them.
    QSettings store(settingsFile, QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), printer);
    store.setValue(QStringLiteral("selectedPrinterBackend"), backend);
    store.setValue(QStringLiteral("selectedPrinterIntName"), queue);
    store.setValue(QStringLiteral("setupComplete"), true);
}

bool attachCapturePrinter(CupsFixture& cups, QString* why)
{
    if (!mountAttachedCapturePrinter(why))
        return false;
    if (!cups.start()) {
        *why = cups.error();
        return false;
    }
    if (!cups.addCaptureQueue(QStringLiteral("CaptureTar"))) {
        *why = QStringLiteral("cannot add the queue CaptureTar");
        return false;
    }
    return true;
}

ProcessResult sendJob(const QByteArray& job, const QString& host)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.bin"));
    if (!writeFile(path, job))
        return {};
    return runProcess(QStringLiteral("socat"),
                      {QStringLiteral("-u"), QStringLiteral("FILE:") + path, QStringLiteral("TCP:%1:6632").arg(host)});
}

QByteArray askDiscovery(const QProcess& app)
{
    QUdpSocket client;
    if (!client.bind(QHostAddress::LocalHost, 0))
        return {};
    // A datagram sent before the app listens is lost, so the question is repeated: 150 tries of at
    // most 200 ms, 30 seconds together.
    for (int attempt = 0; attempt < 150 && app.state() == QProcess::Running; ++attempt) {
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        if (client.waitForReadyRead(200)) {
            const QNetworkDatagram reply = client.receiveDatagram();
            if (reply.senderPort() == 6632)
                return reply.data();
        }
    }
    return {};
}
