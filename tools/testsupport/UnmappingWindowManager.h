#pragma once
// A window manager that maps nothing: it takes the root window's map requests over and
// answers none of them, so every window a program shows on that display stays unmapped and
// is never painted, as a window on another desktop, iconified, or under a window manager
// that delays mapping would be. Windows go back to mapping themselves when it goes.

#include <QString>

struct xcb_connection_t;

class UnmappingWindowManager
{
public:
    // display: ":<n>", as TestXServer::Display gives it.
    explicit UnmappingWindowManager(const QString& display);
    ~UnmappingWindowManager();
    UnmappingWindowManager(const UnmappingWindowManager&) = delete;
    UnmappingWindowManager& operator=(const UnmappingWindowManager&) = delete;

    // Whether the map requests are taken over (no other window manager holds them).
    bool Holding() const { return m_holding; }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_holding = false;
};
