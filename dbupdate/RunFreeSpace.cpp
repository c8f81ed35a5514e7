/*
 * Compares the free bytes of the disks behind two folders with what a run may write there, and
 * words any shortage for the operator. Needs are added up per device, not per folder, since
 * folders on one disk draw on the same space.
 */
#include "dbupdate/RunFreeSpace.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "platform/text/FileUtil.h"

namespace {

struct Disk
{
    dev_t device = 0;
    QString folder;
    qint64 free = -1; // bytes an unprivileged writer may use; -1 when unknown
    qint64 needed = 0;
};

Disk diskOf(const QString& folder)
{
    Disk disk;
    disk.folder = folder;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return disk;
    const std::optional<quint64> free = FreeSpace(folder);
    if (!free)
        return disk;
    disk.device = st.st_dev;
    disk.free = static_cast<qint64>(*free);
    return disk;
}

qint64 megabytes(qint64 bytes)
{
    const qint64 mb = 1024 * 1024;
    // Rounds up, while the free figure is rounded down, so a shortage of a single byte still shows
    // two different numbers.
    return (bytes + mb - 1) / mb;
}

} // namespace

qint64 RestoredSize(const TDbIdentity& identity)
{
    return identity.Pages * identity.PageSize;
}

QString FreeSpaceShortage(const QString& databaseFolder, const QString& backupFolder, qint64 databaseSize,
                          qint64 restoredSize)
{
    Disk backup = diskOf(backupFolder);
    if (backup.free < 0)
        return {}; // a disk that cannot be asked is left to the run's own checks
    backup.needed = databaseSize;
    std::vector<Disk> disks;
    if (!databaseFolder.isEmpty()) {
        Disk database = diskOf(databaseFolder);
        if (database.free < 0)
            return {};
        database.needed = databaseSize + restoredSize;
        disks.push_back(database);
    }
    // For a 300 MB database with a restored size of 200 MB, a shared disk needs 500 + 300 = 800
    // MB; separate disks need 500 MB and 300 MB.
    if (!disks.empty() && disks.front().device == backup.device)
        disks.front().needed += backup.needed;
    else
        disks.push_back(backup);
    QString text;
    for (const Disk& disk : disks) {
        if (disk.free < disk.needed)
            text += QStringLiteral("\r%1 : 必要な空き容量 %2MB、現在の空き容量 %3MB")
                        .arg(disk.folder)
                        .arg(megabytes(disk.needed))
                        .arg(disk.free / (1024 * 1024));
    }
    if (text.isEmpty())
        return {};
    return QStringLiteral("ディスクの空き容量が不足しているため、データベースの更新を行うことが出来ません。") + text;
}
