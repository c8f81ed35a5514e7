#pragma once
// Single files: existence, copy, append, and the marker search and cut in large files.
// Carries: fnFileExistsEx, fnCopyFile, fnAppendTextToFile, fnFindMarkerInFile, fnCutFileAtMarker.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The size of the first file matching a path or pattern; 0 when none.
int64_t fnFileExistsEx(const QString& pattern);
// Copies one file over the target through a temporary file beside it; a new target is
// owner-only (0600) whatever the umask, and a target that is a link is refused.
bool fnCopyFile(const QString& source, const QString& target);
// Appends the text (Shift_JIS) to an existing file.
bool fnAppendTextToFile(const QString& fileName, const QString& text);
// Offset of the first occurrence of marker, with up to 512 bytes from there in tail;
// -1 when there is none (0, a marker at the very start, also counts as not found).
int64_t fnFindMarkerInFile(const QString& fileName, const QByteArray& marker, QByteArray& tail);
// fnFindMarkerInFile; with cut and a marker above offset 0, the file keeps only the bytes
// before the marker (written to a temporary file and renamed over it). The offset found.
int64_t fnCutFileAtMarker(const QString& fileName, const QByteArray& marker, QByteArray& tail, bool cut);
