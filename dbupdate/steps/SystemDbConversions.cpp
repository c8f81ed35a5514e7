/*
 * Carries settings of the system database over to the form that newer steps expect. The office
 * conversion opens and closes the database itself, while the other two work in the caller's
 * transaction and leave the commit to it, so their rows and the version stamp stand or fall
 * together. They need the tables their step's script has prepared, so they run after it.
 */
#include "dbupdate/steps/SystemDbConversions.h"

#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "core/TSystemIniRec.h"
#include "core/TextFields.h"
#include "dbupdate/steps/MenuListOldHistory.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

const char kIntegerType[] = "整数";

// Takes everything after the first equals sign, so NAME=A=B gives A=B.
QString valueOf(const QString& lines, const char* name)
{
    return fnGetNameLine(lines, QString::fromUtf8(name)).section(QLatin1Char('='), 1);
}

// A typed setting of the operator as an integer; "0" is stored when it is missing.
int readIntSetting(FbTransaction& tr, int opCode, const QString& key)
{
    FbQuery q(tr, QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
    q.Bind({{"OPCODE", opCode}, {"SCODE", key}});
    q.Open();
    // Text that is not a number reads as 0, the same as a missing setting.
    if (!q.Eof())
        return q.Field(0).AsString().trimmed().toInt();
    q.Close();
    FbQuery ins(tr, QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,'0')"));
    ins.Bind({{"OPCODE", opCode}, {"SCODE", key}, {"STYPE", QString::fromUtf8(kIntegerType)}});
    ins.ExecQuery();
    return 0;
}

// Matching on operator and key replaces an existing row, so a repeated run adds no duplicates.
void writeIntSetting(FbTransaction& tr, int opCode, const QString& key, int value)
{
    FbQuery q(tr, QStringLiteral("UPDATE OR INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT)"));
    q.AddLine(QStringLiteral("VALUES(:OPCODE,:SCODE,:STYPE,:STEXT) MATCHING (OPCODE,SCODE)"));
    q.Bind({{"OPCODE", opCode}, {"SCODE", key}, {"STYPE", QString::fromUtf8(kIntegerType)},
            {"STEXT", QString::number(value)}});
    q.ExecQuery();
}

// Dictionary-open, associative-open, auto-open and no-input of one item.
struct ItemOpen
{
    int dictionary = 0, associative = 0, automatic = 0, noInput = 0;
};

// Mode 2 with input setting 1 gives associative, automatic and no-input. Mode 0 opens neither way,
// so the dictionary is chosen below, without automatic opening.
ItemOpen itemOpen(int mode, int inputSetting)
{
    ItemOpen o;
    if (mode == 1)
        o.dictionary = o.automatic = 1;
    if (mode == 2)
        o.associative = o.automatic = 1;
    if (inputSetting > 0)
        o.noInput = 1;
    if (o.dictionary != 1 && o.associative != 1)
        o.dictionary = 1;
    return o;
}

} // namespace

bool ConvertOfficeInfo()
{
    TSystemDef& sd = SystemDef();
    if (!dm().fnAccDefConnected(sd.HOSTNAME))
        return false;
    // Cleared before the read, so a failed read leaves no old office data behind.
    sd.OfficeName.clear();
    sd.OfficeAddress.clear();
    sd.OfficeTel.clear();
    sd.OfficeInfoSwitch = sd.OfficeInfoOptions = sd.OfficeConverted = 0;
    TSystemIniRec rec;
    rec.REC = 10;
    bool ok = dm().GetSysIni(rec);
    if (ok) {
        sd.OfficeName = valueOf(rec.SSTR, "NAME");
        sd.OfficeAddress = valueOf(rec.SSTR, "JYUSHO");
        sd.OfficeTel = valueOf(rec.SSTR, "TEL");
        sd.OfficeInfoSwitch = rec.RESERVE1;
        sd.OfficeInfoOptions = rec.RESERVE2;
        // With any other switch value the fields are still taken over, but the row is not written
        // back.
        if (sd.OfficeInfoSwitch == 1) {
            sd.OfficeConverted = 1;
            rec.RESERVE3 = 1;
            rec.RESERVE4 = rec.RESERVE5 = 0;
            const QString cr = QStringLiteral("\r");
            // The text is rebuilt from these three fields alone; other lines it held are dropped.
            rec.SSTR = QStringLiteral("NAME=") + sd.OfficeName + cr + QStringLiteral("JYUSHO=") + sd.OfficeAddress + cr
                       + QStringLiteral("TEL=") + sd.OfficeTel + cr;
            ok = dm().SetSysIni(rec);
        }
    }
    // Reached after a failed read or write too, so the connection does not stay open.
    dm().IBDatabaseDEF.Close();
    return ok;
}

void ConvertJobControl(FbTransaction& tr)
{
    FbQuery rows(tr, QStringLiteral("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL"));
    rows.AddLine(QStringLiteral("ORDER BY LEVELNO,PAGENO,MENUNO"));
    FbQuery ins(tr, QStringLiteral("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)"));
    ins.AddLine(QStringLiteral("VALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)"));
    for (rows.Open(); !rows.Eof(); rows.Next()) {
        const int level = rows.Field(0).AsInteger();
        const TOldMenuProc proc = FindOldMenuProc(level, rows.Field(1).AsInteger(), rows.Field(2).AsInteger());
        // A place that had no module has nothing to carry over, so its row is left out.
        if (proc.ModuleId.isEmpty())
            continue;
        ins.Bind({{"LEVELNO", level}, {"PROC_ID", proc.ModuleId}, {"PROC_OPTION", proc.Option}});
        ins.ExecQuery();
    }
}

void ConvertDicAutoSettings(FbTransaction& tr)
{
    struct Row { int opCode, tekMode, torMode; };
    // The operators are collected first, so their query is finished before settings are read and
    // written in the same transaction.
    std::vector<Row> operators;
    {
        FbQuery q(tr, QStringLiteral("SELECT OPCODE,DICTEKAUTO,DICTORAUTO FROM SYSDEF"));
        q.AddLine(QStringLiteral("ORDER BY OPCODE"));
        for (q.Open(); !q.Eof(); q.Next())
            operators.push_back({q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsInteger()});
    }
    for (const Row& op : operators) {
        // Reading also stores a 0 where the input setting is missing, so this step can add that
        // row as well.
        const ItemOpen tek = itemOpen(op.tekMode, readIntSetting(tr, op.opCode, QStringLiteral("摘要項目の入力区分")));
        const ItemOpen tor = itemOpen(op.torMode, readIntSetting(tr, op.opCode, QStringLiteral("取引先項目の入力区分")));
        // The keys are stored text and must match exactly, including the full-width underscore.
        const std::pair<const char*, int> values[] = {
            {"摘要＿辞書開く区分", tek.dictionary},   {"摘要＿連想開く区分", tek.associative},
            {"摘要＿自動開く区分", tek.automatic},    {"摘要＿入力なし区分", tek.noInput},
            {"取引先＿辞書開く区分", tor.dictionary}, {"取引先＿連想開く区分", tor.associative},
            {"取引先＿自動開く区分", tor.automatic},  {"取引先＿入力なし区分", tor.noInput},
        };
        for (const auto& [key, value] : values)
            writeIntSetting(tr, op.opCode, QString::fromUtf8(key), value);
    }
}
