#pragma once
// Process-wide procedure variables through which core reaches the main form:
// data verification, the module launcher and the open-window count. The main
// form sets them when it is created and clears them when it is destroyed. Two
// more tell a hosting main window that the company information changed.

#include <QString>
#include <QVariant>

#include <functional>

class FbDatabase;

// Validates a data set: answer 1 when sound, 0 when damaged, -1 when no validation could run
// and the operator was told why (a database shut down): what was to follow must not run.
using TVerifyHook = std::function<void(const QString& server, const QString& dataFolder, int quiet,
                                       QVariant& answer)>;
// Starts a registered module; the module's result or -1.
using TStartModuleHook = std::function<int(const QString& moduleId, int mode, const QString& param)>;
// Number of open processing windows other than the menu.
using TOpenSyoriCountHook = std::function<int(int kind, int value)>;
// Tells a hosting main window that the company information changed: kind 0 the
// company (trade name, branch setting, period text), kind 1 the operator's
// default facility (its name, the branch setting, an empty text).
using TAccInfoShowProc = std::function<void(quint8 kind, const QString& text, int siten, const QString& period)>;
// Asks a hosting main window to refresh its company display: (kind, value).
using TAccInfoRefreshProc = std::function<void(quint8 kind, int value)>;

// Told that the data set's database at `file` has just been opened on `db`: the version-up
// clears there the records of its runs that reached their target. Unset: nothing is done.
using TAccDatOpenedHook = std::function<void(FbDatabase& db, const QString& file)>;

// Whether the main form has read a request to end (a termination signal, the caller's
// close): from then on nothing new is attached, as the close that follows answers within
// seconds. Unset: no end is asked.
using TEndRequestedHook = std::function<bool()>;

extern TVerifyHook VerifyHook;
extern TAccDatOpenedHook AccDatOpenedHook;
extern TStartModuleHook StartModuleHook;
extern TOpenSyoriCountHook OpenSyoriCountHook;
extern TEndRequestedHook EndRequestedHook;
// No window of this program installs these two; callers skip them when unset.
extern TAccInfoShowProc AccInfoShowProc;
extern TAccInfoRefreshProc AccInfoRefreshProc;

// Runs data verification when forced or when the operator group's setting
// "データ破損チェック区" is 1 and a hook is installed; 1 yes (sound), 0 no, and
// TDM::kValidationInUse (-1) when no verification could run (another program has the
// database, it is shut down, or its file could not be read or validated): no verdict either
// way, and nothing is done with the data set.
int fnCallExternalCheck(const QString& server, const QString& dataFolder, int quiet, int force);

// EndRequestedHook's answer; false when unset.
bool EndRequested();

// The two parts after the "DATA" or "CB_DATA" component of a data path.
void fnSplitDataPath(const QString& dataPath, QString& first, QString& second);
