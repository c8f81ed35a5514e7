#include "platform/win/Registry.h"

#include "platform/text/TIniFile.h"
#include "platform/win/PathUtil.h"
#include "platform/win/SystemInfo.h"

namespace {

// "\SOFTWARE\QUORIN\" and "SOFTWARE\QUORIN" name the same key.
QString normalKey(const QString& keyPath)
{
    qsizetype b = 0;
    qsizetype e = keyPath.size();
    while (b < e && keyPath.at(b) == u'\\')
        ++b;
    while (e > b && keyPath.at(e - 1) == u'\\')
        --e;
    return keyPath.mid(b, e - b);
}

bool sameKey(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file's own section for a key (its spelling may differ in case or
// backslashes); the key path itself when there is none yet.
QString sectionOf(const TIniFile& ini, const QString& keyPath)
{
    const QString key = normalKey(keyPath);
    for (const QString& section : ini.ReadSections())
        if (sameKey(normalKey(section), key))
            return section;
    return key;
}

} // namespace

QString Registry::FilePath()
{
    const QString file = qEnvironmentVariable("QX_REGISTRY_FILE");
    return file.isEmpty() ? PathUtil::Join(SystemInfo::CommonAppDataFolder(), QStringLiteral("registry.ini")) : file;
}

QStringList Registry::SubKeys(const QString& keyPath)
{
    const QString prefix = normalKey(keyPath) + u'\\';
    QStringList names;
    for (const QString& section : TIniFile(FilePath()).ReadSections()) {
        const QString key = normalKey(section);
        if (!key.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "A\B\C" under "A" makes "B" a subkey even without a section of its own.
        const QString name = key.mid(prefix.size()).section(u'\\', 0, 0);
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

bool Registry::KeyExists(const QString& keyPath)
{
    const QString key = normalKey(keyPath);
    for (const QString& section : TIniFile(FilePath()).ReadSections()) {
        const QString s = normalKey(section);
        if (sameKey(s, key) || s.startsWith(key + u'\\', Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString Registry::ReadString(const QString& keyPath, const QString& name, const QString& def)
{
    const TIniFile ini(FilePath());
    return ini.ReadString(sectionOf(ini, keyPath), name, def);
}

bool Registry::WriteString(const QString& keyPath, const QString& name, const QString& value)
{
    TIniFile ini(FilePath());
    return ini.WriteString(sectionOf(ini, keyPath), name, value);
}
