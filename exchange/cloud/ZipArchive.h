#pragma once
// The zip of the cloud upload, on libzip: one file, stored without its folder,
// with traditional PKWARE encryption under the password, which is what the
// service side opens.

#include <QString>

// 0: the archive was written. -3: the library offers no traditional encryption.
// -4: the archive or the file could not be opened, written or closed. An archive
// of the same name is replaced. writeError, when given, receives the system error of a
// refused write of the archive (ENOSPC for a full disk), or 0 when the failure lies elsewhere.
int ZipArchive(const QString& archive, const QString& file, const QString& password, int* writeError = nullptr);
