/*
 * Moves the connection settings between SystemDef(), the settings object the program shares, and
 * the ini file it names as INIFILE. Changes are gathered in a SettingsFile and go to disk with one
 * save(); a failure on the way is thrown as std::runtime_error. In the other direction the
 * connection mode picks a section, and its keys overwrite the fields of SystemDef(). RunMode
 * decides whether the file is used at all: fnGetConnectSettings gives run modes 1 and 3 fixed
 * values instead.
 */
#include "core/SettingsIni.h"

#include <stdexcept>

#include <QFile>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/TIniFile.h"

namespace {

const QString kApplication = QStringLiteral("APPLICATION");

// The spelling is a contract with ReadConnectSettings, which takes exactly YES as true and any
// other text as false.
QString yesNo(bool b)
{
    return b ? QStringLiteral("YES") : QStringLiteral("NO");
}

// A change set of the settings file: its changes are saved together at save(), and
// nothing is written when they leave the file as it was.
class SettingsFile
{
public:
    // The create mode serves a file that is made new; save() narrows one that already exists.
    SettingsFile() : m_ini(SystemDef().INIFILE, TIniFile::Saving::Batched) { m_ini.SetCreateMode(0600); }

    // A refused change throws, so the caller leaves before save() and the changes gathered so far
    // are not saved.
    void write(const QString& section, const char* key, const QString& value)
    {
        check(m_ini.WriteString(section, QString::fromLatin1(key), value));
    }
    void erase(const QString& section) { check(m_ini.EraseSection(section)); }
    // A file written by an earlier version may be readable by others: it holds a password.
    void save()
    {
        check(m_ini.UpdateFile());
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Qt reports this account's own access as User flags beside the Owner flags, so a 0600
        // file would not equal ownerOnly without this mask. A 0644 file still shows its group and
        // other read flags after masking and is narrowed.
        const QFileDevice::Permissions forThisUser = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        if (QFile::exists(m_ini.FileName()) && (QFile::permissions(m_ini.FileName()) & ~forThisUser) != ownerOnly)
            QFile::setPermissions(m_ini.FileName(), ownerOnly);
    }

private:
    void check(bool ok)
    {
        if (!ok)
            throw std::runtime_error("the settings file " + m_ini.FileName().toStdString() + " cannot be written");
    }
    TIniFile m_ini;
};

} // namespace

QString ConnectSectionName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("SERVER");
    case 2:
        return QStringLiteral("SBC");
    // An out-of-range mode ends up here too, so it reads and writes LOCAL instead of failing.
    default:
        return QStringLiteral("LOCAL");
    }
}

// Failure leaves as an exception, so true is the only value returned.
bool WriteIniFile(bool fresh)
{
    TSystemDef& def = SystemDef();
    SettingsFile file;
    const auto writeSection = [&](const QString& section) {
        file.write(section, "HOSTNAME", def.HOSTNAME);
        file.write(section, "GOGLOBAL", yesNo(def.GOGLOBAL));
        file.write(section, "GROUP", yesNo(def.GROUP));
        file.write(section, "SYSDIR", def.SYSDIR);
        file.write(section, "USER", def.USER);
        file.write(section, "PASSWORD", def.PASSWORD);
    };
    if (fresh) {
        // Must come before LOCAL is written, which takes its HOSTNAME from def. The shared
        // settings lose their host as well, not just the file.
        if (ConnectMode == cmStandAlone)
            def.HOSTNAME.clear();
        file.erase(QStringLiteral("DATABASE"));
        file.erase(QStringLiteral("MAINFORM"));
        file.write(kApplication, "TOP", QStringLiteral("0"));
        file.write(kApplication, "LEFT", QStringLiteral("0"));
        file.write(kApplication, "WIDTH", QStringLiteral("1024"));
        file.write(kApplication, "HEIGHT", QStringLiteral("738"));
        file.write(kApplication, "CONNECT", QStringLiteral("0"));
        writeSection(QStringLiteral("LOCAL"));
        // SERVER starts with no host or folder but with the same account as LOCAL. An existing SBC
        // section is left as it is.
        const QString server = QStringLiteral("SERVER");
        file.write(server, "HOSTNAME", QString());
        file.write(server, "GOGLOBAL", yesNo(false));
        file.write(server, "GROUP", yesNo(false));
        file.write(server, "SYSDIR", QString());
        file.write(server, "USER", def.USER);
        file.write(server, "PASSWORD", def.PASSWORD);
    } else {
        writeSection(ConnectSectionName(ConnectMode));
    }
    file.save();
    return true;
}

void WriteConnectMode(int mode)
{
    // An unfit mode or run mode is passed over silently; the caller gets no sign that nothing was
    // stored.
    if (mode < 0 || mode > 2 || RunMode != 0)
        return;
    SettingsFile file;
    file.write(kApplication, "CONNECT", QString::number(mode));
    file.save();
}

int ReadConnectMode()
{
    if (RunMode != 0)
        return 0;
    const TIniFile ini(SystemDef().INIFILE);
    bool ok = false;
    // The range is not checked: a stored 7 comes back as 7, which ConnectSectionName then treats
    // as LOCAL.
    const int mode = ini.ReadString(kApplication, QStringLiteral("CONNECT"), QStringLiteral("0")).toInt(&ok);
    return ok ? mode : 0;
}

int ReadConnectSettings(int mode)
{
    TSystemDef& def = SystemDef();
    // A file gone or closed to this account holds no settings: the defaults would only
    // lead the log-on to a database error instead of the settings' own message.
    const QFileInfo file(def.INIFILE);
    if (!file.isFile() || !file.isReadable())
        return 0;
    const TIniFile ini(def.INIFILE);
    const QString section = ConnectSectionName(mode);
    def.HOSTNAME = ini.ReadString(section, QStringLiteral("HOSTNAME"), QString());
    def.GOGLOBAL = ini.ReadString(section, QStringLiteral("GOGLOBAL"), QStringLiteral("NO")) == QLatin1String("YES");
    def.SYSDIR = ini.ReadString(section, QStringLiteral("SYSDIR"), QString());
    // A missing USER or PASSWORD key falls back to the default account. Only the user name is
    // upper-cased; changing the case of the password would make it a different one.
    def.USER = ini.ReadString(section, QStringLiteral("USER"), DefaultDbUser).toUpper();
    def.PASSWORD = ini.ReadString(section, QStringLiteral("PASSWORD"), DefaultDbPassword);
    def.GROUP = false;
    return 1;
}

int fnGetConnectSettings(int mode)
{
    // The suite's other applications (run modes 1 and 3) keep their system database in a
    // fixed local folder and use the suite's database account.
    const auto fixedLocal = [](const QString& sysDir) {
        TSystemDef& def = SystemDef();
        def.HOSTNAME.clear();
        def.GOGLOBAL = false;
        def.SYSDIR = sysDir;
        def.USER = DefaultDbUser.toUpper();
        def.PASSWORD = DefaultDbPassword;
        def.GROUP = false;
        return 1;
    };
    // The mode counts only in run modes 0 and 2. In run mode 2 ReadConnectMode gives 0 whatever is
    // stored, so any other mode has to come from the caller.
    switch (RunMode) {
    case 0:
    case 2:
        return ReadConnectSettings(mode);
    case 1:
        return fixedLocal(JoinPath(SystemDef().VIEWDIR, QStringLiteral("data")));
    case 3:
        return fixedLocal(JoinPath(SystemDef().DATAROOT, CashBookDirName));
    default:
        return 0;
    }
}
