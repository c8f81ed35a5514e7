#include "selection/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/TempFileName.h"

namespace {

const char kPrefix[] = "qxwork-";
// A folder being made, before its held file is: no cleaner takes a name of this form for a
// finished work folder.
const char kMakingPrefix[] = ".qxwork-";

bool startsWith(const std::string& name, const char* prefix)
{
    return name.rfind(prefix, 0) == 0;
}

int openFolderAt(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

enum class Writer { Gone, Alive, OtherComputer, Unknown };

// What the held file open as fd tells of its run, its lock taken or found free: the process it
// names, proven gone here, or of another computer; Unknown when it names none.
Writer judgeFree(int fd)
{
    char text[256] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    ProcessIdentity process;
    if (got <= 0 || !ProcessIdentity::FromText(QString::fromLatin1(text, int(got)).trimmed(), process))
        return Writer::Unknown;
    if (process.IsGone())
        return Writer::Gone;
    return process.OfThisComputer() || process.Host.isEmpty() ? Writer::Alive : Writer::OtherComputer;
}

// Whether the run of the work folder open as dirFd lives. A held file is judged by its lock
// first: one held is a live run's. A free lock proves nothing where locks are not shared between
// computers, so the process the file names decides.
Writer writerOf(int dirFd)
{
    Writer writer = Writer::Unknown;
    ForEachNameAt(dirFd, [&](const char* name) {
        if (!IsTempFileName(name) || writer != Writer::Unknown)
            return;
        const int fd = OpenForLockAt(dirFd, name);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !IsOwnPlainFile(st)) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        writer = LockTempFile(fd) == TempLock::Busy ? Writer::Alive : judgeFree(fd);
        ::close(fd);
    });
    return writer;
}

// Folders left and named in the error log by this process: each is named once.
bool firstTold(const QString& folder)
{
    static QMutex mutex;
    static QSet<QString> told;
    const QMutexLocker hold(&mutex);
    if (told.contains(folder))
        return false;
    told.insert(folder);
    return true;
}

} // namespace

WorkFolder::WorkFolder()
{
    RemoveEnded();
    const QString temp = SystemDef().TEMPDIR;
    fnForceDirectories(temp);
    const QByteArray self = ProcessIdentity::This().Text().toLatin1();
    for (int attempt = 0; attempt < 10 && m_hold < 0; ++attempt) {
        QByteArray making = QFile::encodeName(JoinPath(temp, QLatin1String(kMakingPrefix) + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(making.data()))
            return;
        const int dirFd = ::open(making.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        std::string held;
        const int hold = dirFd >= 0 ? MakeLockedTempFileAt(dirFd, held, self.toStdString()) : -1;
        if (dirFd >= 0)
            ::close(dirFd);
        // Named as a work folder only now that it is held; never over another folder.
        QByteArray named = making;
        named.remove(named.lastIndexOf('/') + 1, 1);
        if (hold >= 0 && ::renameat2(AT_FDCWD, making.constData(), AT_FDCWD, named.constData(), RENAME_NOREPLACE) == 0) {
            m_path = QFile::decodeName(named);
            m_hold = hold;
            return;
        }
        if (hold >= 0) {
            ::unlinkat(AT_FDCWD, (making + '/' + QByteArray::fromStdString(held)).constData(), 0);
            ::close(hold);
        }
        ::rmdir(making.constData());
    }
}

WorkFolder::~WorkFolder()
{
    if (m_hold < 0)
        return;
    // Back under the name of a folder being made first: a cleaner never finds it with its held
    // file gone and the rest still there, a folder it could not judge.
    const QString ending = JoinPath(QFileInfo(m_path).path(), QLatin1Char('.') + QFileInfo(m_path).fileName());
    const bool renamed = ::renameat2(AT_FDCWD, QFile::encodeName(m_path).constData(), AT_FDCWD,
                                     QFile::encodeName(ending).constData(), RENAME_NOREPLACE) == 0;
    // gate: this run's own work folder in temp, no data set
    QDir(renamed ? ending : m_path).removeRecursively();
    ::close(m_hold);
}

QString WorkFolder::FilePath(const QString& name) const
{
    return JoinPath(m_path, name);
}

void WorkFolder::RemoveEnded()
{
    const QString temp = SystemDef().TEMPDIR;
    const int tempFd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    ForEachNameAt(tempFd, [&](const char* name) {
        const bool making = startsWith(name, kMakingPrefix);
        struct stat st {};
        if ((!making && !startsWith(name, kPrefix)) || ::fstatat(tempFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return;
        const int dirFd = openFolderAt(tempFd, name);
        if (dirFd < 0)
            return;
        Writer writer = writerOf(dirFd);
        // A run ending takes its folder's name away before its held file: a folder found without
        // one that no longer has its name was that run's, and is nothing to tell.
        struct stat opened {};
        struct stat named {};
        if (writer == Writer::Unknown
            && (::fstat(dirFd, &opened) != 0 || ::fstatat(tempFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0
                || !SameFile(opened, named)))
            writer = Writer::Alive;
        ::close(dirFd);
        const QString folder = JoinPath(temp, QFile::decodeName(name));
        if (writer == Writer::Gone)
            // gate: a gone run's work folder
            QDir(folder).removeRecursively();
        else if (writer == Writer::OtherComputer && firstTold(folder))
            WriteErrorLog(QStringLiteral("WorkFolder.RemoveEnded"),
                          QStringLiteral("他のコンピュータの処理の作業フォルダを残しました: %1").arg(folder));
        else if (writer == Writer::Unknown && !making && firstTold(folder))
            WriteErrorLog(QStringLiteral("WorkFolder.RemoveEnded"),
                          QStringLiteral("持ち主の処理を確認できない作業フォルダを残しました: %1").arg(folder));
    });
    ::close(tempFd);
}
