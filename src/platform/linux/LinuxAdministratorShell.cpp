// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LinuxAdministratorShell.h"

#include "platform/ErrorNumbers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace platform {

namespace {

// pkexec's status when the user dismissed the password dialog.
constexpr int pkexecDismissed = 126;

ShellOutcome failure(std::optional<int> number, const QString& message)
{
    return {std::nullopt, Failure{number, message}};
}

} // namespace

LinuxAdministratorShell::LinuxAdministratorShell(AdministratorShellSettings settings)
    : m_settings(std::move(settings)), m_owner(std::make_unique<QObject>())
{}

LinuxAdministratorShell::~LinuxAdministratorShell()
{
    // The app is ending: the line (and its password dialog) ends with it. Ended here, not by QProcess's own
    // destructor, which would warn about a child still running; nobody listens for its end any more.
    if (m_process) {
        m_process->disconnect();
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

void LinuxAdministratorShell::run(const QString& line, QObject* context, ShellDone done)
{
    m_waiting.push_back({line, QPointer<QObject>(context), std::move(done)});
    if (!m_process)
        startNext();
}

void LinuxAdministratorShell::startNext()
{
    if (m_process || m_waiting.empty())
        return;
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();

    m_process = new QProcess(m_owner.get());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_process->setProcessEnvironment(env);
    m_process->setStandardInputFile(QProcess::nullDevice());

    QProcess* process = m_process;
    QObject::connect(process, &QProcess::finished, process, [this](int exitCode, QProcess::ExitStatus status) {
        finish(outcomeOf(exitCode, status == QProcess::NormalExit));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
        // Only a failed start ends a run without a finished signal.
        if (error != QProcess::FailedToStart)
            return;
        const QString message = process->errorString();
        // QProcess may say so inside start(), and run() never answers from inside itself.
        QTimer::singleShot(0, process, [this, message] { finish(failure(std::nullopt, message)); });
    });

    const QStringList shell = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), m_current.line};
    if (m_settings.alreadyRoot)
        process->start(shell.first(), shell.mid(1));
    else
        process->start(m_settings.pkexec, shell);
}

ShellOutcome LinuxAdministratorShell::outcomeOf(int exitCode, bool normalExit) const
{
    const QString output = QString::fromUtf8(m_process->readAllStandardOutput());
    const QString error = QString::fromUtf8(m_process->readAllStandardError()).trimmed();
    if (!normalExit)
        return failure(std::nullopt, error.isEmpty() ? QStringLiteral("The command was stopped.") : error);
    if (exitCode == 0)
        return {output, std::nullopt};
    if (!m_settings.alreadyRoot && exitCode == pkexecDismissed)
        return failure(errors::userCanceled, error.isEmpty() ? QStringLiteral("User canceled.") : error);
    return failure(exitCode,
                   error.isEmpty() ? QStringLiteral("The command exited with status %1.").arg(exitCode) : error);
}

void LinuxAdministratorShell::finish(const ShellOutcome& outcome)
{
    m_process->disconnect();
    m_process->deleteLater();
    m_process = nullptr;
    const Request request = std::move(m_current);
    m_current = {};
    startNext();
    if (request.context && request.done)
        request.done(outcome);
}

} // namespace platform
