/*
 * Connects to the display, finds the root window of its default screen and asks there for
 * substructure redirection; m_holding records whether the server granted it. The connection stays
 * open for the object's life, since the server drops the redirection when it closes.
 */
#include "tools/testsupport/UnmappingWindowManager.h"

#include <cstdlib>

#include <xcb/xcb.h>

UnmappingWindowManager::UnmappingWindowManager(const QString& display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        xcb_screen_next(&screen);
    if (screen.rem == 0)
        return;
    // One client at a time may redirect: the request fails when a window manager runs.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // The checked form lets xcb_request_check wait for the server's answer, so a refusal is known
    // before the constructor returns.
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(m_connection, screen.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    m_holding = error == nullptr;
    std::free(error);
}

UnmappingWindowManager::~UnmappingWindowManager()
{
    xcb_disconnect(m_connection);
}
