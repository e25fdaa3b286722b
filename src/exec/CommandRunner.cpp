#include "exec/CommandRunner.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace exec {

CommandResult ProcessRunner::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // CUPS translates its messages otherwise, and the callers read them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());

    CommandResult result;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        result.error = process.errorString();
        return result;
    }
    process.waitForFinished(-1);
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitStatus = process.exitCode();
    return result;
}

} // namespace exec
