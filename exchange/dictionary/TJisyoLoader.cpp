/*
 * Exports and imports the description and customer dictionaries as text files of class lines and
 * entry lines. Both directions describe a dictionary by one Dictionary record with its tables and
 * record kinds. An import checks the file first, then in one transaction deletes the old entries,
 * renumbers the target's classes and walks the lines: class lines fill ClassMap, and entry lines
 * look up their class there and their accounts in the code cache. Class lines must therefore come
 * before their entries. FileVer decides which entry kind is written and how the cache is sorted,
 * so the methods change it through SetFileVer.
 */
#include "exchange/dictionary/TJisyoLoader.h"

#include <QDateTime>
#include <QRegularExpression>

#include <stdexcept>

#include "core/AccTaxCmp.h"
#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

const QString kVersion11 = QStringLiteral("1.1");
// Fields of a class line and of an entry line.
constexpr int kClassFields = 6;
// Fields of an entry line, counted from 0: 0 kind, 1 CREC, 2 SCODE, 3 KANA, 4 TEXT, 5 TEKTEXT, 6
// to 9 the KAR_ codes, 10 to 13 the KAS_ codes, 14 WAITFLG, 15 TAXOLD, 16 TAXNUM, 17 MOVEMENT, 18
// HAIBUN, 19 RTIME. exportDictionary and importEntry both rely on this order.
constexpr int kEntryFields = 20;
const QString kTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

// An empty facility code becomes one blank, both in the file and in the keys built from it, so the
// two forms compare equal.
QString blankWhenEmpty(const QString& scode)
{
    return scode.isEmpty() ? QStringLiteral(" ") : scode;
}

int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Runs a loader operation: a database error goes to the error log under the routine's
// name before it is raised again.
template <class F>
void logged(const char* routine, F&& work)
{
    try {
        work();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TJisyoLoader.") + QLatin1String(routine), QString());
        throw;
    }
}

} // namespace

// The tables and record kinds of one dictionary. The class tables number their classes
// per facility, so class rows are always addressed with their facility.
struct TJisyoLoader::Dictionary
{
    QString classTable;
    QString entryTable;
    QString classKind;
    QString writeEntryKind;
    bool customer;

    QStringList entryKinds() const
    {
        // "200" gives "201" and "202"; "300" gives "301" and "302". An import accepts both, while
        // an export writes only writeEntryKind.
        const QChar first = classKind.at(0);
        return {first + QStringLiteral("01"), first + QStringLiteral("02")};
    }
};

TJisyoLoader::TJisyoLoader()
{
    FileKind = QStringLiteral("摘要・取引先辞書設定");
    SetFileVer(kVersion11);
    Reset();
}

void TJisyoLoader::Reset()
{
    // Clears what belongs to one run. SCode, FileVer and the record kinds are settings and
    // survive; SkippedEntries stays readable until the next run.
    Lines.clear();
    ClassMap.clear();
    SkippedEntries.clear();
    m_fileClassNames.clear();
    m_codeCache.clear();
    m_codeCacheSCode.clear();
    m_codeCacheLoaded = false;
}

void TJisyoLoader::SetFileVer(const QString& version)
{
    FileVer = version;
    // Only the exact text "1.1" selects 202 and 302; any other version, 1.0 for example, selects
    // 201 and 301. The last digit later tells exportDictionary and resolve which account code is
    // meant: 1 for KCODE, 2 for USERCODE.
    const bool byUserCode = version == kVersion11;
    TekClassKind = QStringLiteral("200");
    TekEntryKind = byUserCode ? QStringLiteral("202") : QStringLiteral("201");
    TorClassKind = QStringLiteral("300");
    TorEntryKind = byUserCode ? QStringLiteral("302") : QStringLiteral("301");
}

int TJisyoLoader::CountRecords()
{
    try {
        // Counts only the kinds of the current version, so ImportJisyo takes over the file's
        // version before it calls this. Class lines count as records as well.
        QStringList kinds;
        if (description())
            kinds << TekClassKind << TekEntryKind;
        if (customer())
            kinds << TorClassKind << TorEntryKind;
        int count = 0;
        for (const QString& line : Lines) {
            if (line.startsWith(QStringLiteral("//")))
                continue;
            const QString kind = fields(line).value(0).trimmed();
            if (!kind.isEmpty() && kinds.contains(kind))
                ++count;
        }
        return count;
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- export ----

bool TJisyoLoader::ExportJisyo(const QString& fileName)
{
    Reset();
    if (fileName.trimmed().isEmpty())
        return false;
    FbTransactionGuard guard(transaction());
    try {
        logged("ExportJisyo", [&] {
            WriteHeader();
            if (description())
                exportDictionary({QStringLiteral("TEKDICTI"), QStringLiteral("TEKDIC"), TekClassKind, TekEntryKind, false});
            if (customer())
                exportDictionary({QStringLiteral("TORDICTI"), QStringLiteral("TORDIC"), TorClassKind, TorEntryKind, true});
        });
    } catch (...) {
        // An export only reads: what it started is ended the ordinary way.
        try {
            guard.Commit();
        } catch (const FbError&) {
            // the first failure is the one the caller sees
        }
        throw;
    }
    // The file is written only after the reads have succeeded, so a failed read leaves an existing
    // file untouched.
    guard.Commit();
    saveLines(fileName);
    return true;
}

void TJisyoLoader::exportDictionary(const Dictionary& dic)
{
    const QString where = AllSCode ? QString() : QStringLiteral(" WHERE SCODE=:SCODE");
    FbQuery classes(transaction(), QStringLiteral("SELECT CREC,SCODE,SORTCODE,TEXT,MOVEMENT FROM %1%2 ORDER BY SCODE,SORTCODE")
                                       .arg(dic.classTable, where));
    if (!AllSCode)
        classes.Bind({{"SCODE", SCode}});
    QString facility;
    int position = 0;
    for (classes.Open(); !classes.Eof(); classes.Next()) {
        const QString scode = classes.FieldByName(QStringLiteral("SCODE")).AsString();
        // The position restarts at 1 for each facility, which relies on the ORDER BY SCODE:
        // facilities A, A, B give 1, 2, 1. This rank goes to the file instead of SORTCODE, which
        // may have gaps.
        position = (position == 0 || scode != facility) ? 1 : position + 1;
        facility = scode;
        Lines << textField(dic.classKind) + numberField(classes.FieldByName(QStringLiteral("CREC")).AsInt64())
                     + textField(blankWhenEmpty(scode)) + numberField(position)
                     + textField(encoded(classes.FieldByName(QStringLiteral("TEXT")).AsString()))
                     + numberField(classes.FieldByName(QStringLiteral("MOVEMENT")).AsInt64());
    }
    classes.Close();

    const bool byUserCode = dic.writeEntryKind.endsWith(QLatin1Char('2'));
    QStringList sql;
    // TEKTEXT is read for customers only and HAIBUN for descriptions only, with 0 standing in for
    // customers, so the loop below can write one layout of 20 fields. The inner join drops an
    // entry without a class; the left joins keep an entry whose account is missing from KAMOKUMST.
    sql << (dic.customer ? QStringLiteral("SELECT T.CREC,T.KANA,T.TEXT,T.TEKTEXT,T.SCODE,")
                         : QStringLiteral("SELECT T.CREC,T.KANA,T.TEXT,T.SCODE,"))
        << QStringLiteral("T.KAR_KCODE,T.KAR_HCODE,T.KAR_BCODE,T.KAR_TAXCODE,K1.USERCODE AS KAR_UC_KCODE,")
        << QStringLiteral("T.KAS_KCODE,T.KAS_HCODE,T.KAS_BCODE,T.KAS_TAXCODE,K2.USERCODE AS KAS_UC_KCODE,")
        << (dic.customer ? QStringLiteral("T.WAITFLG,T.TAXOLD,T.TAXNUM,T.MOVEMENT,0 AS HAIBUN,T.RTIME FROM TORDIC T")
                         : QStringLiteral("T.WAITFLG,T.TAXOLD,T.TAXNUM,T.MOVEMENT,T.HAIBUN,T.RTIME FROM TEKDIC T"))
        // customer classes are numbered per facility: the entry's class is the one of its facility
        << (dic.customer ? QStringLiteral("INNER JOIN TORDICTI H ON (H.CREC=T.CREC AND H.SCODE=T.SCODE)")
                         : QStringLiteral("INNER JOIN TEKDICTI H ON (H.CREC=T.CREC)"))
        << QStringLiteral("LEFT  JOIN KAMOKUMST K1 ON (T.KAR_KCODE=K1.KCODE)")
        << QStringLiteral("LEFT  JOIN KAMOKUMST K2 ON (T.KAS_KCODE=K2.KCODE)");
    if (!AllSCode)
        sql << QStringLiteral("WHERE H.SCODE=:SCODE");
    sql << QStringLiteral("ORDER BY H.SCODE,H.SORTCODE,T.KANA");
    FbQuery entries(transaction(), sql.join(QLatin1Char('\n')));
    if (!AllSCode)
        entries.Bind({{"SCODE", SCode}});
    const auto text = [&](const char* name) { return entries.FieldByName(QLatin1String(name)).AsString(); };
    const auto number = [&](const char* name) { return entries.FieldByName(QLatin1String(name)).AsInt64(); };
    for (entries.Open(); !entries.Eof(); entries.Next()) {
        const FbField& rtime = entries.FieldByName(QStringLiteral("RTIME"));
        // RTIME goes out only when DicKind is 0 and the column has a value; otherwise the field is
        // written empty, which keeps the count at 20.
        const QString rtimeText = DicKind == 0 && !rtime.IsNull() ? rtime.AsDateTime().toString(kTimeFormat) : QString();
        Lines << textField(dic.writeEntryKind) + numberField(number("CREC")) + textField(blankWhenEmpty(text("SCODE")))
                     + textField(text("KANA")) + textField(encoded(text("TEXT")))
                     + textField(dic.customer ? encoded(text("TEKTEXT")) : QString())
                     + textField(byUserCode ? text("KAR_UC_KCODE") : text("KAR_KCODE")) + textField(text("KAR_HCODE"))
                     + textField(text("KAR_BCODE")) + textField(text("KAR_TAXCODE"))
                     + textField(byUserCode ? text("KAS_UC_KCODE") : text("KAS_KCODE")) + textField(text("KAS_HCODE"))
                     + textField(text("KAS_BCODE")) + textField(text("KAS_TAXCODE")) + numberField(number("WAITFLG"))
                     + numberField(number("TAXOLD")) + numberField(number("TAXNUM")) + numberField(number("MOVEMENT"))
                     + numberField(number("HAIBUN")) + textField(rtimeText);
    }
}

// ---- import ----

bool TJisyoLoader::ImportJisyo(const QString& fileName)
{
    Reset();
    if (fileName.trimmed().isEmpty())
        return false;
    loadLines(fileName);
    // CheckHeader compares with the loader's own FileVer, so it has to run before SetFileVer takes
    // over the version of the file.
    if (Lines.isEmpty() || !CheckHeader())
        return false;
    // Codes resolve in the order of the version the file was written in.
    const QString ownVersion = FileVer;
    const QString fileVersion = HeaderFileVer();
    if (!fileVersion.isEmpty())
        SetFileVer(fileVersion);
    // Puts FileVer and the record kinds back on every way out, exceptions included, so a later
    // export writes the loader's own version.
    struct RestoreVersion
    {
        TJisyoLoader& loader;
        QString version;
        ~RestoreVersion() { loader.SetFileVer(version); }
    } restoreVersion{*this, ownVersion};
    if (CountRecords() == 0)
        return false;
    // Class names come first, since checkFieldCounts names a rejected entry by its class.
    indexFileClasses();
    checkFieldCounts(); // before anything is changed

    FbTransactionGuard guard(transaction()); // rolls back what it started when a step fails
    // Both dictionaries and the commit are one unit: if the second dictionary fails, the first is
    // rolled back with it. A database error in the commit is logged too.
    logged("ImportJisyo", [&] {
        if (description())
            importDictionary({QStringLiteral("TEKDICTI"), QStringLiteral("TEKDIC"), TekClassKind, TekEntryKind, false});
        if (customer())
            importDictionary({QStringLiteral("TORDICTI"), QStringLiteral("TORDIC"), TorClassKind, TorEntryKind, true});
        guard.Commit();
    });
    return true;
}

// A record that the import would read must carry exactly the fields of its kind: a short one
// would give a class an empty name or an entry empty accounts, and one with more (a reading
// holding a quotation mark that split a field) would shift its fields, losing its text.
void TJisyoLoader::checkFieldCounts()
{
    // Both entry kinds are checked whatever the version, because importDictionary accepts both.
    QStringList classKinds, entryKinds;
    if (description()) {
        classKinds << TekClassKind;
        entryKinds << QStringLiteral("201") << QStringLiteral("202");
    }
    if (customer()) {
        classKinds << TorClassKind;
        entryKinds << QStringLiteral("301") << QStringLiteral("302");
    }
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString& line = Lines.at(i);
        if (line.startsWith(QStringLiteral("//")))
            continue;
        const QStringList f = fields(line);
        const QString kind = f.value(0);
        const int needed = classKinds.contains(kind) ? kClassFields : entryKinds.contains(kind) ? kEntryFields : 0;
        // the comma that ends a line adds one empty field, which does not count
        const qsizetype count = f.size() - (line.trimmed().endsWith(QLatin1Char(',')) ? 1 : 0);
        // An exported entry ends with a comma: 21 fields are split, 1 is taken off, and 20 match.
        // The line number in the message counts the header lines too.
        if (needed != 0 && count != needed)
            throw std::runtime_error((count < needed ? QStringLiteral("%1行目（%2）の項目が足りません（%3項目、種別%4は%5項目）。")
                                                     : QStringLiteral("%1行目（%2）の項目が多すぎます（%3項目、種別%4は%5項目）。"))
                                         .arg(i + 1)
                                         .arg(entryName(f))
                                         .arg(count)
                                         .arg(kind)
                                         .arg(needed)
                                         .toStdString());
    }
}

QString TJisyoLoader::facilityOf(const QStringList& f) const
{
    // With one chosen facility the file's own code in field 2 is ignored, so a file written for
    // one facility can be read into another.
    return blankWhenEmpty(AllSCode ? f.value(2) : SCode);
}

QString TJisyoLoader::encoded(const QString& text) const
{
    // KeepTexts leaves tabs and quotation marks as they are. Line breaks go in either case, since
    // one would split the record over two lines.
    return KeepTexts ? QString(text).remove(QRegularExpression(QStringLiteral("[\r\n]"))) : EncodeText(text, true);
}

QString TJisyoLoader::decoded(const QString& text) const
{
    return KeepTexts ? text : DecodeText(text, true);
}

// The class names the file gives, so that an entry can be named by its class.
void TJisyoLoader::indexFileClasses()
{
    m_fileClassNames.clear();
    for (const QString& line : std::as_const(Lines)) {
        if (line.startsWith(QStringLiteral("//")))
            continue;
        const QStringList f = fields(line);
        const QString kind = f.value(0);
        // The key holds kind, file CREC and facility, for example 200-3-001, because the same CREC
        // can occur in several facilities and in both dictionaries.
        if (kind == TekClassKind || kind == TorClassKind)
            m_fileClassNames.insert(QStringLiteral("%1-%2-%3").arg(kind, f.value(1), facilityOf(f)), decoded(f.value(4)));
    }
}

// "摘要辞書、分類「…」、読み「…」" for an entry line; a class line gives its own name.
QString TJisyoLoader::entryName(const QStringList& f) const
{
    const QString kind = f.value(0);
    const bool customerKind = kind.startsWith(QLatin1Char('3'));
    const QString dictionary = customerKind ? QStringLiteral("取引先辞書") : QStringLiteral("摘要辞書");
    if (kind == TekClassKind || kind == TorClassKind)
        return QStringLiteral("%1、分類「%2」").arg(dictionary, decoded(f.value(4)));
    const QString classKind = customerKind ? TorClassKind : TekClassKind;
    const QString className = m_fileClassNames.value(QStringLiteral("%1-%2-%3").arg(classKind, f.value(1), facilityOf(f)));
    return QStringLiteral("%1、分類「%2」、読み「%3」").arg(dictionary, className, f.value(3));
}

void TJisyoLoader::prepareClasses(const Dictionary& dic)
{
    const QString where = AllSCode ? QString() : QStringLiteral(" WHERE SCODE=:SCODE");
    const auto bindScode = [&](FbQuery& q) {
        if (!AllSCode)
            q.Bind({{"SCODE", SCode}});
    };
    // Entries are replaced, not merged: those of the chosen facility, or of all facilities, go
    // before the file's entries are inserted.
    FbQuery del(transaction(), QStringLiteral("DELETE FROM %1%2").arg(dic.entryTable, where));
    bindScode(del);
    del.ExecQuery();
    // Names are blanked only in a run over all facilities, so there a class the file does not name
    // ends up empty. With one facility such a class keeps its name.
    if (AllSCode) {
        FbQuery clear(transaction(), QStringLiteral("UPDATE %1 SET TEXT=''").arg(dic.classTable));
        clear.ExecQuery();
    }
    FbQuery classes(transaction(), QStringLiteral("SELECT CREC,SCODE FROM %1%2 ORDER BY SCODE,SORTCODE").arg(dic.classTable, where));
    bindScode(classes);
    // importClass finds a class by its position, so SORTCODE must run without gaps: 2, 5, 9 become
    // 1, 2, 3. The facility is in the WHERE because CREC alone could also hit a class of another
    // facility.
    FbQuery renumber(transaction(),
                     QStringLiteral("UPDATE %1 SET SORTCODE=:SORTCODE WHERE CREC=:CREC AND SCODE=:SCODE").arg(dic.classTable));
    QString facility;
    int position = 0;
    for (classes.Open(); !classes.Eof(); classes.Next()) {
        const QString scode = classes.Field(1).AsString();
        position = (position == 0 || scode != facility) ? 1 : position + 1;
        facility = scode;
        renumber.Bind({{"SORTCODE", position}, {"CREC", classes.Field(0).AsInt64()}, {"SCODE", scode}});
        renumber.ExecQuery();
        renumber.Close();
    }
}

void TJisyoLoader::importDictionary(const Dictionary& dic)
{
    prepareClasses(dic);
    // A file CREC has a meaning only within its dictionary, so the map starts empty for each.
    ClassMap.clear();
    const QStringList entryKinds = dic.entryKinds();
    QString facility;
    int position = 0;
    for (const QString& line : std::as_const(Lines)) {
        if (line.startsWith(QStringLiteral("//")))
            continue;
        const QStringList f = fields(line);
        const QString kind = f.value(0);
        const QString scode = facilityOf(f);
        if (kind == dic.classKind) {
            // The position is counted from the class lines as they come; the position field in the
            // file is not read. A facility's class lines must therefore stand together and in
            // order, as the export writes them.
            position = (position == 0 || scode != facility) ? 1 : position + 1;
            facility = scode;
            importClass(dic, f, scode, position);
        } else if (entryKinds.contains(kind)) {
            importEntry(dic, f, scode);
        } else {
            continue;
        }
        // facilityOf does not read SCode while AllSCode is set, so changing it here does not
        // disturb the lines that follow.
        if (AllSCode)
            SCode = scode; // the last facility read stays named
    }
}

void TJisyoLoader::importClass(const Dictionary& dic, const QStringList& f, const QString& scode, int position)
{
    // Classes are renamed, not inserted. If the target has no row at this position, the update
    // changes nothing and the select below finds none.
    FbQuery name(transaction(), QStringLiteral("UPDATE %1 SET TEXT=:TEXT WHERE SCODE=:SCODE AND SORTCODE=:SORTCODE").arg(dic.classTable));
    name.Bind({{"TEXT", decoded(f.value(4))}, {"SCODE", scode}, {"SORTCODE", position}});
    name.ExecQuery();
    FbQuery crec(transaction(), QStringLiteral("SELECT CREC FROM %1 WHERE SCODE=:SCODE AND SORTCODE=:SORTCODE").arg(dic.classTable));
    crec.Bind({{"SCODE", scode}, {"SORTCODE", position}});
    crec.Open();
    // 0 marks a class without a counterpart in the target; importEntry then skips its entries.
    const qint64 target = crec.Eof() ? 0 : crec.Field(0).AsInt64();
    // Maps the file's number to the target's: class 12 of facility 001 that lands on target CREC 5
    // is kept as 12-001=5.
    ClassMap << QStringLiteral("%1-%2=%3").arg(f.value(1), scode).arg(target);
}

void TJisyoLoader::importEntry(const Dictionary& dic, const QStringList& f, const QString& scode)
{
    // The closing = keeps facility 1 from matching facility 10: 3-1= is no prefix of 3-10=7.
    const QString key = QStringLiteral("%1-%2=").arg(f.value(1), scode);
    qint64 crec = 0;
    for (const QString& line : std::as_const(ClassMap)) {
        if (line.startsWith(key)) {
            crec = line.mid(key.size()).toLongLong();
            break;
        }
    }
    if (crec == 0) {
        SkippedEntries << entryName(f); // the target has no class at that position: told by the caller
        return;
    }
    // The cache is kept while entries of the same facility follow, so a file grouped by facility
    // costs one query for each.
    if (!m_codeCacheLoaded || m_codeCacheSCode != scode)
        loadCodeCache(scode);
    const QString kind = f.value(0);
    const Account kar = resolve(kind, f.value(6), f.value(7), f.value(8));
    const Account kas = resolve(kind, f.value(10), f.value(11), f.value(12));
    const QString rtimeText = f.value(19).trimmed();
    QDateTime rtime;
    if (!rtimeText.isEmpty()) {
        // An empty RTIME leaves the QDateTime invalid; text that does not fit kTimeFormat is
        // replaced by the present time.
        rtime = QDateTime::fromString(rtimeText, kTimeFormat);
        if (!rtime.isValid())
            rtime = QDateTime::currentDateTime();
    }

    const QString columns = dic.customer ? QStringLiteral("MCODE,TEXT,TEKTEXT") : QStringLiteral("FNUM,TEXT");
    const QString values = dic.customer ? QStringLiteral(":MCODE,:TEXT,:TEKTEXT") : QStringLiteral(":FNUM,:TEXT");
    const QString tail = dic.customer ? QStringLiteral("RTIME") : QStringLiteral("HAIBUN,RTIME");
    const QString tailValues = dic.customer ? QStringLiteral(":RTIME") : QStringLiteral(":HAIBUN,:RTIME");
    FbQuery insert(transaction(),
                   QStringLiteral("INSERT INTO %1(TEKCODE,CREC,KANA,%2,SCODE,\"ROW\",COL,KAR_KCODE,KAR_HCODE,KAR_BCODE,KAR_TAXCODE,"
                                  "KAS_KCODE,KAS_HCODE,KAS_BCODE,KAS_TAXCODE,WAITFLG,TAXOLD,TAXNUM,MOVEMENT,%3)\n"
                                  "VALUES(:TEKCODE,:CREC,:KANA,%4,:SCODE,:ROW,:COL,:KAR_KCODE,:KAR_HCODE,:KAR_BCODE,:KAR_TAXCODE,"
                                  ":KAS_KCODE,:KAS_HCODE,:KAS_BCODE,:KAS_TAXCODE,:WAITFLG,:TAXOLD,:TAXNUM,:MOVEMENT,%5)")
                       .arg(dic.entryTable, columns, tail, values, tailValues));
    // A tax code that is not a number becomes 910, and the other number fields fall back to 0.
    // TAXOLD also passes through fnCheckZeirituNo with KIMATU of the open data set.
    insert.Bind({{"TEKCODE", 0}, {"CREC", crec}, {"KANA", f.value(3)}, {"TEXT", decoded(f.value(4))},
                 {"SCODE", scode}, {"ROW", 0}, {"COL", 0},
                 {"KAR_TAXCODE", numberOr(f.value(9), 910)},
                 {"KAS_TAXCODE", numberOr(f.value(13), 910)},
                 {"WAITFLG", numberOr(f.value(14), 0)},
                 {"TAXOLD", fnCheckZeirituNo(numberOr(f.value(15), 0), AccInf().KIMATU)},
                 {"TAXNUM", numberOr(f.value(16), 0)}, {"MOVEMENT", numberOr(f.value(17), 0)}, {"RTIME", rtime}});
    // an account code that did not resolve is none at all
    for (const auto& [side, account] : {std::pair<const char*, const Account&>{"KAR_", kar}, {"KAS_", kas}}) {
        const std::pair<const char*, const QString&> codes[] = {
            {"KCODE", account.kcode}, {"HCODE", account.hcode}, {"BCODE", account.bcode}};
        for (const auto& [column, code] : codes) {
            FbParam& p = insert.ParamByName(QLatin1String(side) + QLatin1String(column));
            if (code.isEmpty())
                p.Clear();
            else
                p.SetString(code);
        }
    }
    if (dic.customer)
        insert.Bind({{"MCODE", 0}, {"TEKTEXT", decoded(f.value(5))}});
    else
        insert.Bind({{"FNUM", 0}, {"HAIBUN", numberOr(f.value(18), 0)}});
    insert.ExecQuery();
}

void TJisyoLoader::loadCodeCache(const QString& scode)
{
    m_codeCache.clear();
    // resolve stops at the first code greater than the wanted one, so the rows have to come sorted
    // by the code it compares. During an import FileVer is the file's version, not the loader's
    // own, when the file names one.
    const QString order = FileVer == kVersion11 ? QStringLiteral("ORDER BY USERCODE,HCODE,BCODE")
                                                : QStringLiteral("ORDER BY KCODE,HCODE,BCODE");
    FbQuery q(transaction(), QStringLiteral("SELECT KCODE,USERCODE,HCODE,BCODE FROM KAMOKU_VIEW WHERE SCODE=:SCODE ") + order);
    q.Bind({{"SCODE", scode}});
    for (q.Open(); !q.Eof(); q.Next())
        m_codeCache.push_back({q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(), q.Field(3).AsString()});
    m_codeCacheSCode = scode;
    m_codeCacheLoaded = true;
}

TJisyoLoader::Account TJisyoLoader::resolve(const QString& kind, const QString& code, const QString& hcode,
                                            const QString& bcode) const
{
    if (code.isEmpty())
        return {};
    // Kinds 201 and 301 compare with KCODE, 202 and 302 with USERCODE; the account returned holds
    // the target's KCODE in both cases.
    const bool byKcode = kind.endsWith(QLatin1Char('1'));
    const QByteArray wanted = code.toLatin1();
    Account found;
    bool matched = false, hcodeFound = false, bcodeFound = false;
    for (const TKamokuCodeRec& row : m_codeCache) {
        const QByteArray compared = (byKcode ? row.KCODE : row.USERCODE).toLatin1();
        if (compared > wanted)
            break; // the cache is ordered by the compared code
        if (compared != wanted)
            continue;
        // The loop goes on after a match, because one code can have several rows with different
        // HCODE and BCODE. The two are looked for separately: rows (100, 1, 0) and (100, 0, 2)
        // together satisfy HCODE 1 with BCODE 2.
        matched = true;
        found.kcode = row.KCODE;
        hcodeFound = hcodeFound || row.HCODE == hcode;
        bcodeFound = bcodeFound || row.BCODE == bcode;
    }
    if (!matched)
        return {};
    // An HCODE or BCODE that was not found is dropped alone; the account keeps its KCODE.
    found.hcode = hcodeFound ? hcode : QString();
    found.bcode = bcodeFound ? bcode : QString();
    return found;
}
