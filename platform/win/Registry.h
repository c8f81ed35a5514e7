#pragma once
// The local-machine registry stand-in: a Shift_JIS ini file with one section per
// key path ("SOFTWARE\QUORIN\<subkey>") and values as keys. The file is
// $QX_REGISTRY_FILE, else "registry.ini" in the common application-data folder.
// Key paths compare without regard to case; subkeys keep the file's order.

#include <QString>
#include <QStringList>

class Registry
{
public:
    static QString FilePath();

    // Names of the direct subkeys of a key ("SOFTWARE\QUORIN"), in file order.
    static QStringList SubKeys(const QString& keyPath);
    static bool KeyExists(const QString& keyPath);
    static QString ReadString(const QString& keyPath, const QString& name, const QString& def = {});
    static bool WriteString(const QString& keyPath, const QString& name, const QString& value);
};
