#pragma once
// An X server of a test's own: Xvfb on a display number it chooses itself (-displayfd), no
// TCP, stopped by its own pid when the object goes. For the tests that need real X input
// or a display that can go away under a program.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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
    // Ends the server now (the display goes away under its programs); true when it ended.
    bool Stop();

private:
    QProcess m_server;
    QString m_display;
};
