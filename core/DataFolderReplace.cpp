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
    if (fd >= 0 && ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
        const int lock = lockFolder(path, false);
        if (lock < 0)
            continue; // its run still works on it
        const bool removed = fnRemoveDirectory(path, false, false);
        ::close(lock);
        WriteErrorLog(QStringLiteral("DataFolderReplace.ClearAbandonedStaging"),
                      (removed ? QStringLiteral("中断された入れ替えの作業フォルダを削除しました: %1")
                               : QStringLiteral("中断された入れ替えの作業フォルダを削除できませんでした: %1"))
                          .arg(path));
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
{
    if (m_staging.isValid())
        m_runLock = lockFolder(m_staging.path(), true);
}

DataFolderReplace::~DataFolderReplace()
{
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
    if (struct stat st {}; ::stat(QFile::encodeName(m_target).constData(), &st) == 0) {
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
    ::chmod(QFile::encodeName(m_target).constData(), mode);
    if (!old.isEmpty())
        fnRemoveDirectory(old, false, false);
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
            if (swapTargetName(staging, kNew) == name)
                fnRemoveDirectory(parent.filePath(staging), false, false);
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
