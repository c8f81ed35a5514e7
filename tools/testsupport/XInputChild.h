#pragma once
// Real input for widget tests: one test of the same test program runs as a child process
// on a TestXServer (the xcb platform), and xdotool types and clicks into it through the X
// server as an operator would. The child test does its work only when QX_CRASH_CHILD is set
// (IsCrashChild), prints a line when it is ready for input, and checks what came itself.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TestXServer;

class XInputChild
{
public:
    // Starts "Suite.Name" of this program with the server's display and the extra variables.
    XInputChild(const TestXServer& server, const QString& childTest, const QProcessEnvironment& extra = {});
    ~XInputChild(); // a child still running is killed (its own pid)
    XInputChild(const XInputChild&) = delete;
    XInputChild& operator=(const XInputChild&) = delete;

    // Waits for the child's line that starts with prefix and answers the rest of it, or a null
    // text when the child ended or a minute passed first.
    QString WaitFor(const QByteArray& prefix);
    // Runs xdotool with the arguments on the child's display; true when it succeeded.
    bool Xdotool(const QStringList& args);
    // Waits for the child to end; true when it ended by itself with exit code 0.
    bool Finish();
    // Everything the child wrote so far (its output and errors).
    QByteArray Output();

    // Empty when xdotool is not installed.
    static QString XdotoolPath();

private:
    QProcess m_child;
    QProcessEnvironment m_env;
    QByteArray m_output;
    qsizetype m_read = 0; // how far WaitFor has looked
};
