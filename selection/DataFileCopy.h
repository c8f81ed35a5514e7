#pragma once
// One file copied over another here or on the database server, by the connection mode:
// on this computer through a temporary file beside the target (a failed copy leaves the
// target as it was); on the server by its file operation.

#include <QString>

bool CopyDataFile(const QString& source, const QString& target, int mode);
