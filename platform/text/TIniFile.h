#pragma once
// A Shift_JIS ini file read and written the way the Windows profile routines do:
// section and key names are case-insensitive, a missing key yields the caller's
// default, sections and keys keep their file order. Every change is written
// through a temporary file in the same folder and renamed over the file, so a
// crash never leaves half a file. Values are stored and returned as written.

#include <QString>
#include <QStringList>

#include <vector>

class TIniFile
{
public:
    explicit TIniFile(const QString& path); // reads the file when it exists
    const QString& FileName() const { return m_path; }
    bool Exists() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const;       // key names in order
    QStringList ReadSectionValues(const QString& section) const; // "key=value" in order
    QStringList ReadSections() const;

    // Writers save at once; false (and the file untouched) when saving fails.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // File mode for a file this object creates (e.g. 0600 for one that holds a password).
    void SetCreateMode(int mode) { m_createMode = mode; }

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; std::vector<Entry> entries; };
    const Section* find(const QString& section) const;
    Section* find(const QString& section);
    bool save();

    QString m_path;
    std::vector<Section> m_sections;
    int m_createMode = 0644;
};
