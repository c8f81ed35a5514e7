#include "core/DataSetFolderCheck.h"

#include <cerrno>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/FileUtil.h"

namespace {

bool isPathSameOrInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(fnIncludeBackslash(folder)));
}

// "." and ".." parts make a row's text name another folder than it seems to.
bool climbs(const QString& folder)
{
    const QStringList parts = ToHostPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."));
}

QString parentOf(const QString& path)
{
    return fnExcludeBackslash(QFileInfo(path).path());
}

} // namespace

DataSetFolderFault CheckDataSetFolder(const QString& folder, const QStringList& parents, const QStringList& otherRows,
                                      bool local)
{
    if (folder.trimmed().isEmpty())
        return DataSetFolderFault::Empty;
    if (climbs(folder))
        return DataSetFolderFault::Misplaced;
    if (local && QFileInfo(fnExcludeBackslash(ToHostPath(folder))).isSymLink())
        return DataSetFolderFault::Link;
    const auto form = [local](const QString& path) {
        return local ? CanonicalPath(ToHostPath(path)) : QDir::cleanPath(ToHostPath(path));
    };
    const QString path = form(folder);
    const TSystemDef& sd = SystemDef();
    for (const QString& own : {sd.SYSDIR, sd.PROGDIR})
        if (!own.trimmed().isEmpty() && isPathSameOrInside(form(own), path))
            return DataSetFolderFault::SystemFolder;
    if (local && QFileInfo::exists(JoinPath(path, SysDbFileName)))
        return DataSetFolderFault::SystemFolder;
    bool placed = false;
    for (const QString& parent : parents)
        placed = placed || (!parent.trimmed().isEmpty() && parentOf(path) == form(parent));
    if (!placed)
        return DataSetFolderFault::Misplaced;
    for (const QString& other : otherRows)
        if (!other.trimmed().isEmpty() && isPathSameOrInside(form(other), path))
            return DataSetFolderFault::OtherRow;
    if (local && !IsOwnDatabaseFile(JoinPath(ToHostPath(folder), DataDbFileName)))
        return DataSetFolderFault::ForeignDatabase;
    return DataSetFolderFault::None;
}

bool IsOwnDatabaseFile(const QString& file)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    const QFileInfo info(file);
    return parentOf(info.canonicalFilePath()) == CanonicalPath(info.absolutePath());
}

bool IsOwnDataSetFolder(const QString& folder)
{
    return IsOwnFolder(fnExcludeBackslash(folder));
}

QString DataSetFolderRefusal(DataSetFolderFault fault, const QString& folder)
{
    QString reason;
    switch (fault) {
    case DataSetFolderFault::None:
        return QString();
    case DataSetFolderFault::Empty:
        reason = QStringLiteral("データフォルダが設定されていません。");
        break;
    case DataSetFolderFault::Misplaced:
        reason = QStringLiteral("データフォルダがデータの場所の直下にありません。");
        break;
    case DataSetFolderFault::Link:
        reason = QStringLiteral("データフォルダがリンクになっています。");
        break;
    case DataSetFolderFault::SystemFolder:
        reason = QStringLiteral("データフォルダがシステムのフォルダと重なっています。");
        break;
    case DataSetFolderFault::OtherRow:
        reason = QStringLiteral("データフォルダが他の行のデータフォルダと重なっています。");
        break;
    case DataSetFolderFault::ForeignDatabase:
        reason = QStringLiteral("データベースファイルがデータフォルダ内の通常のファイルではありません。"
                                "リンクか、別の名前（ハードリンク。cp -al でコピーしたデータの場所など）を持つファイルです。"
                                "リンクは実際のファイルに置き換え、別の名前を持つファイルはコピーしてリンクを切って下さい。");
        break;
    case DataSetFolderFault::OpenToOthers:
        reason = QStringLiteral("データフォルダがこの利用者のものでないか、他の利用者が書き込めるフォルダです。"
                                "フォルダの所有者をこの利用者にし、他の利用者の書き込みの権限を外して下さい"
                                "（例: chmod go-w）。");
        break;
    }
    return QStringLiteral("このデータフォルダに対する処理は行えません。\r%1\r\"%2\"").arg(reason, folder);
}
