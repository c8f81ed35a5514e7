#include "platform/db/FbApi.h"

#include <QFile>
#include <QStringDecoder>

#include "platform/text/Cp932.h"

namespace FbApi {

Firebird::IMaster* Master()
{
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util()
{
    static Firebird::IUtil* util = Master()->getUtilInterface();
    return util;
}

QString DecodeMessage(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return Cp932::ToUnicode(bytes);
}

QByteArray EncodeName(const QString& name)
{
    return QFile::encodeName(name);
}

} // namespace FbApi
