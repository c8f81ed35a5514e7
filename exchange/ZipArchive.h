#pragma once
// The zip of the cloud upload, on libzip: one file, stored without its folder,
// AES-256 encrypted with the password.

#include <QString>

// 0: the archive was written. -3: the library offers no AES encryption. -4: the
// archive or the file could not be opened, written or closed. An archive of the
// same name is replaced.
int ZipArchive(const QString& archive, const QString& file, const QString& password);
