#pragma once
// A Shift_JIS ini file read and written the way the Windows profile routines do:
// section and key names are case-insensitive, blanks around keys and values are
// stripped, a missing key yields the caller's default, sections and keys keep
// their file order. Like the Windows routines, every call sees the file as it is now,
// so two objects on one file never overwrite each other's changes; the process keeps
// the file's parsed text and reads it again only when the file is no longer the one
// it read (another inode, size, modification or change time), so a start-up that looks
// up dozens of keys reads each file once. A file changed within the last two seconds
// is read afresh each time: the file system's clock may not tell two changes that close
// apart; a file this process wrote itself is known from the state its write left, so the
// readers after the program's own write do not read it again. Every change is written through a temporary file in the same folder and
// renamed over the file, and only when it changes a value: writing a key its own value
// again writes nothing. Lines a change does not touch (comments, other sections) stay
// byte for byte.
// A batched object (as a memory ini file) reads the file once, at its creation,
// keeps its changes and its reads on that copy, and saves only at UpdateFile: a
// file rewritten key by key is then written, and flushed to disk, once.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TIniFile
{
public:
    enum class Saving { EachChange, Batched };
    explicit TIniFile(const QString& path, Saving saving = Saving::EachChange);
    // A batched object owns its copy of the file: a second object on it is made from the path
    // (and reads the file afresh), never copied, so that neither sees or saves the other's
    // changes.
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    TIniFile(TIniFile&&) = default;
    TIniFile& operator=(TIniFile&&) = default;
    const QString& FileName() const { return m_path; }
    bool Exists() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const; // def when no integer
    bool ReadBool(const QString& section, const QString& key, bool def) const;  // integer, non-zero = true
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const;       // key names in order
    QStringList ReadSectionValues(const QString& section) const; // "key=value" in order
    QStringList ReadSections() const;

    // Writers save at once; false (and the file untouched) when saving fails, when
    // an existing file cannot be read, or when a name or value would break the
    // file's lines (a line break, "=" in a key, "]" in a section name).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value); // "1" / "0"
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // Batched: saves the changes made since the creation or the last UpdateFile (nothing
    // when there are none). False, with WriteError set, when saving fails or when the
    // file existed but could not be read (a batched object then refuses every change).
    // An object that saves each change has nothing to save: true.
    bool UpdateFile();

    // How many times this process has read an ini file from disk, and written one.
    static quint64 FilesRead();
    static quint64 FilesWritten();

    // The system's reason (errno) of the last save of this object that failed, 0 when none did.
    int WriteError() const { return m_writeError; }

    // File mode for a file this object creates (e.g. 0600 for one that holds a password).
    void SetCreateMode(int mode) { m_createMode = mode; }

    struct Document; // the parsed file, private to the implementation

private:
    // Reads the file, lets `edit` change it and saves when edit returns true; a batched
    // object changes its copy and leaves the saving to UpdateFile.
    bool change(const std::function<bool(Document&)>& edit);
    // The file as a reader sees it: the batched copy, or the file as it is now.
    std::shared_ptr<const Document> current() const;
    // Writes the document whole through the checked write; false, WriteError set, on failure.
    bool save(const Document& doc);

    QString m_path;
    int m_createMode = 0644;
    int m_writeError = 0;
    bool m_batched = false;
    std::shared_ptr<Document> m_copy; // batched: the file as read at creation, with the changes
    int m_readError = 0;              // batched: why the file could not be read
    bool m_changed = false;           // batched: a change not yet saved
};
