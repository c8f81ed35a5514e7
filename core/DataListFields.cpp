#include "core/DataListFields.h"

#include <QDateTime>

#include "core/DateText.h"
#include "core/FolderUtils.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"

namespace {

int intOf(FbQuery& q, const char* column)
{
    const FbField* f = q.FindField(QLatin1String(column));
    return f ? f->AsInteger() : 0;
}

QString textOf(FbQuery& q, const char* column)
{
    const FbField* f = q.FindField(QLatin1String(column));
    return f ? f->AsString() : QString();
}

// A list read takes a row's text as it can, so that one row another tool wrote with bytes
// that are no Shift_JIS cannot empty the whole list: the first such column and its bytes
// are noted in the record (UNREADABLE) and the text is read loosely, for showing only.
QString listTextOf(FbQuery& q, const char* column, TDataListRec& rec)
{
    const FbField* f = q.FindField(QLatin1String(column));
    if (!f)
        return QString();
    const QByteArray bytes = f->AsBytes();
    QString text;
    QByteArray bad;
    if (Cp932::TryToUnicode(bytes, text, &bad))
        return text;
    if (rec.UNREADABLE.isEmpty())
        rec.UNREADABLE = QStringLiteral("項目 %1 のバイト「%2」は Shift_JIS で読めません。")
                             .arg(QLatin1String(column), QString::fromLatin1(bad.toHex(' ').toUpper()));
    return Cp932::ToUnicode(bytes);
}

QDate dateOf(FbQuery& q, const char* column)
{
    const FbField* f = q.FindField(QLatin1String(column));
    if (!f || f->IsNull())
        return kZeroDate;
    return f->AsDate();
}

void setDate(FbParam& p, const QDate& d)
{
    p.SetDateTime(QDateTime(d.isValid() ? d : kZeroDate, QTime(0, 0), Qt::UTC)); // a zone-less midnight
}

} // namespace

void ReadDataListFields(FbQuery& q, TDataListRec& rec, DataListRead how)
{
    rec.UNREADABLE.clear();
    const auto text = [&q, &rec, how](const char* column) {
        return how == DataListRead::Stored ? textOf(q, column) : listTextOf(q, column, rec);
    };
    rec.REC = intOf(q, "REC");
    rec.ROWNO = intOf(q, "ROWNO");
    rec.GROUPID = SystemDef().GROUPID;
    rec.DATACODE = text("DATACODE");
    rec.ENTTEXT = text("ENTTEXT");
    rec.SHOUGOU = text("SHOUGOU");
    rec.NENDO = intOf(q, "NENDO");
    rec.KISHU = dateOf(q, "KISHU");
    rec.KIMATU = dateOf(q, "KIMATU");
    rec.KIKANTEXT = fnDateToWareki(rec.KISHU, rec.KIMATU);
    rec.NETDRIVE = intOf(q, "NETDRIVE");
    rec.PASNAME = text("PASNAME");
    if (how != DataListRead::Stored)
        rec.PASNAME = ToHostPath(rec.PASNAME);
    rec.TANTOU = intOf(q, "TANTOU");
    rec.DATATYPE = intOf(q, "DATATYPE");
    rec.CODETYPE = intOf(q, "CODETYPE");
    rec.DATALOCK = intOf(q, "DATALOCK");
    rec.KYOYULOCK = how == DataListRead::ServerList ? 0 : intOf(q, "KYOYULOCK");
    rec.VER_MAJOR = intOf(q, "VER_MAJOR");
    rec.VER_MINOR1 = intOf(q, "VER_MINOR1");
    rec.VER_MINOR2 = intOf(q, "VER_MINOR2");
    rec.VER_TEXT = text("VER_TEXT");
    rec.UPDATE_LOCK = intOf(q, "UPDATE_LOCK");
    rec.GASSAN = static_cast<uint8_t>(intOf(q, "GASSAN"));
    rec.DATA_STATUS = static_cast<uint8_t>(intOf(q, "DATA_STATUS"));
    rec.YOBI1 = text("YOBI1");
    rec.YOBI2 = text("YOBI2");
    rec.YOBI3 = text("YOBI3");
    rec.DISPNAME = rec.UNREADABLE.isEmpty() ? rec.ENTTEXT : QStringLiteral("%1（%2）").arg(rec.ENTTEXT, rec.UNREADABLE);
    if (how == DataListRead::ServerList)
        rec.NETDRIVE = 1;
    MakeDataPath(rec);
    if (how == DataListRead::LocalList && rec.PASNAME == rec.DATAPATH)
        rec.NETDRIVE = 0;
}

void BindDataListParams(FbQuery& q, const TDataListRec& rec)
{
    for (int i = 0; i < q.ParamCount(); ++i) {
        FbParam& p = q.Param(i);
        const QString name = p.Name().toUpper();
        if (name == QLatin1String("REC"))
            p.SetInteger(rec.REC);
        else if (name == QLatin1String("ROWNO"))
            p.SetInteger(rec.ROWNO);
        else if (name == QLatin1String("GROUPID"))
            p.SetInteger(SystemDef().GROUPID);
        else if (name == QLatin1String("DRIVELETTER"))
            p.SetString(SharedRootLetter(rec.PASNAME));
        else if (name == QLatin1String("DATACODE"))
            p.SetString(rec.DATACODE);
        else if (name == QLatin1String("ENTTEXT"))
            p.SetString(rec.ENTTEXT);
        else if (name == QLatin1String("SHOUGOU"))
            p.SetString(rec.SHOUGOU);
        else if (name == QLatin1String("PASNAME"))
            p.SetString(rec.PASNAME);
        else if (name == QLatin1String("NENDO"))
            p.SetInteger(rec.NENDO);
        else if (name == QLatin1String("KISHU"))
            setDate(p, rec.KISHU);
        else if (name == QLatin1String("KIMATU"))
            setDate(p, rec.KIMATU);
        else if (name == QLatin1String("NETDRIVE"))
            p.SetInteger(rec.NETDRIVE);
        else if (name == QLatin1String("DATATYPE"))
            p.SetInteger(rec.DATATYPE);
        else if (name == QLatin1String("CODETYPE"))
            p.SetInteger(rec.CODETYPE);
        else if (name == QLatin1String("DATALOCK"))
            p.SetInteger(rec.DATALOCK);
        else if (name == QLatin1String("KYOYULOCK"))
            p.SetInteger(rec.KYOYULOCK);
        else if (name == QLatin1String("TANTOU"))
            p.SetInteger(rec.TANTOU);
        else if (name == QLatin1String("VER_MAJOR"))
            p.SetInteger(rec.VER_MAJOR);
        else if (name == QLatin1String("VER_MINOR1"))
            p.SetInteger(rec.VER_MINOR1);
        else if (name == QLatin1String("VER_MINOR2"))
            p.SetInteger(rec.VER_MINOR2);
        else if (name == QLatin1String("VER_TEXT"))
            p.SetString(rec.VER_TEXT);
        else if (name == QLatin1String("UPDATE_LOCK"))
            p.SetInteger(rec.UPDATE_LOCK);
        else if (name == QLatin1String("GASSAN"))
            p.SetInteger(rec.GASSAN);
        else if (name == QLatin1String("DATA_STATUS"))
            p.SetInteger(rec.DATA_STATUS);
        else if (name == QLatin1String("YOBI1"))
            p.SetString(rec.YOBI1);
        else if (name == QLatin1String("YOBI2"))
            p.SetString(rec.YOBI2);
        else if (name == QLatin1String("YOBI3"))
            p.SetString(rec.YOBI3);
    }
}

int ReadCount(FbQuery& q)
{
    q.Open();
    const int count = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q.Close();
    return count;
}
