#include "core/RestoreCopyRecord.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/DataSetFolderCheck.h"
#include "platform/text/FileUtil.h"

namespace {

// The largest record read: a run, two identities and a path.
constexpr qint64 kMaxRecordSize = 8192;

// lstat's view of a file of this account with one name and no link; false otherwise.
bool ownFile(const QString& file, struct stat& st)
{
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 && IsOwnPlainFile(st);
}

QString identity(const struct stat& st)
{
    return QStringLiteral("%1 %2").arg(st.st_dev).arg(st.st_ino);
}

QString recordText(const QString& run, const QString& database, const struct stat& db, const struct stat& copy)
{
    return QStringLiteral("run %1\ndatabase %2 %3\ncopy %4 %5\n")
        .arg(run, identity(db), database, identity(copy))
        .arg(copy.st_size);
}

} // namespace

void WriteRestoreCopyRecord(const QString& record, const QString& database, const QString& copy, const QString& run)
{
    struct stat db {};
    struct stat work {};
    // A copy a server process made is named as well; only the next connect asks whose it is.
    if (::lstat(QFile::encodeName(copy).constData(), &work) != 0 || !S_ISREG(work.st_mode))
        throw std::runtime_error(QStringLiteral("復元したデータベースがファイルではありません。%1").arg(copy).toStdString());
    if (::lstat(QFile::encodeName(database).constData(), &db) != 0)
        db = {}; // a data set restored for the first time: no database to name
    WriteFileAtomically(record, recordText(run, database, db, work).toUtf8(), 0600);
}

QString RestoreCopyRecordMismatch(const QString& record, const QString& database, const QString& copy)
{
    struct stat rec {};
    struct stat db {};
    struct stat work {};
    // In a folder another account may write into, that account could swap a file of its own in
    // for the copy between this check and the renaming.
    if (!IsOwnDataSetFolder(QFileInfo(database).path()))
        return QStringLiteral("データフォルダ(%1)がこのアカウントのものでないか、他のアカウントが書き込めるフォルダです。")
            .arg(QFileInfo(database).path());
    if (!ownFile(record, rec) || (rec.st_mode & 022) != 0 || rec.st_size > kMaxRecordSize)
        return QStringLiteral("復元の記録(%1)がないか、このアカウントだけのファイルではありません。").arg(record);
    if (!ownFile(copy, work) || !IsOwnDatabaseFile(copy))
        return QStringLiteral("作業ファイルがリンクか、別の名前を持つファイルか、別のアカウントのファイルです。");
    if (!ownFile(database, db) || !IsOwnDatabaseFile(database))
        return QStringLiteral("データベースがリンクか、別の名前を持つファイルか、別のアカウントのファイルです。");
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("復元の記録(%1)を読めません。").arg(record);
    const QString text = QString::fromUtf8(file.read(kMaxRecordSize));
    const QString run = text.section(u'\n', 0, 0).mid(4);
    if (!text.startsWith(QStringLiteral("run ")) || text != recordText(run, database, db, work))
        return QStringLiteral("作業ファイルは復元の記録にあるデータベースと作業ファイルのものではありません。");
    return {};
}

QString RestoreCopyRecordRun(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString first = QString::fromUtf8(file.readLine(kMaxRecordSize)).trimmed();
    return first.startsWith(QStringLiteral("run ")) ? first.mid(4) : QString();
}

void RemoveRestoreCopyRecord(const QString& record)
{
    struct stat st {};
    if (ownFile(record, st))
        QFile::remove(record);
}
