// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

class QProcess;

#include <functional>

// The X session of an Xvfb test program: an X server of its own (Xvfb, on a display it picks), a window manager and
// a system tray (openbox and trayer), all stopped by their PIDs when the test ends. The test's Qt runs on it (xcb);
// without a session it runs offscreen and the test skips.
class XSession
{
public:
    // Whether the session starts with its tray, or leaves it to the test (startTray()), as a desktop without one.
    enum class Tray {
        Started,
        Absent,
    };

    // The test's main(): starts the session with one screen of `geometry` ("1024x640x24"), runs the QtTest object
    // `Test` in a QApplication, and ends the session. `tools` are the programs the test runs itself; `prepare` runs
    // first, before any thread starts, and its failure (false, with the reason) leaves the test without a session.
    template <typename Test>
    static int exec(int argc, char** argv, const QString& geometry, const QStringList& tools,
                    const std::function<bool(QString*)>& prepare = {}, Tray tray = Tray::Started)
    {
        return run(argc, argv, geometry, tools, prepare, tray, [&] {
            Test test;
            return QTest::qExec(&test, argc, argv);
        });
    }

    // Starts a tray (trayer) on the session's display and waits until it takes status icons; false with the reason
    // otherwise. The test stops `tray` itself.
    static bool startTray(QProcess& tray, QString* why);

    // Asks the window manager to close the X window `id`, as its title bar's close button does (_NET_CLOSE_WINDOW,
    // sent with wmctrl): unlike a key press it needs no focus, so none is lost while an activation is under way.
    // The test's events are handled meanwhile. Tests that use it name "wmctrl" among their tools.
    static bool closeWindow(quintptr id);

    // Why the session cannot run here, for the test to skip: a program is missing, or the X server or `prepare`
    // failed. Empty where it runs.
    static QString unavailable();
    // Why the window manager or the tray did not come up in a session that could run, for the test to fail.
    static QString failed();

private:
    static int run(int argc, char** argv, const QString& geometry, const QStringList& tools,
                   const std::function<bool(QString*)>& prepare, Tray tray, const std::function<int()>& test);
};
