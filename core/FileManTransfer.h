#pragma once
// Files carried between the database server's disk and this computer through the table
// FILETRANS of the connected file-manager database and its server functions SP_FILETOBLOB
// and SP_BLOBTOFILE. Every transfer uses a key of its own and removes its row again, so two
// runs (one operator on two computers) never see each other's file.
// Carries: NewTransferToken, FetchServerFile, SendFileToServer.
// Database and file errors pass to the caller as exceptions.

#include <QString>

// A token unique to one run, "<operator number>_<16 random hex digits>": the transfer key is
// "QXZ_" + token and the server work file "qxacc." + token.
QString NewTransferToken();
// Copies the server's file into localFile (replacing it in one step; a new file is owner-only,
// a link under the name is refused and left as it is). False when the server gives no bytes
// for it. A failed write of the local file throws EFileWrite (AtomicFile.h) with the system's
// error, the old file as it was and nothing half-written left.
bool FetchServerFile(const QString& token, const QString& serverFile, const QString& localFile);
// Writes localFile onto the server as serverFile. False when the server could not write it.
bool SendFileToServer(const QString& token, const QString& localFile, const QString& serverFile);
