#include "core/DataFolderReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/RunStamp.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"

namespace {

QString stagingTemplate(const QString& target)
{
    const QFileInfo info(fnExcludeBackslash(target));
    QDir().mkpath(info.path());
    return JoinPath(info.path(), QStringLiteral(".%1-new-XXXXXX").arg(info.fileName()));
}

// ".NAME-old-XXXXXX" / ".NAME-new-XXXXXX": the name of the target a swap folder belongs to.
QString swapTargetName(const QString& entry, const QLatin1String& kind)
{
    const qsizetype at = entry.lastIndexOf(kind);
    if (!entry.startsWith(QLatin1Char('.')) || at <= 1 || entry.size() - at - kind.size() != 6)
        return {};
    return entry.mid(1, at - 1);
}

const QLatin1String kOld("-old-");
const QLatin1String kNew("-new-");
const QLatin1String kCat("-cat-");

// The folder opened and flock-ed exclusively: -1 when it cannot be opened, or (with
// wait false) when another run holds it.
int lockFolder(const QString& folder, bool wait)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // wait: a folder this run has just made; another run only tries it without waiting
    if (fd >= 0 && ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Beside a staging folder, the run that works on it: a lock on the folder holds only on
// this computer where the shared area is a network file system, the mark for all of them.
QString runMarkOf(const QString& staging)
{
    return staging + QStringLiteral(".run");
}

// Made exclusively (never through a link), naming this run.
bool markRun(const QString& staging)
{
    const int fd = ::open(QFile::encodeName(runMarkOf(staging)).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray stamp = ThisRunStamp().toUtf8();
    const bool written = ::write(fd, stamp.constData(), size_t(stamp.size())) == stamp.size();
    if (::close(fd) != 0 || !written) {
        QFile::remove(runMarkOf(staging));
        return false;
    }
    return true;
}

// Whether the run named beside a staging folder may still work on it: a run of another
// computer cannot be proven gone. A staging folder without a mark is judged by its lock alone.
bool runMayLive(const QString& staging)
{
    QFile mark(runMarkOf(staging));
    if (!mark.open(QIODevice::ReadOnly))
        return false;
    return !RunStampEnded(QString::fromUtf8(mark.read(256)));
}

// Removes what a swap left under a work name: the old content or a staging copy. A target that
// was a link leaves the link there after the exchange; the link itself goes, never what it
// points to (which lies outside the folders a removal may touch).
bool removeSwapLeftover(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        return QFile::remove(path);
    // gate: the swap's staging or set-aside copy, never the live folder
    return fnRemoveDirectory(path, false, false);
}

// Removes the staging folders in parent whose run is gone, of the targets named (all
// targets when names is empty). A paste cut before its exchange leaves its new copy there,
// one cut after it the old content: the target is whole either way.
void clearAbandonedStaging(const QDir& parent, const QSet<QString>& names)
{
    for (const QString& staging : parent.entryList({QStringLiteral(".*-new-*")},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = swapTargetName(staging, kNew);
        if (name.isEmpty() || (!names.isEmpty() && !names.contains(name)))
            continue;
        const QString path = parent.filePath(staging);
        if (runMayLive(path))
            continue;
        // A link is no run's staging folder (those are made as folders): its lock would be the
        // lock of the folder it points to.
        const bool link = QFileInfo(path).isSymLink();
        const int lock = link ? -1 : lockFolder(path, false);
        if (!link && lock < 0)
            continue; // its run still works on it
        const bool removed = removeSwapLeftover(path);
        if (lock >= 0)
            ::close(lock);
        if (removed)
            QFile::remove(runMarkOf(path));
        WriteErrorLog(QStringLiteral("DataFolderReplace.ClearAbandonedStaging"),
                      (removed ? QStringLiteral("中断された入れ替えの作業フォルダを削除しました: %1")
                               : QStringLiteral("中断された入れ替えの作業フォルダを削除できませんでした: %1"))
                          .arg(path));
    }
    // The mark of a run cut after its staging folder went (the swap done).
    for (const QString& mark : parent.entryList({QStringLiteral(".*-new-*.run")}, QDir::Files | QDir::Hidden)) {
        const QString staging = parent.filePath(mark.chopped(4));
        const QString name = swapTargetName(QFileInfo(staging).fileName(), kNew);
        if (!name.isEmpty() && (names.isEmpty() || names.contains(name)) && !QFileInfo::exists(staging)
            && !runMayLive(staging))
            QFile::remove(parent.filePath(mark));
    }
}

// Whether a live run holds a catalogue mark of the target.
bool markHeld(const QFileInfo& target)
{
    const QDir parent = target.dir();
    for (const QString& mark : parent.entryList({QStringLiteral(".%1-cat-*").arg(target.fileName())},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (swapTargetName(mark, kCat) != target.fileName())
            continue;
        const int lock = lockFolder(parent.filePath(mark), false);
        if (lock < 0)
            return true;
        ::close(lock);
    }
    return false;
}

} // namespace

DataFolderReplace::DataFolderReplace(const QString& target)
    : m_target(fnExcludeBackslash(target))
    , m_staging(stagingTemplate(target))
    , m_stagingName(m_staging.path())
{
    if (m_staging.isValid()) {
        m_runLock = lockFolder(m_staging.path(), true);
        if (m_runLock >= 0 && !markRun(m_staging.path())) {
            ::close(m_runLock); // a staging folder whose run other computers cannot see is not swapped in
            m_runLock = -1;
        }
    }
}

DataFolderReplace::~DataFolderReplace()
{
    if (!m_stagingName.isEmpty())
        QFile::remove(runMarkOf(m_stagingName));
    if (m_runLock >= 0)
        ::close(m_runLock);
    if (m_markLock >= 0)
        ::close(m_markLock);
}

bool DataFolderReplace::MarkCatalogueToFollow()
{
    const QFileInfo info(m_target);
    QTemporaryDir mark(JoinPath(info.path(), QStringLiteral(".%1-cat-XXXXXX").arg(info.fileName())));
    if (!mark.isValid())
        return false;
    m_markLock = lockFolder(mark.path(), true);
    if (m_markLock < 0)
        return false;
    mark.setAutoRemove(false);
    return true;
}

void DataFolderReplace::CatalogueWritten(const QString& target)
{
    const QFileInfo info(fnExcludeBackslash(target));
    const QDir parent = info.dir();
    for (const QString& mark : parent.entryList({QStringLiteral(".%1-cat-*").arg(info.fileName())},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (swapTargetName(mark, kCat) == info.fileName())
            QDir(parent).rmdir(mark);
}

bool DataFolderReplace::Commit()
{
    if (!swap()) {
        const int err = errno;
        fnShowError(QStringLiteral("データフォルダの入れ替えに失敗しました。"),
                    m_target + QLatin1Char('\r') + SystemErrorText(err ? err : EIO));
        return false;
    }
    return true;
}

bool DataFolderReplace::swap()
{
    errno = 0;
    if (!m_staging.isValid() || m_runLock < 0)
        return false;
    // The new folder gets the old one's mode, setgid bit included (an office area whose
    // files keep the group), not the staging folder's private mode; a new one a data
    // folder's usual 0755.
    mode_t mode = 0755;
    QString old;
    if (struct stat st {}; ::lstat(QFile::encodeName(m_target).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) // a link's own mode is no folder's
            mode = st.st_mode & 07777;
        FaultPoint("folder-swap-staged");
        const QByteArray staging = QFile::encodeName(m_staging.path());
        const QByteArray target = QFile::encodeName(m_target);
        // One step: the target is never missing, not even for a moment.
        if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
            old = m_staging.path(); // the staging name now holds the old content
            FaultPoint("folder-swap-exchanged");
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // A file system without the exchange: the target goes aside for a moment.
            QTemporaryDir reserve(JoinPath(QFileInfo(m_target).path(),
                                           QStringLiteral(".%1-old-XXXXXX").arg(QFileInfo(m_target).fileName())));
            if (!reserve.isValid())
                return false;
            old = reserve.path();
            reserve.setAutoRemove(false);
            if (!QDir().rmdir(old) || !renameSwap(old))
                return false;
        } else {
            return false;
        }
    } else if (!QDir().rename(m_staging.path(), m_target)) {
        return false;
    }
    m_staging.setAutoRemove(false);
    // Through the folder itself, never through a link put under its name.
    if (const int fd = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        fd >= 0) {
        ::fchmod(fd, mode);
        ::close(fd);
    }
    if (!old.isEmpty())
        removeSwapLeftover(old);
    QFile::remove(runMarkOf(m_stagingName)); // the staging name is gone: nothing of this run is left
    return true;
}

bool DataFolderReplace::renameSwap(const QString& aside)
{
    QDir parent = QFileInfo(m_target).dir();
    if (!parent.rename(m_target, aside))
        return false;
    FaultPoint("folder-swap-between-renames");
    if (!parent.rename(m_staging.path(), m_target)) {
        const int err = errno;
        parent.rename(aside, m_target);
        errno = err;
        return false;
    }
    return true;
}

bool DataFolderReplace::RepairCutSwap(const QString& target)
{
    const QFileInfo info(fnExcludeBackslash(target));
    if (info.fileName().isEmpty() || info.exists())
        return false;
    const QDir parent = info.dir();
    const QString name = info.fileName();
    const QStringList olds = parent.entryList({QStringLiteral(".%1-old-*").arg(name)},
                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time);
    for (const QString& old : olds) {
        if (swapTargetName(old, kOld) != name || !QDir(parent).rename(old, name))
            continue;
        WriteErrorLog(QStringLiteral("DataFolderReplace.RepairCutSwap"),
                      QStringLiteral("中断された入れ替えのフォルダを元に戻しました: %1").arg(info.filePath()));
        for (const QString& staging : parent.entryList({QStringLiteral(".%1-new-*").arg(name)},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (swapTargetName(staging, kNew) == name && removeSwapLeftover(parent.filePath(staging)))
                QFile::remove(runMarkOf(parent.filePath(staging)));
        return true;
    }
    return false;
}

void DataFolderReplace::RepairCutSwaps(const QString& parent)
{
    const QDir dir(fnExcludeBackslash(parent));
    for (const QString& old : dir.entryList({QStringLiteral(".*-old-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = swapTargetName(old, kOld);
        if (!name.isEmpty())
            RepairCutSwap(dir.filePath(name));
    }
    clearAbandonedStaging(dir, {});
}

QStringList DataFolderReplace::RepairCutSwapsOf(const QStringList& targets)
{
    // By parent: the names whose old folder waits, whose staging folder is left, and whose
    // catalogue mark is left.
    struct Left { QSet<QString> old, staged, marked; };
    QHash<QString, Left> leftByParent;
    QHash<QString, QSet<QString>> targetsByParent;
    QStringList unwritten;
    for (const QString& target : targets) {
        const QFileInfo info(fnExcludeBackslash(target));
        if (info.fileName().isEmpty())
            continue;
        auto left = leftByParent.find(info.path());
        if (left == leftByParent.end()) {
            Left names;
            for (const QString& entry :
                 QDir(info.path()).entryList({QStringLiteral(".*-old-*"), QStringLiteral(".*-new-*"), QStringLiteral(".*-cat-*")},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
                names.old.insert(swapTargetName(entry, kOld));
                names.staged.insert(swapTargetName(entry, kNew));
                names.marked.insert(swapTargetName(entry, kCat));
            }
            for (const QString& mark : QDir(info.path()).entryList({QStringLiteral(".*-new-*.run")}, QDir::Files | QDir::Hidden))
                names.staged.insert(swapTargetName(mark.chopped(4), kNew)); // a run mark whose staging went
            left = leftByParent.insert(info.path(), names);
        }
        if (left->old.contains(info.fileName()))
            RepairCutSwap(target);
        if (left->staged.contains(info.fileName()))
            targetsByParent[info.path()].insert(info.fileName());
        if (left->marked.contains(info.fileName()) && !markHeld(info))
            unwritten << target;
    }
    for (auto it = targetsByParent.begin(); it != targetsByParent.end(); ++it)
        clearAbandonedStaging(QDir(it.key()), it.value());
    return unwritten;
}
