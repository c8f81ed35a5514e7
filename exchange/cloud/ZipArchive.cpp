#include "exchange/cloud/ZipArchive.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

int ZipArchive(const QString& archive, const QString& file, const QString& password)
{
    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1))
        return -3;
    QFile::remove(archive);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return -4;
    zip_source_t* source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
    const QByteArray name = QFileInfo(file).fileName().toUtf8();
    const QByteArray secret = password.toUtf8();
    zip_int64_t index = -1;
    if (source) {
        index = zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);
    }
    if (index < 0 || zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, secret.constData()) != 0) {
        zip_discard(zip);
        return -4;
    }
    return zip_close(zip) == 0 ? 0 : (zip_discard(zip), -4);
}
