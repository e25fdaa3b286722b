// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace exec {

namespace {

QProcessEnvironment commandEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

} // namespace

ProcessRunner::ProcessRunner() : m_running(std::make_unique<QObject>()) {}

ProcessRunner::~ProcessRunner()
{
    // QProcess kills its child when destroyed; no callback runs any more.
    const auto processes = m_running->findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* process : processes)
        process->disconnect();
}

void ProcessRunner::leaveRunning(const QString& program)
{
    // Never deleted: a QProcess that is destroyed kills its program. Kept where the leak checker sees them.
    static auto* leftRunning = new QObject;
    const auto processes = m_running->findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* process : processes) {
        if (process->program() != program || process->state() == QProcess::NotRunning)
            continue;
        process->disconnect();
        process->setParent(leftRunning);
    }
}

void ProcessRunner::start(const QString& program, const QStringList& arguments, QObject* context, CommandDone done,
                          std::chrono::milliseconds timeLimit)
{
    auto* process = new QProcess(m_running.get());
    static const QProcessEnvironment env = commandEnvironment();
    process->setProcessEnvironment(env);
    process->setStandardInputFile(QProcess::nullDevice());
    if (m_childOpenFiles) {
        const rlimit limit = *m_childOpenFiles;
        process->setChildProcessModifier([limit] { ::setrlimit(RLIMIT_NOFILE, &limit); });
    }

    struct Run
    {
        QPointer<QObject> context;
        CommandDone done;
        bool timedOut = false;
        bool reported = false;
    };
    auto run = std::make_shared<Run>(Run{context, std::move(done)});

    auto report = [process, run](const CommandResult& result) {
        if (run->reported)
            return;
        run->reported = true;
        process->deleteLater();
        if (run->context && run->done)
            run->done(result);
    };

    QObject::connect(process, &QProcess::finished, process, [process, run, report](int code, QProcess::ExitStatus st) {
        CommandResult result;
        const QString error = QString::fromUtf8(process->readAllStandardError());
        if (run->timedOut) {
            result.timedOut = true;
            result.error = QStringLiteral("stopped after its time limit");
        } else {
            result.output = QString::fromUtf8(process->readAllStandardOutput());
            result.error = error;
            if (st == QProcess::NormalExit)
                result.exitStatus = code;
        }
        report(result);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        // Only a failed start ends a run without a finished signal.
        if (error != QProcess::FailedToStart)
            return;
        CommandResult result;
        result.error = process->errorString();
        // Delivered from the event loop like every other end, so callers never see it inside start().
        QTimer::singleShot(0, process, [report, result] { report(result); });
    });
    if (timeLimit > std::chrono::milliseconds::zero()) {
        // A child of the process, so that it goes when the process does, not once the limit has passed.
        auto* limit = new QTimer(process);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, process, [process, run] {
            if (process->state() == QProcess::NotRunning)
                return;
            run->timedOut = true;
            process->kill();
        });
        limit->start(timeLimit);
    }
    process->start(program, arguments, QIODevice::ReadOnly);
}

} // namespace exec
