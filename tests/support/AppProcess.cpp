// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"

#include "support/Files.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTest>
#include <QUdpSocket>

AppProcess::AppProcess()
{
    m_valid = m_dir.isValid() && QDir().mkpath(home()) && QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")));
    m_variables.insert(QStringLiteral("HOME"), home());
    m_variables.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));
    m_variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

AppProcess::~AppProcess()
{
    stop();
}

QString AppProcess::home() const
{
    return m_dir.filePath(QStringLiteral("home"));
}

QString AppProcess::settingsFile() const
{
    return home() + QStringLiteral("/.config/Tarnova/Tarnova.conf");
}

void AppProcess::setVariable(const QString& name, const QString& value)
{
    m_variables.insert(name, value);
}

bool AppProcess::start(const QString& program)
{
    m_output.clear();
    // The test's environment as it is now, with what a fixture set since, such as CUPS_SERVER.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // Kept jobs and their lock under this home; no runtime folder shared with other tests.
    environment.remove(QStringLiteral("XDG_STATE_HOME"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (auto variable = m_variables.cbegin(); variable != m_variables.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    m_process.setProcessEnvironment(environment);
    m_process.start(program, {});
    return m_process.waitForStarted(10000);
}

void AppProcess::stop()
{
    stopProcess(m_process);
}

QByteArray AppProcess::askDiscovery()
{
    QUdpSocket client;
    if (!client.bind(QHostAddress::LocalHost, 0))
        return QByteArray();
    for (int attempt = 0; attempt < 150 && m_process.state() == QProcess::Running; ++attempt) {
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        if (client.waitForReadyRead(200)) {
            const QNetworkDatagram reply = client.receiveDatagram();
            if (reply.senderPort() == 6632)
                return reply.data();
        }
    }
    return QByteArray();
}

QString AppProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output);
}

bool AppProcess::waitForLines(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return output().count(QLatin1Char('\n')) >= count; }, timeoutMs);
}

void writeFinishedSetup(const QString& settingsFile, const QString& printer, const QString& backend,
                        const QString& queue)
{
    QSettings store(settingsFile, QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), printer);
    store.setValue(QStringLiteral("selectedPrinterBackend"), backend);
    store.setValue(QStringLiteral("selectedPrinterIntName"), queue);
    store.setValue(QStringLiteral("setupComplete"), true);
}

ProcessResult sendJob(const QByteArray& job, const QString& host)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.bin"));
    if (!writeFile(path, job))
        return ProcessResult();
    return runProcess(QStringLiteral("socat"),
                      {QStringLiteral("-u"), QStringLiteral("FILE:") + path, QStringLiteral("TCP:%1:6632").arg(host)});
}
