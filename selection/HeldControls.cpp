#include "selection/HeldControls.h"

HeldControls::HeldControls(QWidget* window, std::initializer_list<QWidget*> controls, QWidget* fallback)
    : m_focus(window->focusWidget()), m_fallback(fallback)
{
    // Taken before disabling: a disabled control hands its focus on to the next one, which
    // may be Cancel, and a Return meant for OK would then cancel. The window itself keeps it
    // meanwhile, where a key does nothing but Esc's.
    window->setFocus(Qt::OtherFocusReason);
    for (QWidget* control : controls) {
        m_controls.append({control, control->isEnabled()});
        control->setEnabled(false);
    }
}

HeldControls::~HeldControls()
{
    for (const auto& [control, enabled] : m_controls)
        if (control)
            control->setEnabled(enabled);
    QWidget* focus = m_focus && m_focus->isEnabled() && m_focus->isVisible() ? m_focus.data() : m_fallback.data();
    if (focus)
        focus->setFocus();
}
