#pragma once
// The host side of the module interface and the three process hooks the main form
// installs: the open-window count, the module launcher and data verification.
// Documented routines: GetOpenSyoriCount, StartModule, VerifyDataCallback.

#include <QString>
#include <QVariant>

// Always 0: this program opens no other processing windows.
int GetOpenSyoriCount(int kind, int value);
// Mode 1 modal, other modes modeless. The module's result, or -1 when nothing ran
// (empty id, a start already under way, no form with the module interface).
int StartModule(const QString& moduleId, int mode, const QString& param);
// Validates the data set's accounting database; answer 1 sound, 0 damaged. A damaged
// data set is marked in the catalogue (DATA_STATUS 1) and in its information file (10).
void VerifyDataCallback(const QString& server, const QString& dataFolder, int quiet, QVariant& answer);

void InstallProcessHooks();
void ClearProcessHooks();
