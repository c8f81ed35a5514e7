#pragma once
// Whole sections and single values of a Shift_JIS ini file.
// Carries: fnReadIniSection, fnWriteIniSection, fnWriteIniValue.

#include <QString>

// The section's name=value lines joined by "\r\n"; empty when the file name or section is.
QString fnReadIniSection(const QString& fileName, const QString& section);
// Erases the section and writes each name=value line of lines; nothing for an empty file
// name or section. False when the file cannot be written.
bool fnWriteIniSection(const QString& fileName, const QString& section, const QString& lines);
// Deletes the key (erase) or writes the value.
bool fnWriteIniValue(const QString& fileName, const QString& section, const QString& key, bool erase,
                     const QString& value);
