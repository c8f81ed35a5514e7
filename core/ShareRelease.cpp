#include "core/ShareRelease.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/TIniFile.h"

namespace {

QString recordFile(const QString& sharedFolder)
{
    return JoinPath(sharedFolder, QStringLiteral(".qxshare-released"));
}

// A hold's section: its holder names a folder, which may hold any character a section name
// cannot.
QString sectionOf(const QString& holder, const QString& heldSince)
{
    const QByteArray key = (holder + QLatin1Char('|') + heldSince).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

} // namespace

bool ShareRelease::Record(const QString& sharedFolder, const QString& holder, const QString& heldSince)
{
    TIniFile ini(recordFile(sharedFolder), TIniFile::Saving::Batched);
    const QString s = sectionOf(holder, heldSince);
    ini.EraseSection(s);
    ini.WriteString(s, QStringLiteral("HOLDER"), holder);
    ini.WriteString(s, QStringLiteral("HELD_SINCE"), heldSince);
    ini.WriteString(s, QStringLiteral("COMPUTER"), ProcessIdentity::This().Host);
    ini.WriteInteger(s, QStringLiteral("OPCODE"), SystemDef().OPNO);
    ini.WriteString(s, QStringLiteral("OPERATOR"), SystemDef().OPNAME);
    ini.WriteString(s, QStringLiteral("TIME"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    return ini.UpdateFile();
}

bool ShareRelease::Find(const QString& sharedFolder, const QString& holder, const QString& heldSince, ShareRelease& found)
{
    const TIniFile ini(recordFile(sharedFolder), TIniFile::Saving::Batched);
    const QString s = sectionOf(holder, heldSince);
    if (ini.ReadString(s, QStringLiteral("HOLDER"), {}) != holder
        || ini.ReadString(s, QStringLiteral("HELD_SINCE"), {}) != heldSince)
        return false;
    found.computer = ini.ReadString(s, QStringLiteral("COMPUTER"), {});
    found.opCode = ini.ReadInteger(s, QStringLiteral("OPCODE"), 0);
    found.opName = ini.ReadString(s, QStringLiteral("OPERATOR"), {});
    found.time = ini.ReadString(s, QStringLiteral("TIME"), {});
    return true;
}

void ShareRelease::Forget(const QString& sharedFolder, const QString& holder, const QString& heldSince)
{
    TIniFile ini(recordFile(sharedFolder), TIniFile::Saving::Batched);
    ini.EraseSection(sectionOf(holder, heldSince));
    if (ini.ReadSections().isEmpty())
        QFile::remove(recordFile(sharedFolder));
    else
        ini.UpdateFile(); // a record left is told again, never wrongly
}
