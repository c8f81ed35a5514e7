#include "core/FolderUtils.h"

#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "platform/win/SystemInfo.h"

QString ToHostPath(const QString& path)
{
    QString p = path;
    return p.replace(u'\\', u'/');
}

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    return fnExcludeBackslash(folder) + u'/' + (name.startsWith(u'/') ? name.mid(1) : name);
}

QString fnExcludeBackslash(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString fnIncludeBackslash(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

bool fnForceDirectories(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return true;
    if (QDir::cleanPath(path) == QLatin1String("/"))
        return false;
    return QDir().mkpath(path);
}

QString fnGetSystemFolder()
{
    return {};
}

QString fnGetSystemDir()
{
    return fnGetSystemFolder();
}

QString fnGetUniversalName(const QString& path)
{
    return path;
}

QString fnGetShortPathName(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        throw std::runtime_error("ファイルが見つかりません。");
    return path;
}

namespace {

QString orProgramFolder(const QString& folder)
{
    return fnExcludeBackslash(folder.isEmpty() ? SystemInfo::ProgramFolder() : folder);
}

} // namespace

QString fnGetMyDocumentsFolder()
{
    return orProgramFolder(SystemInfo::DocumentsFolder());
}

QString fnGetAppDataFolder(bool /*common*/)
{
    return orProgramFolder(SystemInfo::CommonAppDataFolder());
}

QString fnGetSpecialFolder(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("desktop"))
        return orProgramFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (n == QLatin1String("mydocument"))
        return fnGetMyDocumentsFolder();
    return orProgramFolder({});
}

namespace {

// A run's mark inside its private temporary folder: a file locked for the life of the
// process. It takes its name only once it is locked, so a mark that can be locked is
// the mark of a run that is gone (killed, crashed) and left its folder behind.
constexpr char kRunMark[] = "/.run";

// Marks the folder as belonging to this live run; the descriptor stays open (and the
// lock held) until the process ends. -1 when the mark could not be made.
int markLiveRun(const QString& folder)
{
    const QByteArray mark = QFile::encodeName(folder) + kRunMark;
    const QByteArray pending = mark + "-new";
    const int fd = ::open(pending.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(pending.constData(), mark.constData()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The private temporary folder of this process: made on first use, removed with its
// contents at the end by the process that made it (not by a forked child).
class PrivateTempFolder
{
public:
    ~PrivateTempFolder()
    {
        if (!m_path.isEmpty() && ::getpid() == m_owner)
            QDir(m_path).removeRecursively();
        if (m_mark >= 0)
            ::close(m_mark);
    }
    const QString& Path()
    {
        if (m_path.isEmpty()) {
            m_path = make();
            m_owner = ::getpid();
            if (!m_path.isEmpty())
                m_mark = markLiveRun(m_path);
        }
        return m_path;
    }

private:
    static QString make()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (cache.isEmpty())
            cache = QDir::homePath() + QStringLiteral("/.cache");
        const QString bases[] = {QFileInfo(runtime).isDir() ? runtime : QString(), cache};
        for (const QString& base : bases) {
            if (base.isEmpty() || !QDir().mkpath(base))
                continue;
            RemoveStaleTempFolders(base);
            QByteArray name = QFile::encodeName(fnExcludeBackslash(base) + QStringLiteral("/qx-XXXXXX"));
            if (::mkdtemp(name.data()))
                return QFile::decodeName(name);
        }
        return {};
    }

    QString m_path;
    pid_t m_owner = 0;
    int m_mark = -1;
};

} // namespace

void RemoveStaleTempFolders(const QString& base)
{
    const QFileInfoList folders = QDir(base).entryInfoList({QStringLiteral("qx-??????")},
                                                           QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink() || folder.ownerId() != ::getuid())
            continue;
        const QByteArray mark = QFile::encodeName(folder.filePath()) + kRunMark;
        const int fd = ::open(mark.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue; // no mark: not a folder this program can judge
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) // nobody holds it: its run is gone
            QDir(folder.filePath()).removeRecursively();
        ::close(fd);
    }
}

QString fnGetEnvironment(const QString& def)
{
    static PrivateTempFolder folder;
    const QString& path = folder.Path();
    return path.isEmpty() ? def : path;
}

QStringList fnGetSubFolderList(const QString& folder, bool namesOnly)
{
    QStringList list;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return list;
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : entries)
        list << (namesOnly ? fi.fileName() : JoinPath(fnExcludeBackslash(folder), fi.fileName()));
    return list;
}

bool fnCheckSaveFolder(QString& folder)
{
    folder = fnIncludeBackslash(folder);
    return true;
}

bool fnCheckSavePath(QString& filePath)
{
    const QFileInfo fi(filePath);
    QString folder = fi.path();
    if (!fnCheckSaveFolder(folder))
        return false;
    filePath = folder + fi.fileName();
    return true;
}

bool fnCheckSaveFilePath(const SaveDialogFn& saveDialog, QString& file)
{
    QString chosen = file;
    if (!saveDialog || !saveDialog(chosen))
        return false;
    file = chosen;
    return true;
}

namespace {

std::vector<QString>& extraRoots()
{
    static std::vector<QString> roots;
    return roots;
}

// The canonical form of a path that may not exist yet: its deepest existing ancestor
// resolved (links included), the rest appended.
QString canonical(const QString& path)
{
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const qsizetype cut = probe.lastIndexOf(u'/');
        rest = probe.mid(cut) + rest;
        probe = cut <= 0 ? QString() : probe.left(cut);
    }
    const QString base = probe.isEmpty() ? QString() : QFileInfo(probe).canonicalFilePath();
    return QDir::cleanPath(base + rest);
}

bool isStrictlyInside(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    const QString r = canonical(root);
    if (r == QLatin1String("/"))
        return false;
    return path.startsWith(fnIncludeBackslash(r));
}

bool hasWildcard(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.contains(u'*') || name.contains(u'?');
}

// The files and folders a path stands for: itself when it exists, the matches of a
// pattern in its last component otherwise.
QStringList expand(const QString& path)
{
    if (!hasWildcard(path))
        return QFileInfo::exists(path) ? QStringList{path} : QStringList{};
    const QFileInfo fi(path);
    const QDir dir = fi.absoluteDir();
    QStringList out;
    for (const QString& n : dir.entryList({fi.fileName()}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out << dir.filePath(n);
    return out;
}

bool removeOne(const QString& path, bool toRecycleBin)
{
    if (toRecycleBin)
        return QFile::moveToTrash(path);
    const QFileInfo fi(path);
    if (fi.isDir() && !fi.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool copyFileOver(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

bool copyTree(const QString& source, const QString& target)
{
    const QFileInfo fi(source);
    if (!fi.isDir())
        return copyFileOver(source, target);
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    const QDir dir(source);
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        ok = copyTree(dir.filePath(n), QDir(target).filePath(n)) && ok;
    return ok;
}

} // namespace

void AddSafeDirectoryRoot(const QString& root)
{
    if (!root.isEmpty())
        extraRoots().push_back(root);
}

bool fnIsSafeDirectory(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString p = canonical(hasWildcard(path) ? QFileInfo(path).absolutePath() : path);
    if (p == QLatin1String("/") || p == canonical(QDir::homePath()))
        return false;
    if (isStrictlyInside(p, SystemDef().DATAROOT))
        return true;
    for (const QString& root : extraRoots())
        if (isStrictlyInside(p, root))
            return true;
    return false;
}

bool fnRemoveDirectory(const QString& path, bool toRecycleBin, bool showErrors)
{
    if (!fnIsSafeDirectory(path)) {
        ShowMessageBox(QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ").arg(path),
                       TMsgDlgType::mtError);
        return false;
    }
    bool ok = true;
    for (const QString& p : expand(path))
        ok = removeOne(p, toRecycleBin) && ok;
    if (!ok && showErrors)
        ShowMessageBox(QStringLiteral("%1 を削除できませんでした。").arg(path), TMsgDlgType::mtError);
    return ok;
}

bool fnCopyDirectory(const QString& source, const QString& target)
{
    if (!fnIsSafeDirectory(source) || !fnIsSafeDirectory(target)) {
        ShowMessageBox(QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。").arg(source, target),
                       TMsgDlgType::mtError);
        return false;
    }
    const QStringList items = expand(source);
    if (items.isEmpty())
        return false;
    // A folder copied into itself would never end.
    for (const QString& item : items)
        if (canonical(target) == canonical(item) || canonical(target).startsWith(fnIncludeBackslash(canonical(item))))
            return false;
    if (!hasWildcard(source) && QFileInfo(source).isDir() && !QFileInfo::exists(target))
        return copyTree(source, target);
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    for (const QString& item : items)
        ok = copyTree(item, QDir(target).filePath(QFileInfo(item).fileName())) && ok;
    return ok;
}
