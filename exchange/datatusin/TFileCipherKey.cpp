/*
 * Builds a cipher key from a checked prefix setting and a password, and wipes the bytes on
 * destruction.
 */
#include "exchange/datatusin/TFileCipherKey.h"

#include <openssl/crypto.h>

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"

namespace {

bool isPrefix(const QString& p)
{
    if (p.size() != 6)
        return false;
    // Explicit ranges, because QChar's own letter and digit tests also accept non-ASCII characters
    // such as full-width ones.
    for (const QChar c : p)
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

} // namespace

EFileKeyPrefix::EFileKeyPrefix()
    : std::runtime_error("the file-cipher key prefix setting is not six ASCII letters or digits")
{
}

TFileCipherKey::TFileCipherKey(const QString& password)
{
    const TIniFile settings(SystemDef().INIFILE);
    const QString prefix
        = settings.ReadString(QStringLiteral("EXCHANGE"), QStringLiteral("FileKeyPrefix"), AppInfo().FileKeyPrefix);
    // Checked before the key is assembled, so a bad setting never yields a key.
    if (!isPrefix(prefix))
        throw EFileKeyPrefix();
    m_bytes = Cp932::FromUnicode(prefix + password);
}

TFileCipherKey::~TFileCipherKey()
{
    // Unlike a plain memset before release, this is not optimised away.
    OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
}
