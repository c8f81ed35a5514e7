// TDM: file and folder operations on this computer or, through the server routines of
// the system database (or of the file-manager database), on the database server's own disk.

#include "core/TDM.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/statvfs.h>

#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FileUtils.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/FaultSeam.h"
#include "platform/udr/ServerFileOps.h"

namespace {

const QStringList kFileModes{QStringLiteral("FEXIST"), QStringLiteral("FCOPY"), QStringLiteral("FDEL")};
const QStringList kFolderModes{QStringLiteral("DEXIST"), QStringLiteral("MKDIR"), QStringLiteral("RMDIR")};

bool onServer(int mode)
{
    return mode == 1 || mode == 2;
}

// Whether the target's file system has less room than the source takes.
bool noRoomFor(const QString& source, const QString& target)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(QFileInfo(target).path()).constData(), &fs) == 0
           && quint64(fs.f_bavail) * fs.f_frsize < quint64(QFileInfo(source).size());
}

// Renames the file over the target, replacing it in one step. Across file systems the
// file is copied beside the target and renamed over it, then the source is removed. On
// failure errno says why, a full disk as ENOSPC also where the copy ran out of room.
bool renameFile(const QString& source, const QString& target)
{
    const QByteArray to = QFile::encodeName(target);
    int err = FaultWriteError(to.constData());
    if (err == 0) {
        if (std::rename(QFile::encodeName(source).constData(), to.constData()) == 0)
            return true;
        err = errno;
    }
    if (err == EXDEV) {
        if (fnCopyFile(source, target) && QFile::remove(source))
            return true;
        err = noRoomFor(source, target) ? ENOSPC : EIO;
    }
    errno = err;
    return false;
}

// Runs one statement on the system database (or the file-manager database), connecting it
// for this call when it is not connected (and disconnecting it again afterwards), inside
// its transaction.
void onServerDatabase(TDM& d, bool fileMan, const QString& context, const QString& message,
                      const std::function<void(FbTransaction&)>& run)
{
    FbDatabase& db = fileMan ? d.IBFileMan : d.IBDatabaseDEF;
    const bool connectedHere = !db.Connected();
    if (connectedHere
        && !(fileMan ? d.fnFileManConnected(SystemDef().HOSTNAME) : d.fnAccDefConnected(SystemDef().HOSTNAME, true)))
        return;
    try {
        FbTransactionGuard tr(fileMan ? d.IBTransFileMan : d.IBTransactionDEF);
        run(tr);
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, context, message); // the guard has rolled back what it started
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    if (connectedHere)
        db.Close();
}

void onSystemDatabase(TDM& d, const QString& context, const QString& message,
                      const std::function<void(FbTransaction&)>& run)
{
    onServerDatabase(d, false, context, message, run);
}

// The routine's answer as a yes or no. A path the routines may not reach has no answer: that
// is raised (EServerFileReach), never taken for "not there".
bool routineAnswer(int answer, const QString& path1, const QString& path2)
{
    if (answer == kCannotLook)
        throw EServerFileReach(path2.isEmpty() ? path1 : path1 + QStringLiteral("\r　") + path2);
    return answer == 1;
}

bool fileOperation(TDM& d, bool fileMan, const QString& mode, const QString& path1, const QString& path2)
{
    int answer = 0;
    onServerDatabase(d, fileMan, QStringLiteral("TDM.ServerFileOperation"),
                     QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(mode), [&](FbTransaction& tr) {
                         FbQuery q(tr, QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));
                         q.Bind({{"MODE", mode}, {"FILEPATH1", path1}, {"FILEPATH2", path2}});
                         q.Open();
                         answer = q.Eof() ? 0 : q.Field(0).AsInteger();
                         q.Close();
                     });
    return routineAnswer(answer, path1, mode == QLatin1String("FCOPY") ? path2 : QString());
}

// Without a first path, or a second one for a copy, nothing is asked of the server.
bool validFileCall(const QString& upper, const QString& path1, const QString& path2)
{
    return !path1.trimmed().isEmpty() && (upper != QLatin1String("FCOPY") || !path2.trimmed().isEmpty());
}

} // namespace

bool TDM::ServerFileOperation(const QString& mode, const QString& path1, const QString& path2)
{
    const QString upper = mode.toUpper();
    if (!validFileCall(upper, path1, path2))
        return false;
    if (kFileModes.contains(upper))
        return fileOperation(*this, false, upper, path1, path2);
    if (!kFolderModes.contains(upper))
        return false;
    int answer = 0;
    onSystemDatabase(*this, QStringLiteral("TDM.ServerFileOperation"),
                     QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(upper), [&](FbTransaction& tr) {
                         FbQuery q(tr, QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)"));
                         q.Bind({{"MODE", upper}, {"FILEPATH1", path1}});
                         q.Open();
                         answer = q.Eof() ? 0 : q.Field(0).AsInteger();
                         q.Close();
                     });
    return routineAnswer(answer, path1, QString());
}

bool TDM::FileManFileOperation(const QString& mode, const QString& path1, const QString& path2)
{
    const QString upper = mode.toUpper();
    return kFileModes.contains(upper) && validFileCall(upper, path1, path2) && fileOperation(*this, true, upper, path1, path2);
}

void TDM::ServerLongToShortFileName(const QString& longName, QString& shortName)
{
    shortName.clear();
    if (longName.trimmed().isEmpty())
        return;
    onSystemDatabase(*this, QStringLiteral("TDM.ServerLongToShortFileName"),
                     QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。"), [&](FbTransaction& tr) {
                         FbQuery q(tr, QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"));
                         q.Bind({{"LONGNAME", longName}});
                         q.Open();
                         if (!q.Eof())
                             shortName = q.Field(0).AsString();
                         q.Close();
                     });
}

bool TDM::DExist(const QString& folder, int mode)
{
    if (mode == 0)
        return QFileInfo(folder).isDir();
    return onServer(mode) && ServerFileOperation(QStringLiteral("DExist"), folder, QString());
}

bool TDM::MkDir(const QString& folder, int mode)
{
    if (mode == 0)
        return fnForceDirectories(folder);
    return onServer(mode) && ServerFileOperation(QStringLiteral("MkDir"), folder, QString());
}

bool TDM::RmDir(const QString& folder, int mode, bool toRecycleBin)
{
    if (mode == 0)
        return fnRemoveDirectory(folder, toRecycleBin, true);
    return onServer(mode) && ServerFileOperation(QStringLiteral("RmDir"), folder, QString());
}

bool TDM::FExist(const QString& file, int mode)
{
    if (mode == 0)
        return QFileInfo(file).isFile();
    return onServer(mode) && ServerFileOperation(QStringLiteral("FExist"), file, QString());
}

bool TDM::FDel(const QString& file, int mode, bool toRecycleBin)
{
    if (mode == 0)
        return fnRemoveDirectory(file, toRecycleBin, true);
    return onServer(mode) && ServerFileOperation(QStringLiteral("FDel"), file, QString());
}

bool TDM::FMove(const QString& source, const QString& target, int mode)
{
    if (mode == 0)
        return renameFile(source, target);
    if (!onServer(mode) || !ServerFileOperation(QStringLiteral("FCopy"), source, target))
        return false;
    // The target is in place; a source that could not be removed only stays behind.
    ServerFileOperation(QStringLiteral("FDel"), source, QString());
    return true;
}

bool TDM::FCopy(const QString& source, const QString& target, int mode)
{
    if (mode == 0)
        return fnCopyDirectory(source, target);
    return onServer(mode) && ServerFileOperation(QStringLiteral("FCopy"), source, target);
}

void TDM::LongToShortFileName(const QString& path, int mode, QString& shortName)
{
    shortName.clear();
    if (mode == 0)
        shortName = path; // no short names on this system
    else if (onServer(mode))
        ServerLongToShortFileName(path, shortName);
}
