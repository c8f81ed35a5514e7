#include "core/DataSetFolderCheck.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/FileIdentity.h"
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

// The way out of a folder others share: the sharing model the program supports.
const QString kWayOut = QStringLiteral(
    "\rデータの場所とデータフォルダは、それを使う利用者のものとし、その利用者だけが書き込めるようにして下さい"
    "（例: chown、chmod go-w、setfacl -b）。複数の利用者でデータを共有する場合は、データの場所を共有せずに、"
    "サーバーのアカウントがデータの場所を持つクライアント・サーバー形式で運用して下さい。");

QString userName(unsigned id)
{
    const passwd* user = ::getpwuid(uid_t(id));
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(id);
}

QString groupName(unsigned id)
{
    const group* g = ::getgrgid(gid_t(id));
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(id);
}

// Which permission of a folder lets another account write into it, for the refusal to name:
// the writer the rule itself found (OtherWriterOf), so the words and the refusal agree.
QString whoElseWrites(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("書き込み権限を確かめられません");
    const OtherWriter writer = OtherWriterOf(st, path.constData());
    const QString acl = writer.inherited ? QStringLiteral("既定の ACL による") : QStringLiteral("ACL による");
    switch (writer.kind) {
    case OtherWriter::Kind::None:
        return QStringLiteral("書き込み権限を確かめられません");
    case OtherWriter::Kind::Others:
        return (writer.inherited ? acl : QString()) + QStringLiteral("その他の利用者の書き込み権限");
    case OtherWriter::Kind::OwningGroup:
        return (writer.inherited ? acl : QString())
               + QStringLiteral("グループ「%1」の書き込み権限").arg(groupName(writer.id));
    case OtherWriter::Kind::NamedUser:
        return acl + QStringLiteral("利用者「%1」の書き込み権限").arg(userName(writer.id));
    case OtherWriter::Kind::NamedGroup:
        return acl + QStringLiteral("グループ「%1」の書き込み権限").arg(groupName(writer.id));
    case OtherWriter::Kind::UnreadableAcl:
        break;
    }
    return QStringLiteral("読み取れない ACL（他の利用者の書き込み権限があるものとみなします）");
}

QString parentOf(const QString& path)
{
    return fnExcludeBackslash(QFileInfo(path).path());
}

// Why a folder is refused, in the words the refusals share.
QString folderFaultReason(DataSetFolderFault fault, const QString& folder)
{
    QString reason;
    switch (fault) {
    case DataSetFolderFault::None:
        break;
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
        reason = QStringLiteral("次のフォルダは他の利用者が書き込めるフォルダです（%1）。").arg(whoElseWrites(folder));
        break;
    case DataSetFolderFault::NotOwn:
        reason = QStringLiteral("次のフォルダがこの利用者のものではありません（別の利用者のものか、リンクです）。");
        break;
    }
    return reason;
}

// A folder refused for being another's or open to others: head, why, the folder, the way out.
QString sharedRefusalText(const QString& head, DataSetFolderFault fault, const QString& folder)
{
    return QStringLiteral("%1\r%2\r\"%3\"").arg(head, folderFaultReason(fault, folder), folder) + kWayOut;
}

// An account whose folders and links on the way may be trusted: this one, and root, which
// owns the system's folders and may do anything anyway.
bool trustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

// The first folder or link on the way to path, from the file system's root down, through which
// another account could put a folder of its own in the place of this account's: a folder or
// link of another account, or a folder another account may write into without the sticky bit
// that keeps each name its owner's (as /tmp has it). Links of this account or root are followed
// (data kept on another disk), so the folders they lead to are judged in turn. Where the way
// ends in a name not made yet, the rest is made later by this account, in a folder judged here.
struct WayFault
{
    DataSetFolderFault fault = DataSetFolderFault::None;
    QString at;
};

// What a link says, read whole; empty when it cannot be read.
QByteArray linkText(const QByteArray& link)
{
    QByteArray text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return {};
        if (n < text.size())
            return text.left(int(n));
        text.resize(text.size() * 2);
    }
}

WayFault wayFault(const QString& path)
{
    constexpr int kMostLinks = 40; // as the kernel bounds the links of one path
    const auto parts = [](const QString& text) { return text.split(QLatin1Char('/'), Qt::SkipEmptyParts); };
    QStringList rest = parts(QFileInfo(path).absoluteFilePath());
    QString at = QStringLiteral("/");
    struct stat folder {};
    if (::lstat("/", &folder) != 0 || !trustedOwner(folder.st_uid))
        return {DataSetFolderFault::NotOwn, at};
    int links = 0;
    while (!rest.isEmpty()) {
        const QString name = rest.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) { // at is a real folder, judged on the way down
            at = QFileInfo(at).path();
            if (::lstat(QFile::encodeName(at).constData(), &folder) != 0)
                return {DataSetFolderFault::NotOwn, at};
            continue;
        }
        if (!OthersCannotRenameIn(folder, QFile::encodeName(at).constData()))
            return {DataSetFolderFault::OpenToOthers, at};
        const QString next = (at == QLatin1String("/") ? at : at + u'/') + name;
        const QByteArray bytes = QFile::encodeName(next);
        struct stat st {};
        if (::lstat(bytes.constData(), &st) != 0)
            return errno == ENOENT ? WayFault {} : WayFault {DataSetFolderFault::NotOwn, next};
        if (!trustedOwner(st.st_uid))
            return {DataSetFolderFault::NotOwn, next};
        if (S_ISLNK(st.st_mode)) {
            const QString target = QFile::decodeName(linkText(bytes));
            if (target.isEmpty() || ++links > kMostLinks)
                return {DataSetFolderFault::NotOwn, next};
            rest = parts(target) + rest;
            if (target.startsWith(QLatin1Char('/'))) {
                at = QStringLiteral("/");
                if (::lstat("/", &folder) != 0)
                    return {DataSetFolderFault::NotOwn, at};
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return {DataSetFolderFault::NotOwn, next};
        at = next;
        folder = st;
    }
    return {};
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

QString DataFileOutputRefusal(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    if (name != DataDbFileName && name != DataIniFileName && !IsDatabaseFile(file))
        return {};
    return QStringLiteral("指定されたファイルは会計データのファイルのため、出力先にできません。\r%1\r"
                          "別のファイル名を指定して、もう一度実行して下さい。")
        .arg(file);
}

bool IsOwnDataSetFolder(const QString& folder)
{
    return OwnDataSetFolderFault(folder) == DataSetFolderFault::None;
}

DataSetFolderFault OwnDataSetFolderFault(const QString& folder)
{
    const QString path = fnExcludeBackslash(folder);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return DataSetFolderFault::NotOwn;
    return IsOwnFolder(path) ? DataSetFolderFault::None : DataSetFolderFault::OpenToOthers;
}

QString DataFolderWriteRefusal(const QString& folder)
{
    const QString own = fnExcludeBackslash(ToHostPath(folder));
    if (QFileInfo(own).isSymLink() || QFileInfo::exists(own))
        if (const DataSetFolderFault fault = OwnDataSetFolderFault(own); fault != DataSetFolderFault::None)
            return DataSetFolderRefusal(fault, own);
    // The folder it lies in is judged where it really is: a data root may be reached through a link.
    const QString parent = CanonicalPath(parentOf(QFileInfo(own).absoluteFilePath()));
    if (QFileInfo::exists(parent))
        if (const DataSetFolderFault fault = OwnDataSetFolderFault(parent); fault != DataSetFolderFault::None)
            return DataSetFolderRefusal(fault, parent);
    return {};
}

QString DataRootRefusal(const QString& dataRoot, const QStringList& folders, const QString& appTitle)
{
    const QString head = QStringLiteral("データの場所のフォルダを使えないため、%1を終了します。").arg(appTitle);
    // The common folder and every folder above the data root: whoever may swap one of them may
    // swap the data root with it, however well the data root itself is kept.
    if (const WayFault way = wayFault(fnExcludeBackslash(ToHostPath(dataRoot)));
        way.fault != DataSetFolderFault::None)
        return sharedRefusalText(head, way.fault, way.at);
    for (const QString& folder : QStringList{dataRoot} + folders)
        if (const QString refusal = SharedFolderRefusal(head, folder); !refusal.isEmpty())
            return refusal;
    return {};
}

QString SharedFolderRefusal(const QString& head, const QString& folder)
{
    const QString path = fnExcludeBackslash(ToHostPath(folder));
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return {}; // made later by this account, in a folder judged before it
    const DataSetFolderFault fault = OwnDataSetFolderFault(path);
    return fault == DataSetFolderFault::None ? QString() : sharedRefusalText(head, fault, path);
}

QString DataSetFolderRefusal(DataSetFolderFault fault, const QString& folder)
{
    if (fault == DataSetFolderFault::None)
        return {};
    const QString text = QStringLiteral("このデータフォルダに対する処理は行えません。\r%1\r\"%2\"")
                             .arg(folderFaultReason(fault, folder), folder);
    const bool shared = fault == DataSetFolderFault::OpenToOthers || fault == DataSetFolderFault::NotOwn;
    return shared ? text + kWayOut : text;
}

namespace {

bool isOwnGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    if (count <= 0 || ::getgroups(count, groups.data()) != count)
        return false;
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

QString SharedAreaRefusal(const QString& folder)
{
    const QString path = fnExcludeBackslash(ToHostPath(folder));
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    QString why;
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return {}; // made later, in a folder judged before it
        why = QStringLiteral("フォルダの状態を確かめられません（%1）").arg(SystemErrorText(errno));
    } else if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        why = QStringLiteral("フォルダではなく、リンクまたはファイルです");
    } else {
        const OtherWriter writer = OtherWriterOf(st, name.constData());
        const bool groupWriter = writer.kind == OtherWriter::Kind::OwningGroup || writer.kind == OtherWriter::Kind::NamedGroup;
        if (writer.kind != OtherWriter::Kind::None && !(groupWriter && isOwnGroup(gid_t(writer.id))))
            why = groupWriter ? QStringLiteral("このアカウントの属さないグループ「%1」が書き込めます").arg(groupName(writer.id))
                              : QStringLiteral("他の利用者が書き込めます");
        else if (st.st_uid != ::geteuid() && !isOwnGroup(st.st_gid))
            why = QStringLiteral("このアカウントの属さないグループ「%1」の利用者「%2」のものです")
                      .arg(groupName(st.st_gid), userName(st.st_uid));
    }
    if (why.isEmpty())
        return {};
    return QStringLiteral("共有フォルダに対する処理は行えません。\r%1。\r\"%2\"\r"
                          "共有フォルダとその領域は、共有する利用者が属するグループのものとし、持ち主とそのグループだけが書き込めるようにして下さい"
                          "（例: chgrp -R <グループ>、chmod -R o-w、chmod g+s）。")
        .arg(why, path);
}
