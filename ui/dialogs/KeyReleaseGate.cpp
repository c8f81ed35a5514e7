#include "ui/dialogs/KeyReleaseGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>

#include "ui/dialogs/WaitModality.h"

namespace {

class KeyReleaseGate : public QObject
{
public:
    explicit KeyReleaseGate(QObject* parent) : QObject(parent)
    {
        // A press seen before the focus went to another window (a box closing, another
        // program taking the keyboard) belongs to no window that could see its release.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { m_pressedIn.clear(); });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = EventWindow(receiver);
        if (event->type() == QEvent::KeyPress) {
            // A held key repeats into whatever window is in front: the window that saw the
            // key go down stays the one its release belongs to.
            if (!key->isAutoRepeat())
                m_pressedIn[key->key()] = window;
            return false;
        }
        // Kept after the release: the release passes from a control up to its window, each
        // step seen here.
        const auto seen = m_pressedIn.find(key->key());
        if (seen != m_pressedIn.end() && seen->second && seen->second == window)
            return false;
        key->accept();
        return true;
    }

private:
    std::map<int, QPointer<QWidget>> m_pressedIn; // by key, the window that saw its last press
};

} // namespace

void KeepReleasesWithTheirPresses()
{
    static QPointer<KeyReleaseGate> gate;
    if (gate)
        return;
    gate = new KeyReleaseGate(qApp);
    qApp->installEventFilter(gate);
}
