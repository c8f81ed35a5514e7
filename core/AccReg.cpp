/*
 * Stores settings as text in ACCREG, and pictures and memos in ACCREG_BLOB_BINARY, each row found
 * by a group and a key. Typed values cross to and from text through TypedSetting; a blob's kind
 * decides how its bytes are converted. The functions that read or change rows run under their own
 * guard on IBTransactionDAT and commit as their last database step, so an exception before that
 * skips the commit. Reading a setting can also write: a missing one is inserted with its default.
 * The query factories only attach a query to a transaction and leave running and committing to the
 * caller.
 */
#include "core/AccReg.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <stdexcept>

#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "core/TypedSetting.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"

namespace {

// Matches the kind exactly, case included, so "bmp" is not an image. Whatever is not an image gets
// ".txt" with image false, unknown kinds as well as メモ; callers therefore test for メモ themselves.
QString blobKindExtension(const QString& kind, bool& image)
{
    image = true;
    if (kind == QStringLiteral("画像") || kind == QLatin1String("BMP"))
        return QStringLiteral(".bmp");
    if (kind == QLatin1String("JPG"))
        return QStringLiteral(".jpg");
    image = false;
    return QStringLiteral(".txt");
}

// A setting's default written by another program between the read and the insert: its
// committed row (a unique-key violation) or its insert not yet committed (a lock conflict).
constexpr long kUniqueKeyViolation = 335544665; // isc_unique_key_violation
constexpr long kNoDuplicate = 335544349;        // isc_no_dup
constexpr long kLockConflict = 335544345;       // isc_lock_conflict
constexpr int kDefaultAttempts = 250;           // with the pause below, about five seconds
constexpr unsigned long kDefaultRetryMs = 20;

// True for the errors GetAccReg may answer by reading again; it rethrows the others at once.
bool writtenByAnother(const FbError& e)
{
    return e.HasCode(kUniqueKeyViolation) || e.HasCode(kNoDuplicate) || e.HasCode(kLockConflict);
}

} // namespace

// "ACCDEF" is tested first, so stable has no effect for it; any other name means the DAT or DATSS
// transaction. A std::exception while getting the data module or building the query becomes a null
// pointer, which the caller must check before use.
std::unique_ptr<FbQuery> CreateAccQuery(const QString& dbName, bool stable)
{
    try {
        TDM& d = dm();
        FbTransaction& tr = dbName == QLatin1String("ACCDEF") ? d.IBTransactionDEF
                            : stable                          ? d.IBTransactionDATSS
                                                              : d.IBTransactionDAT;
        return std::make_unique<FbQuery>(tr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Only 1 asks for the stable transaction; 0, 2 or -1 all give the ordinary one.
std::unique_ptr<FbQuery> CreateAccSQL(const QString& dbName, int stable)
{
    return CreateAccQuery(dbName, stable == 1);
}

// The caller's typeName, not the stored ATYPE, decides how the text is converted. A missing row is
// created with defaultText.
QVariant GetAccReg(const QString& group, const QString& key, const QString& typeName, const QString& defaultText)
{
    FbTransactionGuard tr(dm().IBTransactionDAT);
    QString text;
    // Two programs opening one data set at once may both find a setting missing: the one
    // whose default comes second reads what the first wrote (or, while the first has not
    // committed yet, tries again), never failing on the unique key.
    for (int attempt = 1;; ++attempt) {
        FbQuery q(tr, QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "));
        q.Bind({{"AGROUP", group}, {"ACODE", key}});
        q.Open();
        if (!q.Eof()) {
            text = q.FieldByName(QStringLiteral("ATEXT")).AsString();
            break;
        }
        q.Close();
        try {
            q.SetSQL(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
            q.Bind({{"AGROUP", group}, {"ACODE", key}, {"ATYPE", typeName}, {"ATEXT", defaultText}});
            q.ExecQuery();
            text = defaultText;
            break;
        } catch (const FbError& e) {
            // The last attempt rethrows. With 250 attempts there are at most 249 pauses of 20 ms,
            // 4.98 seconds in all.
            if (!writtenByAnother(e) || attempt == kDefaultAttempts)
                throw;
            // After a duplicate key the loop reads again without a pause.
            if (e.HasCode(kLockConflict))
                QThread::msleep(kDefaultRetryMs); // the other's insert is not committed yet
        }
    }
    // Committed before the conversion, so a newly inserted default stays stored even if FromText
    // throws.
    tr.Commit();
    // Empty text, stored or default, is converted as one blank; the row itself keeps the empty
    // text.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    return TypedSetting::FromText(typeName, text, false, true, QStringLiteral("GetAccReg"),
                                  group + QLatin1Char('/') + key);
}

// Updates the row if it exists, otherwise inserts it. An update leaves the stored ATYPE as it was,
// whatever typeName says.
void PutAccReg(const QString& group, const QString& key, const QString& typeName, const QVariant& value)
{
    FbTransactionGuard tr(dm().IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG"));
    q.AddLine(QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    q.Bind({{"AGROUP", group}, {"ACODE", key}});
    q.Open();
    // COUNT without GROUP BY yields one row even when nothing matches, so no Eof test is needed.
    const bool exists = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
    q.Close();
    if (exists) {
        q.SetSQL(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT"));
        q.AddLine(QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    } else {
        q.SetSQL(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)"));
        q.AddLine(QStringLiteral("VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
        // Bound here because only the INSERT has an ATYPE parameter.
        q.Bind({{"ATYPE", typeName}});
    }
    q.Bind({{"AGROUP", group}, {"ACODE", key}});
    QString text;
    // A value that ToText turns down is stored as NULL, not as empty text.
    if (TypedSetting::ToText(typeName, value, true, text))
        q.Bind({{"ATEXT", text}});
    else
        q.ParamByName(QStringLiteral("ATEXT")).Clear();
    q.ExecQuery();
    tr.Commit();
}

// Deleting a missing setting is no error. The next GetAccReg for the key inserts its caller's
// default again.
void DelAccReg(const QString& group, const QString& key)
{
    FbTransactionGuard tr(dm().IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("DELETE FROM ACCREG"));
    q.AddLine(QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    q.Bind({{"AGROUP", group}, {"ACODE", key}});
    q.ExecQuery();
    tr.Commit();
}

// Returns a file path for an image, the text for a メモ, and an invalid QVariant for a missing row
// or another kind.
QVariant GetAccRegBlob(const QString& group, const QString& key, const QString& typeName)
{
    (void)typeName; // the stored kind decides
    FbTransactionGuard tr(dm().IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY"));
    q.AddLine(QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY"));
    q.Bind({{"FGROUP", group}, {"FKEY", key}});
    q.Open();
    QVariant result;
    if (!q.Eof()) {
        const QString kind = q.FieldByName(QStringLiteral("FTYPE")).AsString();
        const QByteArray bytes = q.FieldByName(QStringLiteral("FVALUE")).AsBytes();
        bool image = false;
        const QString extension = blobKindExtension(kind, image);
        if (image) {
            // A new file of its own in the private temporary folder: created exclusively
            // (never through a planted link), and two reads in one second never collide.
            const QString tempDir = SystemDef().WINTEMPDIR.isEmpty() ? fnGetEnvironment(QString())
                                                                     : SystemDef().WINTEMPDIR;
            if (tempDir.isEmpty())
                throw std::runtime_error("no private temporary folder for the image");
            QTemporaryFile file(tempDir + QStringLiteral("/accreg-")
                                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
                                + QStringLiteral("-XXXXXX") + extension);
            // The file must outlive this function, since its path is the result; removing it later
            // falls to the caller.
            file.setAutoRemove(false);
            if (!file.open() || file.write(bytes) != bytes.size()) {
                // Built before remove(), which can reset the file's error text.
                const QString error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
                // gate: the image's own temporary file
                file.remove();
                throw std::runtime_error(error.toStdString());
            }
            result = file.fileName();
        } else if (kind == QStringLiteral("メモ")) {
            result = Cp932::ToUnicode(bytes);
        }
    }
    q.Close();
    tr.Commit();
    return result;
}

// For an image, value is the path of the file to store; for a メモ it is the text, stored as CP932.
// Any other kind stores NULL.
void PutAccRegBlob(const QString& group, const QString& key, const QString& kind, const QVariant& value)
{
    FbTransactionGuard tr(dm().IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("SELECT COUNT(FGROUP) AS RECCNT FROM ACCREG_BLOB_BINARY"));
    q.AddLine(QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)"));
    q.Bind({{"FGROUP", group}, {"FKEY", key}});
    q.Open();
    const bool exists = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
    q.Close();
    FbQuery put(tr, exists ? QStringLiteral("UPDATE ACCREG_BLOB_BINARY SET FTYPE=:FTYPE,FVALUE=:FVALUE")
                           : QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE)"));
    put.AddLine(exists ? QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY")
                       : QStringLiteral("VALUES(:FGROUP,:FKEY,:FTYPE,:FVALUE)"));
    put.Bind({{"FGROUP", group}, {"FKEY", key}, {"FTYPE", kind}});
    bool image = false;
    blobKindExtension(kind, image);
    if (image) {
        QFile file(value.toString());
        // An unreadable file throws before ExecQuery, so an existing row keeps its old picture.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(qPrintable(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString())));
        put.Bind({{"FVALUE", FbBindValue::Blob(file.readAll())}});
    } else if (kind == QStringLiteral("メモ")) {
        put.Bind({{"FVALUE", FbBindValue::Blob(Cp932::FromUnicode(value.toString()))}});
    } else {
        put.ParamByName(QStringLiteral("FVALUE")).Clear();
    }
    put.ExecQuery();
    tr.Commit();
}

// "True" and "true" count as true; "1", " TRUE" with its blank and empty text are false.
bool StrToBoolAcc(const QString& text)
{
    return text.toUpper() == QLatin1String("TRUE");
}

QString BoolToStrAcc(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}
