// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// The X session of an Xvfb test program: an X server of its own (Xvfb, on a display it picks), a window manager and
// a system tray (openbox and trayer), all stopped by their PIDs when the test ends. The test's Qt runs on it (xcb);
// without a session it runs offscreen and the test skips.
class XSession
{
public:
    // The test's main(): starts the session with one screen of `geometry` ("1024x640x24"), runs the QtTest object
    // `Test` in a QApplication, and ends the session. `tools` are the programs the test runs itself; `prepare` runs
    // first, before any thread starts, and its failure (false, with the reason) leaves the test without a session.
    template <typename Test>
    static int exec(int argc, char* argv[], const QString& geometry, const QStringList& tools,
                    const std::function<bool(QString*)>& prepare = {})
    {
        return run(argc, argv, geometry, tools, prepare, [&] {
            Test test;
            return QTest::qExec(&test, argc, argv);
        });
    }

    // Why the session cannot run here, for the test to skip: a program is missing, or the X server or `prepare`
    // failed. Empty where it runs.
    static QString unavailable();
    // Why the window manager or the tray did not come up in a session that could run, for the test to fail.
    static QString failed();

private:
    static int run(int argc, char* argv[], const QString& geometry, const QStringList& tools,
                   const std::function<bool(QString*)>& prepare, const std::function<int()>& test);
};
