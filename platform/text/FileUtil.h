#pragma once
// Writing a file whole: into a temporary file in the target folder, flushed, then
// renamed over the target, so a reader never sees half a file.

#include <QByteArray>
#include <QString>

// Throws std::runtime_error with a readable text when the file cannot be written.
void WriteFileAtomically(const QString& path, const QByteArray& bytes, int createMode = 0644);
