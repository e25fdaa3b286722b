// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestProcess.h"

#include <QTest>

// Starts the program, feeds it its input, waits and collects the output. The time limit applies to
// the start and to the run separately.
ProcessResult runProcess(const QString& program, const QStringList& arguments, const ProcessOptions& options)
{
    QProcess process;
    if (options.m_environment)
        process.setProcessEnvironment(*options.m_environment);
    if (options.m_forwardErrors)
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    ProcessResult result;
    // A program that did not start gives the default result: not finished, exit code -1.
    if (!process.waitForStarted(options.m_timeoutMs))
        return result;
    process.write(options.m_input);
    // Closing the channel gives the program its end of input; one that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    result.finished = options.m_handleEvents ? QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                                               options.m_timeoutMs)
                                             : process.waitForFinished(options.m_timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waits for the killed process to go, so that what it wrote before is still collected
        // below.
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        // A crash skips this: `finished` is true but exitCode stays -1, so ok() is false.
        result.exitCode = process.exitCode();
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ProcessResult runProcess(const QString& program, const QStringList& arguments)
{
    return runProcess(program, arguments, ProcessOptions());
}

QString outputOf(const QString& program, const QStringList& arguments)
{
    const ProcessResult result = runProcess(program, arguments, ProcessOptions().timeout(30000).forwardingErrors());
    return result.ok() ? result.output() : QString();
}

// Blocks until the process has ended or both waits, ten and five seconds, are over; a process that
// is not running is left alone.
void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
