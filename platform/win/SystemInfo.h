#pragma once
// Host facts the suite reads from Windows: special folders, computer and user names.

#include <QString>

namespace SystemInfo {
QString CommonAppDataFolder(); // $QX_COMMON_APPDATA, else $XDG_DATA_HOME, else ~/.local/share
QString DocumentsFolder();
QString TempFolder();          // $TMPDIR else /tmp
QString RuntimeFolder();       // $XDG_RUNTIME_DIR else the temp folder
QString ProgramFolder();       // folder of the executable
QString ComputerName();        // gethostname
QString UserName();            // login name
QString SystemVersion();       // kernel name and release
} // namespace SystemInfo
