#pragma once
// An X server of a test's own: Xvfb on a display number it chooses itself (-displayfd), no
// TCP, stopped by its own pid when the object goes. For the tests that need real X input
// or a display that can go away under a program.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

class TestXServer
{
public:
    TestXServer();
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    // Empty when Xvfb could not be started or gave no display.
    const QString& Display() const { return m_display; }
    // The environment of a Qt program on this server: DISPLAY and the xcb platform.
    QProcessEnvironment Environment() const;
    // Presses Return (xdotool) on the window that has the focus, every half second while
    // `waiting` answers true, a minute at most: a box that waits for a person takes its
    // default button.
    void PressReturnWhile(const std::function<bool()>& waiting) const;
    // How many windows the process shows on this server (xdotool, by the process id its
    // windows carry); 0 when none, or when the search does not end within 10 s.
    int VisibleWindowsOf(qint64 pid) const;
    // Waits until the process shows a window on this server, at most timeoutMs; true when one
    // is shown.
    bool WaitForWindowOf(qint64 pid, int timeoutMs) const;
    // Ends the server now (the display goes away under its programs); true when it ended.
    bool Stop();

private:
    QProcess m_server;
    QString m_display;
};
