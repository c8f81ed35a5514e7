#include "core/ShareRelease.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/InfoFileLock.h"
#include "core/TSystemDef.h"
#include "platform/text/FaultSeam.h"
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
    // Made first when missing, so that the lock stands on it before anything is read: two
    // computers releasing two holds at once each keep the other's section.
    const QString file = recordFile(sharedFolder);
    const int made = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (made < 0)
        return false;
    ::close(made);
    const InfoFileLock lock(file);
    if (lock.HeldByAnother())
        return false;
    TIniFile ini(file, TIniFile::Saving::Batched);
    FaultPause("share-release-read");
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
    const QString file = recordFile(sharedFolder);
    if (!QFileInfo::exists(file))
        return;
    const InfoFileLock lock(file);
    if (lock.HeldByAnother())
        return; // a record left is told again, never wrongly
    TIniFile ini(file, TIniFile::Saving::Batched);
    FaultPause("share-release-read");
    ini.EraseSection(sectionOf(holder, heldSince));
    // The file stays, even empty: a release waiting for this lock holds it open and writes
    // into the file that stands under its name.
    ini.UpdateFile();
}
