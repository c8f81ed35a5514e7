#pragma once
// The suite's settings ini (INIFILE): the connection mode to start the log-on with and
// one section of connection settings per mode (LOCAL, SERVER, SBC).
// Carries: WriteIniFile, WriteConnectMode, ReadConnectMode, ReadConnectSettings,
// fnGetConnectSettings.
//
// The file holds the database password: it is created with mode 0600 and the password is
// kept as typed. Errors of the file raise std::runtime_error; nothing is half written
// (each change goes through a temporary file).

#include <QString>

// The section of a connection mode: 1 SERVER, 2 SBC, any other LOCAL.
QString ConnectSectionName(int mode);
// Writes the settings from TSystemDef. Fresh: APPLICATION, LOCAL and SERVER anew
// (old DATABASE and MAINFORM erased); otherwise only the section of ConnectMode.
bool WriteIniFile(bool fresh);
// APPLICATION/CONNECT; only modes 0-2 and only in run mode 0.
void WriteConnectMode(int mode);
// APPLICATION/CONNECT in run mode 0 (0 when it is no integer); else 0.
int ReadConnectMode();
// Loads the section of the mode into TSystemDef; 1. 0, and TSystemDef untouched, when the
// file is missing or cannot be read.
int ReadConnectSettings(int mode);
// The connection settings of the run mode: in run modes 0 and 2 ReadConnectSettings; in run
// mode 1 the local folder VIEWDIR/data and in run mode 3 DATAROOT/CashBookDirName with the
// suite's database account (1); any other run mode loads nothing (0). The folder is kept
// as written because host paths are case-sensitive.
int fnGetConnectSettings(int mode);
