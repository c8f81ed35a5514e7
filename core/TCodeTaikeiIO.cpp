/*
 * Turns a comma-separated definition file into a USERCODE row. UpdateCodeTaikei decodes the file,
 * ParseDefinition files its lines into eight blobs and takes the header fields from kind 1,
 * CheckSeihinKbn may refuse the result, and UpDateRecored writes it in one transaction.
 * Constructing the object already runs KubunSyufuku on the system database, so the data module
 * must exist by then. That repair reads the header back from the first line of INIDAT1, so it
 * depends on the line format blobText writes.
 */
#include "core/TCodeTaikeiIO.h"

#include <QFile>

#include <exception>

#include "core/FbErrorLog.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TMojiBunkatu.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"

namespace {

int numberOr0(const QString& text)
{
    return text.toInt(); // 0 for a text that is no number
}

// The blob (0-based) that receives a line of the record kind; -1 for none.
int blobOfKind(int kind)
{
    // Kinds 1 to 8 map straight to their blob, so kind 3 gives index 2, which is stored as
    // INIDAT3. The two-digit kinds join the blob of their first digit: 21 goes to index 1 and 71
    // to index 6.
    if (kind >= 1 && kind <= 8)
        return kind - 1;
    if (kind == 21 || kind == 22)
        return 1;
    if (kind >= 31 && kind <= 34)
        return 2;
    if (kind == 71)
        return 6;
    return -1;
}

QByteArray blobText(const QStringList& lines)
{
    // Every line ends in CRLF, the last one included; a kind without lines gives an empty text.
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return Cp932::FromUnicode(text);
}

} // namespace

TCodeTaikeiIO::TCodeTaikeiIO()
{
    KubunSyufuku();
}

TCodeTaikeiRec2 TCodeTaikeiIO::ParseDefinition(const QStringList& lines, int schemeNo)
{
    TCodeTaikeiRec2 rec;
    rec.RECNO = schemeNo;
    TMojiBunkatu splitter;
    splitter.Separator = QLatin1Char(',');
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        splitter.Split(line);
        bool ok = false;
        const int kind = splitter.GetItem(0).toInt(&ok);
        const int blob = ok ? blobOfKind(kind) : -1;
        // Lines whose first field is no number or an unlisted kind, such as 9 or 35, are dropped
        // here.
        if (blob < 0)
            continue;
        rec.INIDAT[static_cast<size_t>(blob)] << line;
        // Each kind 1 line overwrites the header fields, so the last one decides them, while all
        // of them are kept in INIDAT1.
        if (kind == 1) {
            rec.NAME = splitter.GetItem(1);
            rec.DATATYPE = numberOr0(splitter.GetItem(2));
            rec.CODETYPE = numberOr0(splitter.GetItem(3));
            // A header without a sixth field names no product kind.
            rec.SEIHINKBN = splitter.GetItem(5);
        }
    }
    return rec;
}

bool TCodeTaikeiIO::UpdateCodeTaikei(const QString& fileName, int schemeNo)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = Cp932::ToUnicode(f.readAll()).split(QLatin1Char('\n'));
    // Splitting at the line feed and then dropping a trailing carriage return accepts both CRLF
    // and LF files.
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    const TCodeTaikeiRec2 rec = ParseDefinition(lines, schemeNo);
    QString message;
    // Checked before any write, so a refused file leaves the row as it was. A file without a
    // header arrives here with the kind "-", which is not empty and so does not pass as an unnamed
    // kind.
    if (!CheckSeihinKbn(rec.SEIHINKBN, message)) {
        ShowInfo(message);
        return false;
    }
    return UpDateRecored(rec);
}

bool TCodeTaikeiIO::CheckSeihinKbn(const QString& seihinKbn, QString& message) const
{
    const QString expected = AppInfo().OEM + AppInfo().VerTest;
    const bool passed = IsFederationEdition() ? seihinKbn == expected : (seihinKbn.isEmpty() || seihinKbn == expected);
    if (!passed)
        message = QStringLiteral("このプログラムでは、該当のデータ（製品区分）を処理することが出来ません。") + AppInfo().AppTitle
                  + QStringLiteral("以外で作成されたデータの可能性があります。");
    return passed;
}

bool TCodeTaikeiIO::UpDateRecored(const TCodeTaikeiRec2& rec)
{
    // numberOr0 turns a missing or unreadable type into 0, so a broken header stops here without a
    // message and before the database is touched.
    if (rec.NAME.isEmpty() || rec.DATATYPE == 0 || rec.CODETYPE == 0)
        return false;
    const QString message = QStringLiteral("コード体系の更新に失敗しました。");
    try {
        FbTransactionGuard tr(dm().IBTransactionDEF);
        // A scheme number without its row gets one: a plain UPDATE would meet no row and
        // lose the scheme while the save reports success.
        FbQuery q(tr, QStringLiteral("UPDATE OR INSERT INTO USERCODE (RECNO,NAME,DATATYPE,CODETYPE,"));
        q.AddLine(QStringLiteral("INIDAT1,INIDAT2,INIDAT3,INIDAT4,INIDAT5,INIDAT6,INIDAT7,INIDAT8)"));
        q.AddLine(QStringLiteral("VALUES (:RECNO,:NAME,:DATATYPE,:CODETYPE,:INIDAT1,:INIDAT2,:INIDAT3,:INIDAT4,"
                                 ":INIDAT5,:INIDAT6,:INIDAT7,:INIDAT8) MATCHING (RECNO)"));
        q.Bind({{"RECNO", rec.RECNO}, {"NAME", rec.NAME}, {"DATATYPE", rec.DATATYPE}, {"CODETYPE", rec.CODETYPE}});
        // The parameters are numbered from 1 and the array from 0: INIDAT[0] goes to INIDAT1.
        for (int i = 0; i < 8; ++i)
            q.ParamByName(QStringLiteral("INIDAT%1").arg(i + 1)).SetBlob(blobText(rec.INIDAT[static_cast<size_t>(i)]));
        q.ExecQuery();
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TCodeTaikeiIO.UpDateRecored"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

// Looks only at rows stored with both types 1 and takes the types again from their own header. A
// header starting "1,name,3,1" turns such a row into data type 3, code type 1. Failures are
// reported here, not passed on as these exceptions.
void TCodeTaikeiIO::KubunSyufuku()
{
    const QString message = QStringLiteral("コード体系の区分修復に失敗しました。");
    try {
        FbTransactionGuard tr(dm().IBTransactionDEF);
        FbQuery rows(tr, QStringLiteral("SELECT RECNO,INIDAT1 FROM USERCODE"));
        rows.AddLine(QStringLiteral("WHERE DATATYPE=1 AND CODETYPE=1"));
        FbQuery upd(tr, QStringLiteral("UPDATE USERCODE SET DATATYPE=:DATATYPE,CODETYPE=:CODETYPE"));
        upd.AddLine(QStringLiteral("WHERE RECNO=:RECNO"));
        TMojiBunkatu splitter;
        splitter.Separator = QLatin1Char(',');
        for (rows.Open(); !rows.Eof(); rows.Next()) {
            splitter.Split(Cp932::ToUnicode(rows.Field(1).AsBytes()).section(QStringLiteral("\r\n"), 0, 0));
            const int dataType = numberOr0(splitter.GetItem(2));
            const int codeType = numberOr0(splitter.GetItem(3));
            // The header agrees with the stored data type, so the row stays as it is.
            if (dataType == 1)
                continue;
            upd.Bind({{"DATATYPE", dataType}, {"CODETYPE", codeType}, {"RECNO", rows.Field(0).AsInteger()}});
            upd.ExecQuery();
        }
        rows.Close();
        // All repaired rows are committed together, after the loop has finished.
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TCodeTaikeiIO.KubunSyufuku"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
}
