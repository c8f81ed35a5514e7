#pragma once
// The work folders of the relay transfers, ComS (send) and ComR (receive), below
// the environment's temporary folder, and the clean-up of their files.
// Carries: TransferWorkFolder, DeleteWorkFiles.

#include <QString>

// The folder's path, made with mode 0700 when missing and set to 0700 when
// present; empty when it cannot be made, or when the name is a link, not a
// folder, or another user's.
QString TransferWorkFolder(const QString& name);

// Deletes the transfer's archive "qxacc.lzh", enciphered file "qxacc.wen" and
// backup from the folder where they exist; every error is ignored.
void DeleteWorkFiles(const QString& folder, const QString& backupFileName);
