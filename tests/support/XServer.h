#pragma once

#include <QProcess>
#include <QString>

#include <sys/types.h>

// An X server of the test's own (Xvfb), on a display number it picks itself; stopped by its PID.
class XServer
{
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb with one screen of `geometry` ("1024x640x24") and waits until it names its display; false with
    // the reason in `why` otherwise.
    bool start(const QString& geometry, QString* why);
    void stop();
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

// A window manager and a system tray on the current display (openbox and trayer), stopped by their PIDs.
class TrayDesktop
{
public:
    TrayDesktop() = default;
    ~TrayDesktop() { stop(); }
    TrayDesktop(const TrayDesktop&) = delete;
    TrayDesktop& operator=(const TrayDesktop&) = delete;

    // Starts both and waits until the tray is there for status icons; false with the reason in `why` otherwise.
    bool start(QString* why);
    void stop();

private:
    QProcess m_windowManager;
    QProcess m_tray;
};
