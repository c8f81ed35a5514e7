#pragma once
// The zip of the cloud upload, on libzip: one file, stored without its folder,
// with traditional PKWARE encryption under the password, which is what the
// service side opens.

#include <QString>

// 0: the archive was written. -3: the library offers no traditional encryption.
// -4: the archive or the file could not be opened, written or closed. An archive
// of the same name is replaced.
int ZipArchive(const QString& archive, const QString& file, const QString& password);
