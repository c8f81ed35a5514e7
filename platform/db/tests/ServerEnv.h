#pragma once
// The loopback server the test run started: QX_FB_HOST, QX_FB_USER and
// QX_FB_PASSWORD lines in the file named by QX_TEST_SERVER_ENV.

#include <QString>

struct ServerEnv
{
    QString host, user, password;
    // False when the variable or the file is missing (the test then skips).
    bool Load();
};
