// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM (what a logout sends), SIGINT and SIGHUP, reported from the event loop so that the app can end through its
// normal termination. The handler only writes the signal's number into a pipe of its own; nothing is blocked, since
// a blocked signal would stay blocked in every program the app starts. One at a time per process; the dispositions
// from before come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up; the signals then end the process as before.
    bool isActive() const { return m_notifier != nullptr; }

    // "Terminated", "Interrupt", "Hangup".
    static QString name(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
