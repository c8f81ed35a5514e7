#pragma once
// Start-up filling of the environment part of TSystemDef.
// Carries: InitAppEnvironment, PrepareAppEnvironment, fnFrameExtra.

#include <QFont>

#include <functional>

// Window metrics the widget layer measures (core has no style of its own).
struct TSystemMetrics
{
    int menuHeight = 0;
    int captionHeight = 0;
    int frameHeight = 0;
};

// (frameHeight - 4) * 2 when frameHeight > 4, else 0.
int fnFrameExtra(int frameHeight);

// Fills folders, names and the LOCAL connection settings; writes a fresh settings ini
// when it is missing or its LOCAL section is empty. ConnectMode is 0 here, so HOSTNAME
// ends empty and GROUPID 10000. Raises std::runtime_error with the operator's message
// (filled with APPTITLE, which the program sets before its start-up and which is kept) when
// there is no data folder or the settings ini cannot be written.
void InitAppEnvironment(const QFont& mainFont, const TSystemMetrics& metrics = {});

// The start-up's preparation of the environment. Opens the database-server settings
// dialog (runSettingsDialog; false when the operator refused it) while the settings ini is
// missing or has no LOCAL section, and in client-server mode while no server name is set
// (after telling the operator); fills the environment with InitAppEnvironment and applies
// the connection mode. Raises std::runtime_error with the operator's message.
void PrepareAppEnvironment(const QFont& mainFont, const std::function<bool()>& runSettingsDialog);
