/*
 * Carries catalogue rows between the database and TDataListRec. DataListColumns looks the columns
 * up by name once and remembers the last text of each column and the last period, so a caller that
 * keeps one object over many rows saves repeated conversions. ReadDataListFields fills a record
 * from those columns, and its DataListRead mode decides whether values stay as stored or are
 * adapted for a list. BindDataListParams goes the other way, setting a statement's parameters by
 * name.
 */
#include "core/DataListFields.h"

#include <iterator>

#include <QDateTime>

#include "core/DateText.h"
#include "core/FolderUtils.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"

namespace {

// The columns a catalogue row is read from; kColumnNames names them in this order.
enum Column {
    cREC, cROWNO, cDATACODE, cENTTEXT, cSHOUGOU, cNENDO, cKISHU, cKIMATU, cNETDRIVE, cPASNAME, cTANTOU,
    cDATATYPE, cCODETYPE, cDATALOCK, cKYOYULOCK, cVER_MAJOR, cVER_MINOR1, cVER_MINOR2, cVER_TEXT, cUPDATE_LOCK,
    cGASSAN, cDATA_STATUS, cYOBI1, cYOBI2, cYOBI3, cColumnCount
};
const char* const kColumnNames[] = {
    "REC", "ROWNO", "DATACODE", "ENTTEXT", "SHOUGOU", "NENDO", "KISHU", "KIMATU", "NETDRIVE", "PASNAME", "TANTOU",
    "DATATYPE", "CODETYPE", "DATALOCK", "KYOYULOCK", "VER_MAJOR", "VER_MINOR1", "VER_MINOR2", "VER_TEXT",
    "UPDATE_LOCK", "GASSAN", "DATA_STATUS", "YOBI1", "YOBI2", "YOBI3",
};
// Catches a column added in only one place, but not two names swapped: the enum value is the index
// into the names, so a wrong order would read the wrong column.
static_assert(std::size(kColumnNames) == cColumnCount && cColumnCount == DataListColumns::kCount);

// A column the query does not select reads as 0, so shorter selects can use the same reader.
int intOf(const DataListColumns& columns, Column column)
{
    const FbField* f = columns.Field(column);
    return f ? f->AsInteger() : 0;
}

QString textOf(const DataListColumns& columns, Column column)
{
    const FbField* f = columns.Field(column);
    return f ? f->AsString() : QString();
}

// A list read takes a row's text as it can, so that one row another tool wrote with bytes
// that are no Shift_JIS cannot empty the whole list: the first such column and its bytes
// are noted in the record (UNREADABLE) and the text is read loosely, for showing only.
QString listTextOf(DataListColumns& columns, Column column, TDataListRec& rec)
{
    // An entry not yet filled also has empty bytes, so an empty column counts as a match only once
    // the entry's text is non-null.
    const FbField* f = columns.Field(column);
    if (!f)
        return QString();
    const QByteArray bytes = f->AsBytes();
    DataListColumns::LastText& last = columns.Last(column);
    if (bytes == last.bytes && (!bytes.isEmpty() || !last.text.isNull()))
        return last.text; // only a text read cleanly is kept
    QString text;
    QByteArray bad;
    if (Cp932::TryToUnicode(bytes, text, &bad)) {
        // Unreadable bytes never get here. Were they kept too, the next row with the same bytes
        // would return early and miss its own UNREADABLE note.
        last = {bytes, text};
        return text;
    }
    // A later bad column in the same row does not replace the first note. Bytes 0x81 0xFF, for
    // example, are shown as "81 FF".
    if (rec.UNREADABLE.isEmpty())
        rec.UNREADABLE = QStringLiteral("項目 %1 のバイト「%2」は Shift_JIS で読めません。")
                             .arg(QLatin1String(kColumnNames[column]), QString::fromLatin1(bad.toHex(' ').toUpper()));
    return Cp932::ToUnicode(bytes);
}

// A missing or null column gives kZeroDate, the same value setDate binds for an invalid date.
QDate dateOf(const DataListColumns& columns, Column column)
{
    const FbField* f = columns.Field(column);
    if (!f || f->IsNull())
        return kZeroDate;
    return f->AsDate();
}

void setDate(FbParam& p, const QDate& d)
{
    p.SetDateTime(QDateTime(d.isValid() ? d : kZeroDate, QTime(0, 0), Qt::UTC)); // a zone-less midnight
}

// Formats the period again only when either date differs from the previous call; a null text marks
// an entry not yet filled.
QString periodTextOf(DataListColumns& columns, const QDate& from, const QDate& to)
{
    DataListColumns::LastPeriod& last = columns.Period();
    if (last.text.isNull() || last.from != from || last.to != to)
        last = {from, to, fnDateToWareki(from, to)};
    return last.text;
}

} // namespace

// A column that is not found stays null here, which is why the readers above test the pointer
// before using it.
DataListColumns::DataListColumns(FbQuery& q)
{
    for (int c = 0; c < kCount; ++c)
        m_fields[static_cast<size_t>(c)] = q.FindField(QLatin1String(kColumnNames[c]));
}

// For a single row: the columns are looked up anew on each call and nothing is remembered for the
// next.
void ReadDataListFields(FbQuery& q, TDataListRec& rec, DataListRead how)
{
    DataListColumns columns(q);
    ReadDataListFields(columns, rec, how);
}

void ReadDataListFields(DataListColumns& columns, TDataListRec& rec, DataListRead how)
{
    // Cleared first because listTextOf writes the note only while it is empty; a reused record
    // would otherwise carry the previous row's note.
    rec.UNREADABLE.clear();
    const auto text = [&columns, &rec, how](Column column) {
        return how == DataListRead::Stored ? textOf(columns, column) : listTextOf(columns, column, rec);
    };
    const auto number = [&columns](Column column) { return intOf(columns, column); };
    rec.REC = number(cREC);
    rec.ROWNO = number(cROWNO);
    rec.GROUPID = SystemDef().GROUPID;
    rec.DATACODE = text(cDATACODE);
    rec.ENTTEXT = text(cENTTEXT);
    rec.SHOUGOU = text(cSHOUGOU);
    rec.NENDO = number(cNENDO);
    rec.KISHU = dateOf(columns, cKISHU);
    rec.KIMATU = dateOf(columns, cKIMATU);
    rec.KIKANTEXT = periodTextOf(columns, rec.KISHU, rec.KIMATU);
    rec.NETDRIVE = number(cNETDRIVE);
    rec.PASNAME = text(cPASNAME);
    // Stored keeps the path exactly as the column has it. The list modes convert it before the
    // comparison with DATAPATH at the end.
    if (how != DataListRead::Stored)
        rec.PASNAME = ToHostPath(rec.PASNAME);
    rec.TANTOU = number(cTANTOU);
    rec.DATATYPE = number(cDATATYPE);
    rec.CODETYPE = number(cCODETYPE);
    rec.DATALOCK = number(cDATALOCK);
    rec.KYOYULOCK = how == DataListRead::ServerList ? 0 : number(cKYOYULOCK);
    rec.VER_MAJOR = number(cVER_MAJOR);
    rec.VER_MINOR1 = number(cVER_MINOR1);
    rec.VER_MINOR2 = number(cVER_MINOR2);
    rec.VER_TEXT = text(cVER_TEXT);
    rec.UPDATE_LOCK = number(cUPDATE_LOCK);
    rec.GASSAN = static_cast<uint8_t>(number(cGASSAN));
    rec.DATA_STATUS = static_cast<uint8_t>(number(cDATA_STATUS));
    rec.YOBI1 = text(cYOBI1);
    rec.YOBI2 = text(cYOBI2);
    rec.YOBI3 = text(cYOBI3);
    // Comes after the last text column, since any of them may have set UNREADABLE. ENTTEXT itself
    // stays without the note.
    rec.DISPNAME = rec.UNREADABLE.isEmpty() ? rec.ENTTEXT : QStringLiteral("%1（%2）").arg(rec.ENTTEXT, rec.UNREADABLE);
    if (how == DataListRead::ServerList)
        rec.NETDRIVE = 1;
    MakeDataPath(rec);
    // Compared only after MakeDataPath has run. A local row whose folder equals DATAPATH gets
    // NETDRIVE 0, whatever the column held.
    if (how == DataListRead::LocalList && rec.PASNAME == rec.DATAPATH)
        rec.NETDRIVE = 0;
}

// Walks the statement's own parameters, so one function serves statements that use different
// subsets of the columns. A name not listed here is left untouched. Values are written as the
// record holds them, including what a list read changed: the converted PASNAME, loosely read
// texts, KYOYULOCK and NETDRIVE. GROUPID comes from SystemDef, not from the record, and
// DRIVELETTER is derived from PASNAME.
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

// The query must name its count column RECCNT and have its parameters set beforehand; it is closed
// again before the count is returned.
int ReadCount(FbQuery& q)
{
    q.Open();
    const int count = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q.Close();
    return count;
}
