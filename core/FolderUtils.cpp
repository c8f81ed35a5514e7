#include "core/FolderUtils.h"

#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"
#include "platform/udr/FolderTree.h"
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

// The private temporary folder of this process: made on first use, removed with its
// contents at the end by the process that made it (not by a forked child). The process
// holds a lock on the folder's ".run" file for its life, so the folders that killed runs
// leave behind (with the work files in them, plain backups included) are told from live
// ones and removed when the next run makes its own.
class PrivateTempFolder
{
public:
    ~PrivateTempFolder()
    {
        if (!m_path.isEmpty() && ::getpid() == m_owner)
            // gate: this run's private work folder
            QDir(m_path).removeRecursively();
        if (m_runLock >= 0)
            ::close(m_runLock);
    }
    const QString& Path()
    {
        if (m_path.isEmpty()) {
            m_path = make();
            m_owner = ::getpid();
        }
        return m_path;
    }

private:
    QString make()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString bases[] = {QFileInfo(runtime).isDir() ? runtime : QString(), UserCacheFolder()};
        for (const QString& base : bases) {
            if (base.isEmpty() || !QDir().mkpath(base))
                continue;
            QByteArray name = QFile::encodeName(fnExcludeBackslash(base) + QStringLiteral("/qx-XXXXXX"));
            if (!::mkdtemp(name.data()))
                continue;
            m_runLock = ::open((name + "/.run").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_runLock >= 0)
                ::flock(m_runLock, LOCK_EX | LOCK_NB); // just made: no one else holds it
            removeDeadRuns(base, QFile::decodeName(name));
            return QFile::decodeName(name);
        }
        return {};
    }

    // The folders of this user's runs that no longer hold their lock.
    static void removeDeadRuns(const QString& base, const QString& own)
    {
        const QDir dir(base);
        for (const QString& entry : dir.entryList({QStringLiteral("qx-??????")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            const QString folder = dir.filePath(entry);
            if (folder == own)
                continue;
            const QByteArray path = QFile::encodeName(folder);
            struct stat st {};
            if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
                continue;
            // A folder without the file is being made just now, or by another kind of run.
            const int fd = ::open((path + "/.run").constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            const bool dead = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (dead)
                // gate: a gone run's private work folder
                QDir(folder).removeRecursively();
        }
    }

    QString m_path;
    pid_t m_owner = 0;
    int m_runLock = -1;
};

} // namespace

QString UserCacheFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    return cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cache;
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
    if (const QString refusal = DataFileOutputRefusal(filePath); !refusal.isEmpty()) {
        ShowWarning(refusal);
        return false;
    }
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

bool isSameOrInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(fnIncludeBackslash(folder));
}

// The system database's folder and the program's folder carry what every data set
// depends on: neither they, nor a folder above them, nor any folder that holds a system
// database may be copied over or removed, whatever root it lies in.
bool holdsOwnFolders(const QString& canonicalPath)
{
    const TSystemDef& sd = SystemDef();
    for (const QString& own : {sd.SYSDIR, sd.PROGDIR})
        if (!own.trimmed().isEmpty() && isSameOrInside(canonical(own), canonicalPath))
            return true;
    return QFileInfo::exists(JoinPath(canonicalPath, SysDbFileName));
}

// Whether the path is a pattern in its last component: a file or folder that is there under the
// name is itself, never a pattern, whatever characters its name holds.
bool hasWildcard(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return (name.contains(u'*') || name.contains(u'?')) && !QFileInfo::exists(path);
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

// One file, link or folder tree, removed from its opened folder: the folder is reached along
// its canonical path without following any link, and nothing below it is reached by path,
// so a folder swapped for a link meanwhile leads nowhere; a link goes itself, never what it
// points to.
bool removeOne(const QString& path, bool toRecycleBin)
{
    if (toRecycleBin)
        return QFile::moveToTrash(path);
    const QFileInfo fi(fnExcludeBackslash(path));
    const std::string folder = QFile::encodeName(CanonicalPath(fi.absolutePath())).toStdString();
    const std::string name = QFile::encodeName(fi.fileName()).toStdString();
    const UniqueFd dir = OpenFolderPath(folder);
    struct stat st {};
    if (!dir || name.empty() || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return RemoveFolderAt(dir.get(), name, folder + '/' + name);
    return ::unlinkat(dir.get(), name.c_str(), 0) == 0;
}

// The first file copy of one fnCopyDirectory call that failed, for its one message.
struct CopyFailure
{
    QString file;
    int err = 0;
};

// Through the checked write: a full disk keeps the old target whole.
bool copyFileOver(const QString& source, const QString& target, int fileMode, CopyFailure& failure)
{
    try {
        CopyFileAtomically(source, target, fileMode);
        return true;
    } catch (const EFileWrite& e) {
        if (failure.err == 0)
            failure = {e.Path(), e.Errno()};
        return false;
    }
}

bool copyTree(const QString& source, const QString& target, int fileMode, CopyFailure& failure)
{
    const QFileInfo fi(source);
    if (!fi.isDir())
        return copyFileOver(source, target, fileMode, failure);
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    const QDir dir(source);
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        ok = copyTree(dir.filePath(n), QDir(target).filePath(n), fileMode, failure) && ok;
    return ok;
}

} // namespace

QString CanonicalPath(const QString& path)
{
    return path.trimmed().isEmpty() ? QString() : canonical(path);
}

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
    if (p == QLatin1String("/") || p == canonical(QDir::homePath()) || holdsOwnFolders(p))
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

bool fnCopyDirectory(const QString& source, const QString& target, bool ownerOnlyFiles)
{
    const int fileMode = ownerOnlyFiles ? 0600 : -1;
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
    CopyFailure failure;
    bool ok = true;
    if (!hasWildcard(source) && QFileInfo(source).isDir() && !QFileInfo::exists(target)) {
        ok = copyTree(source, target, fileMode, failure);
    } else {
        if (!QDir().mkpath(target))
            return false;
        for (const QString& item : items)
            ok = copyTree(item, QDir(target).filePath(QFileInfo(item).fileName()), fileMode, failure) && ok;
    }
    if (failure.err != 0)
        ShowMessageBox(QStringLiteral("ファイルの複写に失敗しました。\r%1\r%2").arg(failure.file, SystemErrorText(failure.err)),
                       TMsgDlgType::mtError);
    return ok;
}
