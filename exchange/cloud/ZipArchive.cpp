#include "exchange/cloud/ZipArchive.h"

#include <cerrno>

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include "platform/text/FaultSeam.h"

namespace {

// The system error of a refused write of the archive, or 0 for any other failure (a read of
// the file, one of the library's own).
int refusedWrite(zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_WRITE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE:
        return zip_error_code_system(error) != 0 ? zip_error_code_system(error) : EIO;
    default:
        return 0;
    }
}

} // namespace

int ZipArchive(const QString& archive, const QString& file, const QString& password, int* writeError)
{
    int unused = 0;
    int& refused = writeError ? *writeError : unused;
    refused = 0;
    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1))
        return -3;
    // gate: the archive this call makes
    QFile::remove(archive);
    const QByteArray path = QFile::encodeName(archive);
    refused = FaultWriteError(path.constData());
    if (refused != 0)
        return -4;
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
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
    if (zip_close(zip) == 0)
        return 0;
    // The archive is written at the close, through a temporary file the library removes.
    refused = refusedWrite(zip_get_error(zip));
    zip_discard(zip);
    return -4;
}
