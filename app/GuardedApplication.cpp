/*
 * Delivers each event inside a catch for std::exception; other exception types pass through.
 */
#include "app/GuardedApplication.h"

#include <exception>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("QApplication.notify"));
        // Events delivered while the box is open re-enter notify; the flag keeps boxes from
        // stacking.
        if (!m_showing) {
            m_showing = true;
            ShowMessageBox(ExceptionText(e), TMsgDlgType::mtError);
            m_showing = false;
        }
    }
    // Reached only after a catch: the event counts as unhandled.
    return false;
}
