// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

struct ProcessResult
{
    bool finished = false;
    // -1 when the program did not start, crashed or did not finish.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool ok() const { return finished && exitCode == 0; }
    QString output() const { return QString::fromUtf8(out); }
    QString errors() const { return QString::fromUtf8(err); }
};

class ProcessOptions;

// Runs a program with an argument list to its end, or until the time is up.
ProcessResult runProcess(const QString& program, const QStringList& arguments, const ProcessOptions& options);
ProcessResult runProcess(const QString& program, const QStringList& arguments);

// How runProcess() runs a program; the setters chain, as in ProcessOptions().timeout(10000).handlingEvents().
class ProcessOptions
{
public:
    // The variables the program gets; the test's own unless set.
    ProcessOptions& environment(const QProcessEnvironment& environment)
    {
        m_environment = environment;
        return *this;
    }
    // What the program reads on its standard input, which is closed after it.
    ProcessOptions& input(const QByteArray& input)
    {
        m_input = input;
        return *this;
    }
    // Past this the program is killed and counts as not finished; a minute unless set.
    ProcessOptions& timeout(int milliseconds)
    {
        m_timeoutMs = milliseconds;
        return *this;
    }
    // Its standard error goes to the test's own, for whoever reads a failure, instead of into the result.
    ProcessOptions& forwardingErrors()
    {
        m_forwardErrors = true;
        return *this;
    }
    // The test's events are handled while the program runs, for programs whose work reaches the test's own widgets.
    ProcessOptions& handlingEvents()
    {
        m_handleEvents = true;
        return *this;
    }

private:
    friend ProcessResult runProcess(const QString&, const QStringList&, const ProcessOptions&);

    std::optional<QProcessEnvironment> m_environment;
    QByteArray m_input;
    int m_timeoutMs = 60000;
    bool m_forwardErrors = false;
    bool m_handleEvents = false;
};

// The standard output of a helper program (an X tool, say) that succeeds within 30 s, its errors passed on to the
// test's own; empty when it fails.
QString outputOf(const QString& program, const QStringList& arguments);

// Ends a program the test started: SIGTERM to its PID, and SIGKILL when it has not ended after ten seconds.
void stopProcess(QProcess& process);
