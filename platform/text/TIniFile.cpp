#include "platform/text/TIniFile.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "platform/text/Cp932.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"

// One line of the file. `raw` holds its bytes with the line end, so a line that
// is not changed is written back exactly as it was read.
struct IniLine
{
    QByteArray raw;
    bool entry = false; // a "key=value" line
    QString key;
    QString value;
};

struct IniSection
{
    QString name;
    std::vector<IniLine> lines; // lines[0] is the "[name]" line
};

struct TIniFile::Document
{
    std::vector<IniLine> preamble; // lines before the first section (not readable, kept)
    std::vector<IniSection> sections;
    QByteArray eol = "\r\n";

    const IniSection* find(const QString& name) const
    {
        for (const auto& s : sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }
    IniSection* find(const QString& name)
    {
        return const_cast<IniSection*>(std::as_const(*this).find(name));
    }
};

namespace {

using Document = TIniFile::Document;

// The Windows profile routines strip spaces and tabs only (not full-width blanks).
QString stripBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

IniLine parseLine(const QByteArray& raw, std::optional<QString>& sectionName)
{
    IniLine line{raw, false, {}, {}};
    QByteArray bytes = raw;
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    const QString text = stripBlanks(Cp932::ToUnicode(bytes));
    sectionName.reset();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        sectionName = stripBlanks(text.mid(1, close < 0 ? -1 : close - 1));
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq > 0 && !text.startsWith(u';')) {
        line.key = stripBlanks(text.left(eq));
        line.value = stripBlanks(text.mid(eq + 1));
        line.entry = !line.key.isEmpty();
    }
    return line;
}

Document parse(const QByteArray& bytes)
{
    Document doc;
    const qsizetype firstLf = bytes.indexOf('\n');
    if (firstLf >= 0 && (firstLf == 0 || bytes.at(firstLf - 1) != '\r'))
        doc.eol = "\n";
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        std::optional<QString> sectionName;
        IniLine line = parseLine(bytes.mid(pos, end - pos), sectionName);
        if (sectionName)
            doc.sections.push_back({*sectionName, {std::move(line)}});
        else if (doc.sections.empty())
            doc.preamble.push_back(std::move(line));
        else
            doc.sections.back().lines.push_back(std::move(line));
        pos = end;
    }
    return doc;
}

QByteArray serialize(const Document& doc)
{
    QByteArray out;
    for (const auto& l : doc.preamble)
        out += l.raw;
    for (const auto& s : doc.sections)
        for (const auto& l : s.lines)
            out += l.raw;
    return out;
}

// What tells one state of a file from another without reading it.
struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};

    explicit FileStamp(const struct stat& st)
        : dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtime(st.st_mtim), ctime(st.st_ctim)
    {
    }
    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// A file's times come from a clock that ticks in steps (a few ms here, a second on some
// network file systems): two changes within one step leave the same times. A file changed
// within this much of now is read afresh each time.
constexpr qint64 kTimeStepNs = 2'000'000'000;

bool settled(const timespec& changed)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = qint64(now.tv_sec - changed.tv_sec) * 1'000'000'000 + (now.tv_nsec - changed.tv_nsec);
    return age > kTimeStepNs;
}

std::atomic<quint64> g_filesRead {0};
std::atomic<quint64> g_filesWritten {0};

// The files this process has read or written, parsed, with the state each was in when read
// or left by the write. An entry serves a reader only while the file is still in that state.
class ReadCache
{
public:
    std::shared_ptr<const Document> find(const QString& path, const FileStamp& now)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.find(path);
        return it != m_entries.end() && it->second.stamp == now ? it->second.doc : nullptr;
    }
    void keep(const QString& path, const FileStamp& stamp, std::shared_ptr<const Document> doc)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.insert_or_assign(path, Entry{stamp, std::move(doc)});
    }
    void drop(const QString& path)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.erase(path);
    }

private:
    struct Entry
    {
        FileStamp stamp;
        std::shared_ptr<const Document> doc;
    };
    QMutex m_mutex;
    std::map<QString, Entry> m_entries;
};

ReadCache& readCache()
{
    static ReadCache cache;
    return cache;
}

// The file as it is now; a missing file is an empty document. nullptr when the file
// exists but cannot be read (a writer must then leave it alone), with the reason in
// readError.
std::shared_ptr<const Document> load(const QString& path, int* readError = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 && errno == ENOENT)
        return std::make_shared<const Document>();
    if (S_ISREG(st.st_mode))
        if (std::shared_ptr<const Document> kept = readCache().find(path, FileStamp(st)))
            return kept;
    QFile f(path);
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            return std::make_shared<const Document>();
        if (readError)
            *readError = QFileInfo(path).isDir() ? EISDIR : errno ? errno : EIO;
        return nullptr;
    }
    struct stat before {};
    const bool stamped = ::fstat(f.handle(), &before) == 0 && S_ISREG(before.st_mode);
    auto doc = std::make_shared<const Document>(parse(f.readAll()));
    ++g_filesRead;
    // Kept only when no one changed the file while it was read, and when its last change
    // is old enough that a change after this read must show in its times.
    struct stat after {};
    if (stamped && ::fstat(f.handle(), &after) == 0 && FileStamp(before) == FileStamp(after)
        && settled(after.st_ctim))
        readCache().keep(path, FileStamp(after), doc);
    return doc;
}

// The "key=value" lines of a section, in file order.
std::vector<IniLine> entriesOf(const Document& doc, const QString& section)
{
    std::vector<IniLine> entries;
    if (const IniSection* s = doc.find(section))
        for (const auto& l : s->lines)
            if (l.entry)
                entries.push_back(l);
    return entries;
}

const IniLine* findEntry(const IniSection& s, const QString& key)
{
    for (const auto& l : s.lines)
        if (l.entry && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

// The last line of the document gets its line end before a line is added after it.
void terminate(QByteArray& raw, const QByteArray& eol)
{
    if (!raw.isEmpty() && !raw.endsWith('\n'))
        raw += eol;
}

IniLine makeEntry(const QString& key, const QString& value, const QByteArray& eol)
{
    return {Cp932::FromUnicode(key) + '=' + Cp932::FromUnicode(value) + eol, true, key, value};
}

bool breaksLines(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

} // namespace

TIniFile::TIniFile(const QString& path, Saving saving) : m_path(path), m_batched(saving == Saving::Batched)
{
    if (!m_batched)
        return;
    if (std::shared_ptr<const Document> doc = load(m_path, &m_readError))
        m_copy = std::make_shared<Document>(*doc);
}

quint64 TIniFile::FilesRead()
{
    return g_filesRead;
}

quint64 TIniFile::FilesWritten()
{
    return g_filesWritten;
}

std::shared_ptr<const Document> TIniFile::current() const
{
    if (m_batched)
        return m_copy ? m_copy : std::make_shared<const Document>();
    const std::shared_ptr<const Document> doc = load(m_path);
    return doc ? doc : std::make_shared<const Document>();
}

bool TIniFile::Exists() const
{
    return QFileInfo::exists(m_path);
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const std::shared_ptr<const Document> doc = current();
    const IniSection* s = doc->find(section);
    const IniLine* l = s ? findEntry(*s, key) : nullptr;
    return l ? l->value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    bool ok = false;
    const int v = ReadString(section, key, QString()).toInt(&ok);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return current()->find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    const std::shared_ptr<const Document> doc = current();
    const IniSection* s = doc->find(section);
    return s && findEntry(*s, key);
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    for (const IniLine& l : entriesOf(*current(), section))
        keys << l.key;
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    for (const IniLine& l : entriesOf(*current(), section))
        lines << l.key + u'=' + l.value;
    return lines;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    const std::shared_ptr<const Document> doc = current();
    for (const auto& s : doc->sections)
        names << s.name;
    return names;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (section.isEmpty() || key.isEmpty() || breaksLines(section) || breaksLines(key) || breaksLines(value)
        || section.contains(u']') || key.contains(u'='))
        return false;
    return change([&](Document& doc) {
        IniSection* s = doc.find(section);
        if (!s) {
            if (!doc.sections.empty())
                terminate(doc.sections.back().lines.back().raw, doc.eol);
            else if (!doc.preamble.empty())
                terminate(doc.preamble.back().raw, doc.eol);
            IniLine header{'[' + Cp932::FromUnicode(section) + ']' + doc.eol, false, {}, {}};
            doc.sections.push_back({section, {header, makeEntry(key, value, doc.eol)}});
            return true;
        }
        for (auto& l : s->lines)
            if (l.entry && l.key.compare(key, Qt::CaseInsensitive) == 0) {
                if (l.value == value)
                    return false; // the file already says so
                l = makeEntry(l.key, value, doc.eol);
                return true;
            }
        // A new key goes after the section's last non-blank line, so the blank
        // line that parts it from the next section stays where it is.
        size_t at = s->lines.size();
        while (at > 1 && s->lines[at - 1].raw.trimmed().isEmpty())
            --at;
        terminate(s->lines[at - 1].raw, doc.eol);
        s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), makeEntry(key, value, doc.eol));
        return true;
    });
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::EraseSection(const QString& section)
{
    return change([&](Document& doc) {
        for (auto it = doc.sections.begin(); it != doc.sections.end(); ++it)
            if (it->name.compare(section, Qt::CaseInsensitive) == 0) {
                doc.sections.erase(it);
                return true;
            }
        return false;
    });
}

bool TIniFile::DeleteKey(const QString& section, const QString& key)
{
    return change([&](Document& doc) {
        IniSection* s = doc.find(section);
        if (!s)
            return false;
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
            if (it->entry && it->key.compare(key, Qt::CaseInsensitive) == 0) {
                s->lines.erase(it);
                return true;
            }
        return false;
    });
}

bool TIniFile::change(const std::function<bool(Document&)>& edit)
{
    if (m_batched) {
        if (!m_copy) {
            m_writeError = m_readError;
            return false;
        }
        m_changed = edit(*m_copy) || m_changed;
        return true;
    }
    const std::shared_ptr<const Document> read = load(m_path);
    if (!read)
        return false;
    Document doc = *read;
    if (!edit(doc))
        return true; // nothing to change, as the Windows routines report it
    return save(doc);
}

bool TIniFile::save(const Document& doc)
{
    readCache().drop(m_path);
    try {
        const QByteArray bytes = serialize(doc);
        AtomicFile file(m_path, m_createMode);
        file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
        file.Commit();
        ++g_filesWritten;
        // The file this process has just written is known whatever its age: kept for the
        // readers after it until its state (identity, size, times) is no longer the one
        // the write left.
        if (file.Committed().st_ino != 0)
            readCache().keep(m_path, FileStamp(file.Committed()), std::make_shared<const Document>(parse(bytes)));
        return true;
    } catch (const EFileWrite& e) {
        m_writeError = e.Errno();
        return false;
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool TIniFile::UpdateFile()
{
    if (!m_batched)
        return true;
    if (!m_copy) {
        m_writeError = m_readError;
        return false;
    }
    if (!m_changed)
        return true;
    if (!save(*m_copy))
        return false;
    m_changed = false;
    return true;
}
