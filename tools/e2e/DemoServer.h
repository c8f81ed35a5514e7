#pragma once
// The client-server mode of the demo: a Firebird server of the demo's own on a free loopback
// port, serving a copy of the demo's system (the demo operator, the two data sets) that the
// settings ini's SERVER section names, as an office's server does.
// Carries: StartDemoServer, StopDemoServer.

#include <QString>

// Builds the server's system, starts the server (state below the work folder, the Firebird
// root and lock folder of this process from FIREBIRD and FIREBIRD_LOCK) and writes the SERVER
// section of the data root's settings ini. The system lies in the folder where the server's
// file routines may act (the root's "fileops" folder), because the data places' folders are
// made there through the server: "fileops/<last name of the work folder>-<hash of its path>",
// holding a file (".demo-work-folder") that names the work folder. The folder an earlier run of the same work folder
// left is removed first; one that does not name this work folder is never removed (it throws).
// Throws std::runtime_error when a step fails.
void StartDemoServer(const QString& workFolder, const QString& appDataRoot);
// Ends the server that StartDemoServer started below the work folder (scripts/fbserver stop:
// by its recorded pid, only while that process is still the server it started); nothing
// when none runs.
void StopDemoServer(const QString& workFolder);
