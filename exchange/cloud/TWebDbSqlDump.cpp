/*
 * Writes the company's data from the Firebird database as one MySQL script. WriteDump drives it: a
 * preamble, the data template (whose lines also give the column ranges), the rows of each table in
 * WebDbDumpTables() inside one transaction, and the index template. For a table, selectText builds
 * the query and rowText turns each record into literals; both walk table.columns and must agree on
 * which columns are queried. Output gathers in m_out and goes to the file in large pieces. Trouble
 * while writing travels as an exception to WriteDump, which drops the file.
 */
#include "exchange/cloud/TWebDbSqlDump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QTime>

#include "core/FbErrorLog.h"
#include "exchange/cloud/CloudDumpFolder.h"
#include "core/MessageHook.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/cloud/WebDbDumpTables.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/Cp932.h"
#include "platform/text/FileUtil.h"

namespace {

const QByteArray kCrLf("\r\n");
// One megabyte (1,048,576 bytes). put() tests the size after appending, so the buffer may pass
// this by the length of one piece.
constexpr qsizetype kFlushSize = qsizetype(1) << 20;
const QString kSeparator = QStringLiteral("-- ") + QString(46, QLatin1Char('='));

// The clamps compare a value's date and time fields as they read: dump values are
// database date-times, which carry no zone, so no local-time rule takes part.
// The start of the date scale, where a date-time value is zero.
const QDate kZero(1899, 12, 30);
const QDate kLower(1970, 1, 1);
const QDate kUpper(2038, 1, 1);

// The clamps shared by FormatFieldValue and FormatDateValue; empty when the value
// is inside the range.
QString clamp(bool dateOnly, const QDateTime& v)
{
    // The zero date is tested first, since it also lies below the lower bound and would come out
    // as 1970-01-02. Zero needs midnight too: 1899-12-30 08:00 is clamped to 1970-01-02. On
    // 1970-01-01 midnight is moved to the next day, while 00:00:01 is kept. Anything from
    // 2038-01-01 on becomes that day at midnight.
    const QDate date = v.date();
    const bool midnight = v.time() == QTime(0, 0);
    if (date == kZero && midnight)
        return dateOnly ? QStringLiteral("'0000-00-00'") : QStringLiteral("'0000-00-00 00:00:00'");
    if (date < kLower || (date == kLower && midnight))
        return dateOnly ? QStringLiteral("'1970-01-02'") : QStringLiteral("'1970-01-02 00:00:00'");
    if (date >= kUpper)
        return dateOnly ? QStringLiteral("'2038-01-01'") : QStringLiteral("'2038-01-01 00:00:00'");
    return {};
}

// Adds the quotes and nothing else; free text has to go through EscapeQuote before it comes here.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The default rules of the budget's cash-flow table, added when it is empty.
const char* const kDefaultRules[] = {
    "('売上債権',1,'現金',100.0,0,'','1899/12/31',0)", "('売上債権',2,'掛',0.0,2,'','1899/12/31',0)",
    "('売上債権',3,'手形',0.0,2,'','1899/12/31',0)",   "('仕入債務',1,'現金',100,0.0,'','1899/12/31',0)",
    "('仕入債務',2,'掛',0.0,2,'','1899/12/31',0)",     "('仕入債務',3,'手形',0.0,2,'','1899/12/31',0)",
};

// One ACCREG row. The flag text chooses both the type word written beside the value and whether
// the value is quoted. The value is a plain function pointer, so the settings are read when the
// row is written, not when the table is built.
struct SettingRow
{
    const char* group;
    const char* key;
    bool text;
    QString (*value)(const TSystemDef&);
};

// Bits are counted from 1: bit(4, 3) shifts by two and gives 1, bit(4, 1) gives 0.
int bit(int32_t value, int n)
{
    return (value >> (n - 1)) & 1;
}

// The expression is placed inside a lambda whose parameter is called s, so each row of the table
// must refer to the settings by that name.
#define INT_SETTING(group, key, expr) {group, key, false, [](const TSystemDef& s) { return QString::number(expr); }}
#define TEXT_SETTING(group, key, expr) {group, key, true, [](const TSystemDef& s) { return QString(expr); }}

// A key alone does not identify a row: 負債の部改ページ区分 stands in both groups and is taken from a
// different setting in each.
const SettingRow kSettingRows[] = {
    INT_SETTING("環境設定", "証憑列表示区分", bit(s.Reserve4, 3)),
    INT_SETTING("環境設定", "支店毎連番表示区分", bit(s.Reserve4, 4)),
    INT_SETTING("環境設定", "３期比較年度出力順区分", bit(s.Reserve4, 11)),
    INT_SETTING("環境設定", "部門帳票２行印刷区分", s.SwkLine),
    INT_SETTING("環境設定", "税額参考印刷区分", s.Reserve1),
    INT_SETTING("環境設定", "元帳最終取引残高印刷区分", s.元帳最終行残高出力区),
    INT_SETTING("環境設定", "元帳タイトル科目名称出力区分", s.元帳タイトル出力区分),
    INT_SETTING("環境設定", "両面印刷罫線出力区分", s.裏面の罫線印刷区分),
    INT_SETTING("環境設定", "インデックス出力区分", s.元帳付箋マーク出力区),
    INT_SETTING("環境設定", "名称金額出力区分", s.KingakuPlus),
    INT_SETTING("環境設定", "試算表集計区分印刷区分", s.試算表集計出力区分),
    INT_SETTING("環境設定", "貸借対照表集計期間印刷区分", s.試算表期間出力区分),
    INT_SETTING("環境設定", "負債の部改ページ区分", s.試算表ＢＳ改ページ区),
    INT_SETTING("環境設定", "試算表タイトル変更区分", s.試算表タイトル出力区),
    TEXT_SETTING("環境設定", "試算表タイトル", s.試算表タイトル),
    TEXT_SETTING("環境設定", "２期試算表タイトル", s.２期試算表タイトル),
    TEXT_SETTING("環境設定", "試算表貸借対照表", s.PrintTitles[TSystemDef::ptBS][TSystemDef::ptAllAccounts]),
    TEXT_SETTING("環境設定", "試算表資産の部", s.PrintTitles[TSystemDef::ptAssets][TSystemDef::ptAllAccounts]),
    TEXT_SETTING("環境設定", "試算表負債・純資産の部", s.PrintTitles[TSystemDef::ptLiabilities][TSystemDef::ptAllAccounts]),
    TEXT_SETTING("環境設定", "試算表損益計算書", s.PrintTitles[TSystemDef::ptPL][TSystemDef::ptAllAccounts]),
    // The log-on leaves the selling-and-administrative-expenses title empty.
    {"環境設定", "試算表販売費・一般管理費", true, [](const TSystemDef&) { return QString(); }},
    INT_SETTING("決算書", "損失金額△区分", s.SankakuPlus),
    INT_SETTING("決算書", "残高０円科目出力区分", s.ZeroPrint),
    INT_SETTING("決算書", "負債の部改ページ区分", bit(s.Reserve2, 1)),
    INT_SETTING("決算書", "外枠可変区分", bit(s.Reserve2, 2)),
};

#undef INT_SETTING
#undef TEXT_SETTING

// A whole statement with its own INSERT and semicolon, so writeRows writes it in place of the
// header and rows when the query finds nothing.
const char* const kChartDefault =
    "INSERT INTO CHARTINF VALUES(100009999,0,0,0,0,16777215,0,3,2,255,16776960,16711680,65535,20,0,0,0,0,0,0);";

// The written chart type of a stored one.
int chartType(qint64 ctype1)
{
    // Stored 2 and 5 are written as 2, stored 3 and 4 as 3, and everything else, 0 and 1 included,
    // as 0.
    switch (ctype1) {
    case 2:
    case 5:
        return 2;
    case 3:
    case 4:
        return 3;
    default:
        return 0;
    }
}

} // namespace

// Takes the company's version, kind and year starts once, so one object describes one company
// throughout. The dump's path lies in the account's folder that CloudDumpFolder locks, but the
// folder is neither made nor held here.
TWebDbSqlDump::TWebDbSqlDump()
{
    const TSystemDef& sd = SystemDef();
    const TACCINF& acc = AccInf();
    m_dataKind = acc.DATATYPE;
    m_major = acc.VER_MAJOR;
    m_minor = acc.VER_MINOR1;
    m_revision = acc.VER_MINOR2;
    // An invalid date gives an invalid date-time, which rowText relies on to write null. UTC keeps
    // midnight on the same day whatever the local zone.
    m_zzKishu = QDateTime(acc.zzKISHU, QTime(0, 0), Qt::UTC);
    m_zKishu = QDateTime(acc.zKISHU, QTime(0, 0), Qt::UTC);
    // This text goes into the script's heading; is802 decides by the three numbers, not by it.
    FDataVersion = sd.DATAVER.isEmpty() ? QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_revision)
                                        : sd.DATAVER;
    const QString init = QDir(sd.BASEDIR).filePath(QStringLiteral("init"));
    FDataTemplateFile = QDir(init).filePath(QStringLiteral("mirovanth_empty_data.sql"));
    FIndexTemplateFile = QDir(init).filePath(QStringLiteral("mirovanth_empty_index.sql"));
    FDumpFile = QDir(CloudDumpFolder::PathIn(sd.TEMPDIR)).filePath(FDumpFileName);
    // Bound to :LEVELNO by writeRows for tables whose condition names it.
    FLevelNo = m_dataKind == 3 ? 1200 : 200;
}

TWebDbSqlDump::~TWebDbSqlDump() = default;

bool TWebDbSqlDump::is802() const
{
    // True from 8.0.2 on: 8.0.1 fails, while 8.1.0 and 9.0.0 pass whatever their last number is.
    return m_major > 8 || (m_major == 8 && (m_minor > 0 || m_revision >= 2));
}

// ---- values ----

QString TWebDbSqlDump::EscapeQuote(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // As mysqldump writes them: the MySQL client drops a CR before a LF in a script, so
    // line ends travel as escapes, and so do NUL and Ctrl-Z (end of file on Windows).
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\'': out += QLatin1String("\\'"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\0': out += QLatin1String("\\0"); break;
        case u'\x1a': out += QLatin1String("\\Z"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray TWebDbSqlDump::ToUtf8(const QString& text)
{
    return text.toUtf8(); // text is held as Unicode; its Shift_JIS form was decoded when read
}

QString TWebDbSqlDump::FormatDateValue(const QString& kind, const QDateTime& value)
{
    const QString k = kind.toUpper();
    // Unlike FormatValue, which passes an unknown kind's text through, this answers with the zero
    // date and does not look at the value.
    if (k != QLatin1String("DATE") && k != QLatin1String("DATETIME"))
        return QStringLiteral("'0000-00-00'");
    const bool dateOnly = k == QLatin1String("DATE");
    const QString clamped = clamp(dateOnly, value);
    if (!clamped.isEmpty())
        return clamped;
    return quoted(value.toString(dateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

QString TWebDbSqlDump::FormatValue(bool isNull, const QString& plain, const QDateTime& value, const QString& kind)
{
    // The text in plain is what gets written; value serves only to test the range of a date. A
    // null STR becomes the bare word null, not an empty string.
    const QString k = kind.toUpper();
    const bool date = k == QLatin1String("DATE");
    const bool dateTime = k == QLatin1String("DATETIME");
    if (isNull) {
        if (date)
            return QStringLiteral("'0000-00-00'");
        if (dateTime)
            return QStringLiteral("'0000-00-00 00:00:00'");
        return QStringLiteral("null");
    }
    if (k == QLatin1String("STR"))
        return quoted(EscapeQuote(plain));
    if (!date && !dateTime)
        return plain;
    const QString clamped = clamp(date, value);
    return clamped.isEmpty() ? quoted(plain) : clamped;
}

QString TWebDbSqlDump::FormatFieldValue(const FbField& field, const QString& kind)
{
    if (field.IsNull())
        return FormatValue(true, {}, {}, kind);
    const QString k = kind.toUpper();
    // The field is read as a date-time only for the two dated kinds. For the others FormatValue
    // gets an empty one and does not use it.
    const bool dated = k == QLatin1String("DATE") || k == QLatin1String("DATETIME");
    return FormatValue(false, field.AsString(), dated ? field.AsDateTime() : QDateTime(), kind);
}

QString TWebDbSqlDump::ColorToRgbText(int32_t color)
{
    // A stored colour has red in its lowest byte, and the written number has it in the highest.
    // Pure red, stored as 255, is written as 16711680, and stored 16711680 (blue) as 255.
    uint32_t value = uint32_t(color);
    if (color < 0) {
        // A system colour (0x80000000 + its index): its current value in the palette.
        struct SystemColor { int index; QPalette::ColorRole role; };
        static const SystemColor kRoles[] = {
            {5, QPalette::Base},        {6, QPalette::Shadow},          {8, QPalette::Text},
            {9, QPalette::HighlightedText}, {13, QPalette::Highlight},  {14, QPalette::HighlightedText},
            {15, QPalette::Button},     {16, QPalette::Mid},            {17, QPalette::PlaceholderText},
            {18, QPalette::ButtonText}, {20, QPalette::Light},          {23, QPalette::ToolTipText},
            {24, QPalette::ToolTipBase},
        };
        // The index is the low byte: -2147483633 is 0x8000000F, so index 15 and the Button role.
        // An index not in the list takes the Window role.
        const int index = int(value & 0xFF);
        QPalette::ColorRole role = QPalette::Window;
        for (const SystemColor& s : kRoles)
            if (s.index == index)
                role = s.role;
        const QColor c = QGuiApplication::palette().color(role);
        // Packed with red lowest, like a stored colour, so that the exchange below serves both
        // cases.
        value = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    }
    const uint32_t red = value & 0xFF, green = (value >> 8) & 0xFF, blue = (value >> 16) & 0xFF;
    return QString::number(red * 65536 + green * 256 + blue);
}

// ---- the file ----

void TWebDbSqlDump::put(const QByteArray& bytes)
{
    m_out += bytes;
    if (m_out.size() >= kFlushSize)
        flushOut();
}

void TWebDbSqlDump::flushOut()
{
    // Until this runs the bytes are only in memory. A refused write leaves as an exception, so the
    // buffer is emptied only after a write that succeeded.
    m_file->Write(m_out.constData(), size_t(m_out.size()));
    m_out.resize(0); // keeps its room for the next megabyte
}

void TWebDbSqlDump::writeLine(const QByteArray& line)
{
    put(line);
    put(kCrLf);
}

void TWebDbSqlDump::writeTemplate(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1\r\n\"%2\"").arg(in.errorString(), path).toStdString());
    // The member holds one template at a time, so whatever is needed from the data template must
    // be taken before the index template is written.
    FTemplate.clear();
    const QByteArray all = in.readAll();
    for (QByteArray line : all.split('\n')) {
        // The CR is cut here because writeLine adds CR LF itself; a template with LF or CR LF line
        // ends gives the same output.
        if (line.endsWith('\r'))
            line.chop(1);
        FTemplate << QString::fromLatin1(line); // kept as bytes: the template is copied as it is
    }
    // A closing line feed makes split() return one empty piece after it, which is no line:
    // "a\nb\n" gives "a", "b" and "".
    if (all.endsWith('\n'))
        FTemplate.removeLast();
    for (const QString& line : FTemplate)
        writeLine(line.toLatin1());
    writeLine({});
}

bool TWebDbSqlDump::WriteDump()
{
    // Without a name for the database there is nothing to create; this returns before any file is
    // touched and without a message.
    if (DatabaseName.isEmpty())
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    const QDateTime start = QDateTime::currentDateTime();
    // gate: the dump file in its own folder under temp
    QFile::remove(FDumpFile);
    // The folder is made owner-only here as well, so the dump also works when no CloudDumpFolder
    // has made it before.
    const QString folder = QFileInfo(FDumpFile).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    try {
        // gate: the dump file
        m_file = std::make_unique<AtomicFile>(FDumpFile, 0600);
    } catch (const EFileWrite& e) {
        // Failing to open the file leaves WriteDump as an exception, while later failures are
        // shown to the operator and give false. A caller has to be ready for both.
        throw std::runtime_error(
            QStringLiteral("%1\r\n\"%2\"が使用中です。").arg(SystemErrorText(e.Errno()), FDumpFile).toStdString());
    }
    m_out.clear();
    m_out.reserve(kFlushSize);
    // Declared outside the try block so that the handler can end the transaction before it reports
    // the failure.
    std::unique_ptr<FbTransactionGuard> transaction;
    try {
        const TSystemDef& sd = SystemDef();
        // The heading lines that carry a program name or a path are written in CP932, unlike the
        // UTF-8 rows. They are SQL comments, so the client does not run them.
        const auto header = [this](const QString& text) { writeLine(Cp932::FromUnicode(text)); };
        // The rows are UTF-8 whatever the loading client's own default is.
        writeText(QStringLiteral("SET NAMES utf8mb4;"));
        writeText(QStringLiteral("-- "));
        writeText(QStringLiteral("-- Web Mirvane DataBase Dump"));
        header(QStringLiteral("--   Application     : %1 (%2)").arg(sd.APPTITLE, sd.APPVER));
        writeText(QStringLiteral("--   DataBase Version: ") + FDataVersion);
        header(QStringLiteral("--   Creation File   : ") + FDumpFile);
        writeText(QStringLiteral("--   Creation Date   : ") + start.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
        header(QStringLiteral("--   mysql importline: mysql.exe -u root < \"%1\"").arg(FDumpFile));
        writeText(QStringLiteral("-- "));
        writeLine({});
        const QString name = QLatin1Char('`') + DatabaseName + QLatin1Char('`');
        writeText(QStringLiteral("DROP DATABASE /*!32312 IF EXISTS*/ %1;").arg(name));
        writeText(QStringLiteral("CREATE DATABASE /*!32312 IF NOT EXISTS*/ %1 "
                                 "/*!40100 DEFAULT CHARACTER SET utf8 COLLATE utf8_unicode_ci */;").arg(name));
        writeText(QStringLiteral("USE %1;").arg(name));
        writeLine({});
        // Only the first heading is followed by a template. The second is left open for the table
        // rows written after the loop.
        for (const QString& heading : {QStringLiteral("--  Table Create"), QStringLiteral("--  ZaimuData Area")}) {
            writeText(kSeparator);
            writeText(heading);
            writeText(kSeparator);
            writeLine({});
            if (heading.endsWith(QLatin1String("Create"))) {
                writeTemplate(FDataTemplateFile);
                // Must come right after the data template, while FTemplate still holds its lines,
                // and before the first writeTable, because writeRows uses m_ranges without testing
                // it.
                m_ranges = std::make_unique<CloudColumnRanges>(FTemplate);
            }
        }
        transaction = std::make_unique<FbTransactionGuard>(dm().IBTransactionDAT);
        // When the guard did not start the transaction, one was already running; the flag keeps
        // that for later.
        FTransWasActive = !transaction->Started();
        for (const TDumpTable& table : WebDbDumpTables())
            writeTable(table);
        // The tables are done at this point, and the index part reads only its template, so the
        // transaction need not stay open for it.
        transaction->Commit();
        transaction.reset();
        writeText(kSeparator);
        writeText(QStringLiteral("--  Index Create"));
        writeText(kSeparator);
        writeLine({});
        writeTemplate(FIndexTemplateFile);
        writeLine({});
        const qint64 ms = elapsed.elapsed();
        // The duration is shown as a time of day: 65,000 ms gives 00:01:05. It is taken modulo 24
        // hours because a QTime cannot hold more.
        writeText(QStringLiteral("--   Created Time: ") + QTime(0, 0).addMSecs(int(ms % 86400000)).toString(QStringLiteral("hh:mm:ss")));
        // The last piece is usually below the flush size and still in memory, so it has to be
        // written before Commit.
        flushOut();
        m_file->Commit();
        m_file.reset();
        return true;
    } catch (const std::exception& e) {
        transaction.reset(); // a transaction the dump started ends here
        // No half dump stays for anything to take for a whole one: the temporary file goes
        // with its writer, and a file a failed close left under the name goes too.
        m_file.reset();
        m_out.clear();
        // gate: the dump file
        QFile::remove(FDumpFile);
        // A cancel ends quietly, since the operator asked for it. It gives false just as a failure
        // does, so the return value alone does not tell the two apart.
        if (dynamic_cast<const EDumpCancelled*>(&e))
            return false;
        // A refused write is told by the system's reason, which the file's own error text
        // does not always carry.
        const auto* write = dynamic_cast<const EFileWrite*>(&e);
        ShowErrorWithDetail(QStringLiteral("SQLDumpファイルの作成に失敗しました。"),
                            write ? QStringLiteral("SQLDumpファイル「%1」に書き込めません。\r%2")
                                        .arg(FDumpFile, SystemErrorText(write->Errno()))
                                  : ExceptionText(e),
                            TMsgDlgType::mtError);
        return false;
    }
}

// Adds the six default rules when the table is empty, in a transaction of its own
// that ends here on every path.
void TWebDbSqlDump::addDefaultRules()
{
    FbTransaction tr(dm().IBDatabaseDAT, FbTransaction::Concurrency);
    tr.StartTransaction();
    FbQuery count(tr, QStringLiteral("SELECT COUNT(FKOMOKU) AS RECCNT\nFROM VEXAL_YOSAN_KIHONRULE"));
    count.Open();
    const qint64 rows = count.FieldByName(QStringLiteral("RECCNT")).AsInt64();
    count.Close();
    if (rows != 0)
        return; // the destructor rolls the read-only transaction back
    for (const char* values : kDefaultRules) {
        FbQuery insert(tr, QStringLiteral("INSERT INTO VEXAL_YOSAN_KIHONRULE(FKOMOKU,FROW,FKBN,FWARIAI,FSITE,FMEMO,"
                                          "FHIZUKE,FKINGAKU) VALUES") + QString::fromUtf8(values));
        insert.ExecQuery();
    }
    // The six rows are committed together; an insert that throws leaves before this, and the table
    // gets none of them.
    tr.Commit();
}

QString TWebDbSqlDump::selectText(const TDumpTable& table) const
{
    const auto find = [](const std::vector<TDumpSubst>& list, const char* column) -> const char* {
        for (const TDumpSubst& s : list)
            if (qstrcmp(s.column, column) == 0)
                return s.expr;
        return nullptr;
    };
    QStringList columns;
    for (const TDumpColumn& c : table.columns) {
        // These kinds are filled in by rowText and have no column in the query. The list must
        // match the kinds rowText handles without reading a field, or every later field of the row
        // would shift.
        const QLatin1String kind(c.kind);
        if (kind == QLatin1String("#") || kind.startsWith(QLatin1String("lit:")) || kind == QLatin1String("@ZZKISHU")
            || kind == QLatin1String("@ZKISHU"))
            continue;
        // The first replacement found wins: one for every company, then one for companies that are
        // not of kind 3, then one for data below 8.0.2. It is selected under the column's own
        // name, so rowKey can still find the field by it.
        const char* expr = find(table.always, c.name);
        if (!expr && m_dataKind != 3)
            expr = find(table.nonMedical, c.name);
        if (!expr && !is802())
            expr = find(table.below802, c.name);
        columns << (expr ? QStringLiteral("%1 AS \"%2\"").arg(QLatin1String(expr), QLatin1String(c.name))
                         : QStringLiteral("\"%1\"").arg(QLatin1String(c.name)));
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral("\nFROM ")
                  + QLatin1String(table.source ? table.source : table.name);
    if (table.where)
        sql += QLatin1Char('\n') + QLatin1String(table.where);
    // The order is part of every query, because the row numbers in the "#" columns and in the
    // messages count along it.
    return sql + QStringLiteral("\nORDER BY ") + QLatin1String(table.orderBy);
}

QString TWebDbSqlDump::rowText(const TDumpTable& table, FbQuery& query, qint64 rowNumber) const
{
    QStringList values;
    // Counts only the columns that come from the query, while i counts all of them. With the kinds
    // "#", "", "lit:0" and "q", the second column reads field 0 and the fourth reads field 1.
    int field = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const TDumpColumn& c = table.columns[i];
        const QLatin1String kind(c.kind);
        if (kind == QLatin1String("#")) {
            values << QString::number(rowNumber);
        } else if (kind.startsWith(QLatin1String("lit:"))) {
            // The rest goes into the row as it is: "lit:0" writes 0, and a text literal has to
            // bring its own quotes.
            values << QString(kind.mid(4));
        } else if (kind == QLatin1String("@ZZKISHU") || kind == QLatin1String("@ZKISHU")) {
            // A year the company has no record of is no date: '' would not load as one.
            const QDateTime& d = kind == QLatin1String("@ZZKISHU") ? m_zzKishu : m_zKishu;
            values << (d.isValid() ? quoted(d.toString(QStringLiteral("yyyy/MM/dd"))) : QStringLiteral("null"));
        } else {
            const FbField& f = query.Field(field++);
            const bool asRead = kind.isEmpty() || kind == QLatin1String("q") || kind == QLatin1String("t")
                || kind == QLatin1String("INT") || kind == QLatin1String("FLOAT") || kind == QLatin1String("DOUBLE")
                || kind == QLatin1String("CURR");
            // Nulls differ by kind here: "q" turns one into an empty string '', while "t" and the
            // number kinds write null. The kinds handled further down are converted on the way and
            // are not checked against the column's range.
            if (asRead) {
                // Written as it was read: the text is checked against its column first.
                const bool isNull = f.IsNull();
                const QString text = isNull ? QString() : f.AsString();
                if (!isNull)
                    checkRange(table, i, text, query, rowNumber);
                if (kind.isEmpty())
                    values << (isNull ? QStringLiteral("null") : text); // nothing at all would break the row
                else if (kind == QLatin1String("q"))
                    values << quoted(EscapeQuote(text));
                else // "t" as STR; INT, FLOAT, DOUBLE, CURR as they are
                    values << FormatValue(isNull, text, {},
                                          kind == QLatin1String("t") ? QStringLiteral("STR") : QString(kind));
            } else if (kind == QLatin1String("qd")) // a missing date loads as no date, not as ''
                values << (f.IsNull() ? QStringLiteral("null") : quoted(f.AsString()));
            else if (kind == QLatin1String("ts"))
                values << FormatFieldValue(f, QStringLiteral("DATETIME"));
            else if (kind == QLatin1String("c"))
                values << ColorToRgbText(int32_t(f.AsInt64()));
            else if (kind == QLatin1String("@CTYPE1"))
                values << QString::number(chartType(f.AsInt64()));
            else if (kind == QLatin1String("@INTTEXT")) {
                // Text that is no whole number counts as 0: " 12 " gives 12, while "A1" gives 0.
                bool ok = false;
                const int v = f.AsString().trimmed().toInt(&ok);
                values << QString::number(ok ? v : 0);
            } else
                values << FormatFieldValue(f, QString(kind));
        }
    }
    // No separator is added, because only writeRows knows whether a comma or a semicolon follows.
    return QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

QStringList TWebDbSqlDump::rowKey(const TDumpTable& table, FbQuery& query)
{
    QStringList values;
    // The list is split at bare commas and each piece is looked up as a field name, so the table's
    // key, or its order when it has no key, must consist of plain column names without blanks. A
    // null field becomes a null string, which rowKeyText shows as （なし）.
    for (const QString& column : QString::fromLatin1(table.key ? table.key : table.orderBy).split(QLatin1Char(','))) {
        const FbField& f = query.FieldByName(column);
        values << (f.IsNull() ? QString() : f.AsString());
    }
    return values;
}

// The row as the operator finds it in the program: its place in the table's order and its
// key columns, "5行目（仕訳番号(SWKREC)=12, 日付(HIZUKE)=2021/03/31）". The place tells
// apart rows whose key columns agree (a table without a primary key); a column the operator
// knows by a name of its own carries that name, and an account is named by the code the
// operator's windows show (USERCODE), its internal code beside it.
QString TWebDbSqlDump::rowKeyText(const TDumpTable& table, const QStringList& key, qint64 rowNumber)
{
    static const struct { const char* column; const char* label; } kLabels[] = {
        {"SWKREC", "仕訳番号"}, {"HIZUKE", "日付"},     {"KCODE", "科目コード"}, {"HCODE", "補助コード"},
        {"BCODE", "部門コード"}, {"SCODE", "施設コード"}, {"NENDO", "年度"},
    };
    // Split just as rowKey splits it, so that columns[i] and key[i] belong together.
    const QStringList columns = QString::fromLatin1(table.key ? table.key : table.orderBy).split(QLatin1Char(','));
    QStringList parts;
    for (qsizetype i = 0; i < columns.size() && i < key.size(); ++i) {
        const QString& column = columns[i];
        QString value = key[i].isNull() ? QStringLiteral("（なし）") : key[i];
        QString name = column;
        for (const auto& l : kLabels)
            if (column == QLatin1String(l.column))
                name = QString::fromUtf8(l.label) + QLatin1Char('(') + column + QLatin1Char(')');
        // For internal code 1234 with user code 110 this gives 科目コード=110（内部コード 1234）; without such
        // an account the label and the internal code stay as they are. The query runs in the
        // dump's transaction, so the text must be built while that is still open.
        if (column == QLatin1String("KCODE") && !key[i].isNull()) {
            FbQuery account(dm().IBTransactionDAT, QStringLiteral("SELECT USERCODE FROM KAMOKUMST WHERE KCODE = :KCODE"));
            account.Bind({{"KCODE", key[i]}});
            account.Open();
            if (!account.Eof()) {
                name = QStringLiteral("科目コード");
                value = account.Field(0).AsString().trimmed() + QStringLiteral("（内部コード ") + key[i] + QStringLiteral("）");
            }
            account.Close();
        }
        parts << name + QLatin1Char('=') + value;
    }
    return QStringLiteral("%1行目（%2）").arg(rowNumber).arg(parts.join(QStringLiteral(", ")));
}

// A value written as it was read must fit its column in the cloud: one that does not
// stops the cloud's strict load there and leaves every later table empty.
void TWebDbSqlDump::checkRange(const TDumpTable& table, size_t column, const QString& value, FbQuery& query,
                               qint64 rowNumber) const
{
    // Indexed by the position in table.columns, so writeRows must have filled the list for this
    // same table. A null entry means the template sets no bound for the column.
    const CloudColumnRanges::Column* range = m_tableRanges[column];
    if (!range || CloudColumnRanges::Fits(*range, value))
        return;
    throw std::runtime_error(QStringLiteral("クラウドの列に入らない値があります。\r表: %1\r列: %2 (%3)\r行: %4\r値: %5")
                                 .arg(QLatin1String(table.name), QLatin1String(table.columns[column].name), range->text,
                                      rowKeyText(table, rowKey(table, query), rowNumber), value)
                                 .toStdString());
}

// A stored text that is no Shift_JIS (another tool wrote its bytes) stops the dump: the
// message names the table and the row, which the field's own error does not.
QString TWebDbSqlDump::unreadableText(const TDumpTable& table, FbQuery& query, qint64 rowNumber, const QString& error)
{
    // The bare place is the fallback for when the key cannot be read either.
    QString row = QStringLiteral("%1行目").arg(rowNumber);
    try {
        row = rowKeyText(table, rowKey(table, query), rowNumber);
    } catch (const FbError&) {
        // a key column itself cannot be read: its place names the row
    }
    return QStringLiteral("Shift_JISとして読めない文字を含むデータがあります。該当するデータを修正してから、"
                          "再度送信してください。\r表: %1\r行: %2\r%3")
        .arg(QLatin1String(table.name), row, error);
}

void TWebDbSqlDump::stopWhenCancelled() const
{
    // The callback is optional; without one a dump cannot be cancelled.
    if (Cancelled && Cancelled())
        throw EDumpCancelled();
}

void TWebDbSqlDump::writeTable(const TDumpTable& table)
{
    stopWhenCancelled();
    const QString name = QLatin1String(table.name);
    // Written before any of the tests below, so a table that is skipped for this company still
    // ends up empty in the cloud.
    writeText(QStringLiteral("DELETE FROM %1;").arg(name));
    // Ends without the blank line that the next case writes; that is the only difference between
    // the two flags.
    if ((table.flags & dtFrom802NoEmptyLine) && !is802())
        return;
    if (((table.flags & dtFrom802) && !is802()) || ((table.flags & dtMedicalOnly) && m_dataKind != 3)) {
        writeLine({});
        return;
    }
    // This row is made from the version read in the constructor and the current time, without a
    // query.
    if (table.flags & dtVersionRow) {
        writeText(QStringLiteral("INSERT INTO ACCVERSION(MAJOR,MINOR,REV,MEMO) VALUES"));
        writeText(QStringLiteral("(%1,%2,%3,").arg(m_major).arg(m_minor).arg(m_revision)
                  + FormatDateValue(QStringLiteral("DATETIME"), QDateTime::currentDateTime()) + QStringLiteral(");"));
        return;
    }
    if (table.flags & dtDefaultRules)
        addDefaultRules();
    writeRows(table);
    if (table.flags & dtSettingsRows)
        writeSettingsRows();
}

void TWebDbSqlDump::writeRows(const TDumpTable& table)
{
    FbQuery query(dm().IBTransactionDAT, selectText(table));
    // At most one parameter is bound, and :AGROUP is looked for first, so a condition can use one
    // of the two names but not both.
    if (table.where && QByteArray(table.where).contains(":AGROUP"))
        query.Bind({{"AGROUP", QStringLiteral("経営ミロベイン")}});
    else if (table.where && QByteArray(table.where).contains(":LEVELNO"))
        query.Bind({{"LEVELNO", int(FLevelNo)}});
    query.Open();
    if (query.Eof() && (table.flags & dtChartDefault)) {
        writeLine(kChartDefault);
        return;
    }
    // Looked up once per table instead of once per value. Columns that rowText fills itself get an
    // entry too, which keeps the positions equal to those in table.columns.
    m_tableRanges.clear();
    for (const TDumpColumn& c : table.columns)
        m_tableRanges.push_back(m_ranges->Find(QLatin1String(table.name), QLatin1String(c.name)));
    const QByteArray header = table.header ? QByteArray(table.header)
                                           : "INSERT INTO " + QByteArray(table.name) + " VALUES";
    const bool split = table.flags & dtSplit;
    qint64 count = 0;
    while (!query.Eof()) {
        ++count;
        if (count % 1000 == 0)
            stopWhenCancelled();
        QByteArray row;
        try {
            // The query must still stand on this row if reading fails, because unreadableText
            // reads the key from it; that is why Next comes later. A value out of range is thrown
            // as a plain runtime_error, so the handler below lets it pass with its own message.
            row = ToUtf8(rowText(table, query, count));
        } catch (const FbError& e) {
            throw std::runtime_error(unreadableText(table, query, count, e.Message()).toStdString());
        }
        // Stepping on before the row is written shows whether it is the last one; its text is
        // already complete in row.
        query.Next();
        const bool last = query.Eof();
        // Waiting for the first row keeps an empty table from leaving an INSERT without values.
        if (count == 1)
            writeLine(header);
        put(row);
        if (last)
            put(";");
        else if (split && count % FRowsPerInsert == 0) {
            // If FRowsPerInsert were 2, three rows would give the header, (1),(2); on one line,
            // then the header again and (3); below it. The last row is tested first, so a count
            // that divides evenly does not end in a header with nothing after it.
            writeLine(";");
            writeLine(header);
        } else
            put(",");
    }
    query.Close();
    // Ends the line of the last rows; for an empty table it leaves a blank line.
    writeLine({});
}

void TWebDbSqlDump::writeSettingsRows()
{
    const TSystemDef& sd = SystemDef();
    for (const SettingRow& r : kSettingRows) {
        const QString v = r.value(sd);
        const QString prefix = QStringLiteral("INSERT INTO ACCREG VALUES('%1','%2',").arg(QString::fromUtf8(r.group),
                                                                                        QString::fromUtf8(r.key));
        // Every setting is a statement of its own: a text goes in escaped and quoted, a number
        // bare, as in VALUES('環境設定','証憑列表示区分','整数',1,'').
        writeLine(ToUtf8(r.text ? prefix + QStringLiteral("'文字','") + EscapeQuote(v) + QStringLiteral("','');")
                                : prefix + QStringLiteral("'整数',") + v + QStringLiteral(",'');")));
    }
}
