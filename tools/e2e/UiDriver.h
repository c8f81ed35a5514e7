#pragma once
// Plays an operator against the program's windows: a list of steps, each waiting for
// a window or control to appear and then acting on it (typing, clicking, pressing a
// key), polled from the event loop so that modal dialogs can be driven too.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QPoint;
class QWidget;

class UiDriver : public QObject
{
    Q_OBJECT
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    // pollMs: how often the waiting step's condition is looked at; a timed run polls
    // finely so that the driver adds next to nothing to what it measures.
    explicit UiDriver(QObject* parent = nullptr, int pollMs = 50);

    // Waits until the condition holds (at most timeoutMs), then acts.
    void Step(const QString& name, Condition when, Action act, int timeoutMs = 20000);
    void Start();
    bool Finished() const { return m_next >= m_steps.size(); }
    // The step that timed out, empty when none did.
    const QString& Failure() const { return m_failure; }

    // when, or else false; while when does not hold and idle does, again is done once afterMs
    // have passed since the first look or the last again, at most times times. again is
    // posted, never done inside the poll: a window it opens runs a loop of its own, and done
    // from the poll it would hold the driver until an operator closed that window.
    static Condition OrAgain(Condition when, Condition idle, Action again, int afterMs, int times);

    // The visible top-level window whose objectName is name (null when none).
    static QWidget* Window(const QString& objectName);
    static QWidget* Child(const QString& windowName, const QString& childName);
    static void Type(QWidget* edit, const QString& text);
    static void Click(QWidget* button);
    static void Key(QWidget* target, int key);
    // As an operator does it: the edit focused and each character a key press and release;
    // the button pressed with the mouse.
    static void TypeKeys(QWidget* edit, const QString& text);
    static void ClickMouse(QWidget* button);
    static void ClickAt(QWidget* widget, const QPoint& point);
    // Saves a picture of the window when a folder is given.
    static void Shot(QWidget* window, const QString& folder, const QString& name);

private:
    void poll();

    struct Entry { QString name; Condition when; Action act; int timeoutMs; };
    std::vector<Entry> m_steps;
    size_t m_next = 0;
    qint64 m_stepStarted = 0;
    QString m_failure;
    QTimer m_timer;
};
