/*
 * Prepares what a data export to the tax programs needs: folders, product details, remembered
 * choices and the leading SYSTEM and BASIC parts of the XML document. The constructor collects the
 * state, and the document methods then read it; SetSystemNode creates the root, so it goes before
 * SetBasicNode. Remembered choices live in an ini section picked by Kind, and a snapshot of what
 * was read decides what is written back. For two kinds, a further settings text is passed to a
 * temporary file by ReadHendoSettings and taken back into the database by WriteHendoSettings.
 */
#include "linkage/TComDataExport.h"

#include <array>

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include "linkage/EDataExportError.h"
#include "core/AccReg.h"
#include "core/DataSetFolderCheck.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"
#include "platform/text/FileUtil.h"
#include "platform/text/TIniFile.h"
#include "platform/win/PathUtil.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemInfo.h"

namespace {

const QString kHendoGroup = QStringLiteral("ベルカーン連動");
const QString kHendoKey = QStringLiteral("設定情報");
const QString kHendoType = QStringLiteral("メモ");
// Its presence in the old field XSTR7 tells ReadHendoSettings that the text there is this setting
// and has to be moved.
const QString kHendoMark = QStringLiteral("HJ_株主資本等変動計算書");

const QString kKeyData = QStringLiteral("DATA");
const QString kKeyKomonsaki = QStringLiteral("KOMONSAKI");
const QString kKeyExportFile = QStringLiteral("EXPORTFILE");
constexpr int kMajorVersion = 10;
constexpr int kMinorVersion = 0;

struct KindSection
{
    const char* kind;
    const char* section;
};

// Kinds are matched exactly and with case. A kind without an entry has no section, and its choices
// are neither read nor written.
const std::array<KindSection, 9> kSections = {{
    {"HJ", "HOJINZEI"},
    {"HJ_G", "HOJINZEI_G"},
    {"SY", "SYOUHIZEI"},
    {"UG", "UTIWAKESYO"},
    {"UG_G", "GAIKYOUSYO"},
    {"ST", "SYOTOKUZEI"},
    {"ST_G", "SYOTOKUZEI_G"},
    {"RC", "RENKETUNOUZEI"},
    {"RC_G", "RENKETUNOUZEI_G"},
}};

// "yyyymmdd"; the empty date is day 0 of the platform's calendar.
QString dateText(const QDate& date)
{
    // An invalid date would format as an empty text; the substitute makes it "18991230", so the
    // element keeps eight digits.
    return (date.isValid() ? date : QDate(1899, 12, 30)).toString(QStringLiteral("yyyyMMdd"));
}

// Parts of a dotted text; a part in double quotes may hold dots.
QStringList splitDotted(const QString& text)
{
    QStringList parts;
    // Without this, an empty text would yield one empty part instead of none.
    if (text.isEmpty())
        return parts;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            // Inside quotes a doubled quote stands for one literal quote; other quotes only switch
            // the state and are dropped. So a."b.c".d gives the parts a, b.c and d.
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'"') {
                part += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == u'.' && !quoted) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no dot after it and is added here; a text ending in a dot therefore ends
    // with an empty part.
    parts << part;
    return parts;
}

// Packs up to three parts into one comparable number, two digits each: "10.2.3" becomes 100203 and
// "10.2" becomes 100200. A part that is no number counts as 0, and a text of more than three parts
// gives 0 as a whole. Parts of at most two digits keep the order of versions.
qint64 versionNumber(const QString& text)
{
    std::array<int, 3> v {0, 0, 0};
    const QStringList parts = splitDotted(text);
    if (parts.size() <= 3) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const int n = parts.at(i).trimmed().toInt(&ok);
            v[static_cast<size_t>(i)] = ok ? n : 0;
        }
    }
    return QString::asprintf("%.2d%.2d%.2d", v[0], v[1], v[2]).toLongLong();
}

void addDates(TXmlSaveDoc& doc, TXmlSaveDoc::Node basic, const QDate& from, const QDate& to)
{
    doc.AddChildValue(basic, QStringLiteral("JIGYOUNENDOFROM"), {}, {}, dateText(from));
    doc.AddChildValue(basic, QStringLiteral("JIGYOUNENDOTO"), {}, {}, dateText(to));
}

void addValue(TXmlSaveDoc& doc, TXmlSaveDoc::Node parent, const char* name, const QString& value)
{
    doc.AddChildValue(parent, QString::fromLatin1(name), {}, {}, value);
}

QString oneOrTwo(bool two)
{
    return two ? QStringLiteral("2") : QStringLiteral("1");
}

} // namespace

TComDataExport::TComDataExport(int functionId, const QString& callerFile, const QString& kind,
                               const QString& gyoumuPrefix)
{
    // On Linux this link leads to the running executable, so the name is right however the program
    // was started.
    ProgramFileName = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUpper();
    ProgramFolder = PathUtil::IncludeTrailingSeparator(SystemInfo::ProgramFolder());

    DataFolder = PathUtil::Join(fnExcludeBackslash(fnGetAppDataFolder(true)), AppInfo().HomeDir);
    IniFolder = PathUtil::Join(DataFolder, QStringLiteral("ini"));
    // A non-empty refusal text switches off creating the folder here and both reading and writing
    // the ini file later.
    SettingsRefusal = DataFolderWriteRefusal(IniFolder);
    if (SettingsRefusal.isEmpty())
        fnForceDirectories(IniFolder);

    ProductName = GetRegValue(kMajorVersion, kMinorVersion, QStringLiteral("Product"));
    ProductVersion = GetRegValue(kMajorVersion, kMinorVersion, QStringLiteral("Version"));

    Caption = QStringLiteral("法人税のベルカーン（平成21年度版 以降） from ") + ProductName + QStringLiteral("（減価償却）");
    TargetName = QStringLiteral("法人税のベルカーン（減価償却）");
    Kind = kind;
    CallerFunctionId = functionId;
    GyoumuPrefix = gyoumuPrefix;
    // A caller's 0 is treated as function 1, while CallerFunctionId keeps the value as passed.
    // SetBasicNode chooses its ST14 branch by the adjusted number.
    FunctionId = functionId == 0 ? 1 : functionId;
    m_exportFileName = callerFile;
    m_callerFile = !callerFile.isEmpty();
    // Tests for a substring, so ST_G is covered along with ST. Kinds with neither text keep the
    // member's initial value.
    if (Kind.contains(QLatin1String("ST")))
        SelectionPattern = 2;
    else if (Kind.contains(QLatin1String("SY")))
        SelectionPattern = 0;
    DataVersionText = QString::asprintf("%d.%d", kMajorVersion, kMinorVersion);
    DataVersionMajor = QString::asprintf("%d", kMajorVersion);

    // Comes last because it depends on Kind, IniFolder, SettingsRefusal and the caller's file name
    // set above.
    ReadIniSettings();
}

TComDataExport::~TComDataExport() = default;

QString TComDataExport::GetRegValue(int majorVersion, int minorVersion, const QString& valueName)
{
    (void)minorVersion; // the product key is found by the major version alone
    const QString parent = AppInfo().RegKey;
    if (!Registry::KeyExists(parent))
        return {};
    const QStringList subKeys = Registry::SubKeys(parent);
    const QString pattern = AppInfo().ZaimuRegKey.toLower() + QString::asprintf("%.2d", majorVersion);
    // Searches from the last subkey backwards and takes the first hit, so of several matching keys
    // the one listed last wins. Both sides are in lower case and the pattern may stand anywhere in
    // the key name.
    for (qsizetype i = subKeys.size() - 1; i >= 0; --i) {
        if (subKeys.at(i).toLower().contains(pattern))
            return Registry::ReadString(parent + u'\\' + subKeys.at(i), valueName);
    }
    return {};
}

QString TComDataExport::SettingsFileName() const
{
    return PathUtil::Join(IniFolder, QStringLiteral("Velkarn.ini"));
}

QString TComDataExport::SettingsSection(const QString& kind)
{
    for (const KindSection& s : kSections)
        if (kind == QLatin1String(s.kind))
            return QString::fromLatin1(s.section);
    return {};
}

void TComDataExport::ReadIniSettings()
{
    const QString section = SettingsSection(Kind);
    if (section.isEmpty() || !SettingsRefusal.isEmpty())
        return;
    const TIniFile ini(SettingsFileName());
    DataSetFolder = ini.ReadString(section, kKeyData, {});
    TradeName = ini.ReadString(section, kKeyKomonsaki, {});
    // A file name given by the caller takes precedence over the remembered one.
    if (!m_callerFile)
        m_exportFileName = ini.ReadString(section, kKeyExportFile, {});
    // The snapshot is what WriteIniSettings compares with, so it is taken after all three values
    // are settled.
    m_saved = {DataSetFolder, TradeName, m_exportFileName};
}

void TComDataExport::WriteIniSettings()
{
    const QString section = SettingsSection(Kind);
    if (section.isEmpty() || !SettingsRefusal.isEmpty())
        return;
    // Only the values this run changed are written, in one save: another program may have
    // saved newer ones since the start, and a value this run kept is not its to put back.
    const SavedValues now{DataSetFolder, TradeName, m_callerFile ? m_saved.exportFile : m_exportFileName};
    if (now.data == m_saved.data && now.tradeName == m_saved.tradeName && now.exportFile == m_saved.exportFile)
        return;
    TIniFile ini(SettingsFileName(), TIniFile::Saving::Batched);
    bool ok = true;
    if (now.data != m_saved.data)
        ok = ini.WriteString(section, kKeyData, now.data);
    if (ok && now.tradeName != m_saved.tradeName)
        ok = ini.WriteString(section, kKeyKomonsaki, now.tradeName);
    if (ok && now.exportFile != m_saved.exportFile)
        ok = ini.WriteString(section, kKeyExportFile, now.exportFile);
    // The writes above are batched, and this call saves them together; after a failed step it is
    // skipped.
    ok = ok && ini.UpdateFile();
    if (ok)
        m_saved = now;
    // Runs while the program closes: a settings file that cannot be written only loses the
    // remembered choices, so it is logged, not raised.
    if (!ok)
        qWarning().noquote() << "cannot write" << ini.FileName() << ":" << SystemErrorText(ini.WriteError());
}

void TComDataExport::SetSystemNode(TXmlSaveDoc& doc)
{
    // Starts the document, so it has to precede every AddChild, including the one in SetBasicNode.
    doc.CreateRoot(QStringLiteral("REPORT"), {});
    const TXmlSaveDoc::Node system = doc.AddChild({}, QStringLiteral("SYSTEM"));
    addValue(doc, system, "GYOUMUPREFIX", GyoumuPrefix);
    addValue(doc, system, "VERSION", QString::number(FormatVersion));
    addValue(doc, system, "FUNCTIONID", QString::number(FunctionId));
    addValue(doc, system, "CONNECTEDPROGRAMVER", ConnectedProgramVer);
    addValue(doc, system, "PROGRAMNAME", ProductName);
    addValue(doc, system, "PROGRAMVER", ProductVersion);
}

// Writes the BASIC part, whose children depend on GyoumuPrefix and, for ST14, also on FunctionId.
// The customer name comes first in every variant. A new prefix needs its own branch here, or the
// export ends with an exception.
void TComDataExport::SetBasicNode(TXmlSaveDoc& doc)
{
    const TXmlSaveDoc::Node basic = doc.AddChild({}, QStringLiteral("BASIC"));
    addValue(doc, basic, "KOMONSAKINAME", TradeName);
    const QString& p = GyoumuPrefix;
    if (p == QLatin1String("HJ16") || p == QLatin1String("HJ13") || p == QLatin1String("UG16") || p == QLatin1String("UG13") || p == QLatin1String("HJ18") || p == QLatin1String("HJ19")) {
        addDates(doc, basic, Kishu, Kimatu);
    } else if (p == QLatin1String("HJ21") || p == QLatin1String("RC25")) {
        addDates(doc, basic, Kishu, Kimatu);
        const auto pattern = doc.AddChild(basic, QStringLiteral("PATTERN"));
        // The same child name occurs under different parents, such as Doubtful under CA and IOA,
        // so the nesting is what tells the entries apart.
        const auto bs = doc.AddChild(pattern, QStringLiteral("BS"));
        const auto ca = doc.AddChild(bs, QStringLiteral("CA"));
        addValue(doc, ca, "Doubtful", QStringLiteral("A2"));
        const auto ppe = doc.AddChild(bs, QStringLiteral("PPE"));
        addValue(doc, ppe, "DepImp", QStringLiteral("B6"));
        const auto ioa = doc.AddChild(bs, QStringLiteral("IOA"));
        addValue(doc, ioa, "Doubtful", QStringLiteral("C2"));
        addValue(doc, ioa, "DepImp", QStringLiteral("D6"));
        const auto pl = doc.AddChild(pattern, QStringLiteral("PL"));
        addValue(doc, pl, "Sales", QStringLiteral("E3"));
        addValue(doc, pl, "Cos", QStringLiteral("F1"));
        addValue(doc, pl, "Sga", QStringLiteral("G1"));
    } else if (p == QLatin1String("SY13") || p == QLatin1String("SY26")) {
        addDates(doc, basic, Kishu, Kimatu);
        // oneOrTwo gives "2" for true and "1" for false, so DataType 2 is written as "2" and every
        // other type as "1".
        addValue(doc, basic, "HOUJINKOJINKUBUN", oneOrTwo(DataType == 2));
        addValue(doc, basic, "KAZEIKUBUN", oneOrTwo(Kanni));
        addValue(doc, basic, "KEIKASHOCHIKAZEISHISAN", oneOrTwo(p == QLatin1String("SY13")));
        addValue(doc, basic, "URIAGEZEIGAKUKEISAN", oneOrTwo(Tsumiage));
        // Left empty when Kanni is set; the element itself is still written.
        addValue(doc, basic, "SHIIREZEIGAKUKEISAN", Kanni ? QString() : oneOrTwo(Tsumiage));
    } else if (p == QLatin1String("ST14") && (FunctionId == 1 || FunctionId == 3)) {
        addValue(doc, basic, "AOSIROKUBUN", QStringLiteral("1"));
        addDates(doc, basic, Kishu, Kimatu);
        addValue(doc, basic, "SYOTOKUSYURUI", QString::number(DataPattern));
    } else if (p == QLatin1String("ST14") && (FunctionId == 2 || FunctionId == 4)) {
        addDates(doc, basic, Kishu, Kimatu);
        // The setting is renumbered for the file: 1 becomes "3", 2 stays "2" and everything else
        // becomes "1".
        const char* hasuu = RoundingSetting == 1 ? "3" : RoundingSetting == 2 ? "2" : "1";
        addValue(doc, basic, "HASUU_SYOUKYAKU", QString::fromLatin1(hasuu));
    } else {
        // Also reached by ST14 with a FunctionId outside 1 to 4. BASIC and the customer name are
        // already in the document by then.
        throw EDataExportError(QStringLiteral("業務Prefixが条件に加えられていません。"), 256,
                               QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"));
    }
}

bool TComDataExport::CompareVersionStrings(const QString& installed, const QString& required)
{
    const qint64 have = versionNumber(installed);
    // An installed version that is empty or unreadable counts as 0 and fails even when the
    // required one is 0 too.
    return have > 0 && have >= versionNumber(required);
}

namespace {

// Exact comparison: HJ_G and RC_G do not take part, and for them reading and writing report
// success without doing anything.
bool hasHendoSettings(const QString& kind)
{
    return kind == QLatin1String("HJ") || kind == QLatin1String("RC");
}

} // namespace

QString TComDataExport::HendoSettingsFileName() const
{
    // Reading and writing both get the path from here, so they meet at the same file.
    const QString temp = SystemDef().WINTEMPDIR.isEmpty() ? QDir::tempPath() : SystemDef().WINTEMPDIR;
    return PathUtil::Join(temp, QStringLiteral("QvRendo.ini"));
}

// Puts the stored setting into the temporary file. Before that, it moves a setting still held in
// the old field XSTR7 to its present place; once that field is cleared, later calls skip the move.
// Failures are reported here and returned as false.
bool TComDataExport::ReadHendoSettings()
{
    if (!hasHendoSettings(Kind))
        return true;
    const QString context = QStringLiteral("TComDataExport.ReadHendoSettings");
    try {
        {
            FbTransactionGuard tr(dm().IBTransactionDAT);
            FbQuery q(tr, QStringLiteral("SELECT XSTR7 FROM SISETUMST"));
            q.AddLine(QStringLiteral("WHERE SCODE=' '"));
            q.Open();
            // A missing record is treated like an empty field: it lacks the mark, so nothing is
            // moved.
            const QString old = q.Eof() ? QString() : q.FieldByName(QStringLiteral("XSTR7")).AsString();
            q.Close();
            // Ends the read before the move, which opens a second guard on the same transaction
            // object.
            tr.Commit();
            if (old.contains(kHendoMark)) {
                // Stored before the old field is emptied. If clearing fails, the old text is still
                // there and the next call repeats the move; in the reverse order a failure could
                // lose the setting.
                PutAccRegBlob(kHendoGroup, kHendoKey, kHendoType, old);
                FbTransactionGuard clear(dm().IBTransactionDAT);
                FbQuery u(clear, QStringLiteral("UPDATE SISETUMST SET XSTR7=''"));
                u.AddLine(QStringLiteral("WHERE SCODE=' '"));
                u.ExecQuery();
                clear.Commit();
            }
        }
        const QString text = GetAccRegBlob(kHendoGroup, kHendoKey, kHendoType).toString();
        // gate: the export's settings file
        WriteFileAtomically(HendoSettingsFileName(), Cp932::FromUnicode(text));
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, context, QStringLiteral("連動設定情報の読み込みに失敗しました。"));
    } catch (const std::runtime_error& e) {
        fnShowError(QStringLiteral("連動設定情報の読み込みに失敗しました。"), ExceptionText(e));
    }
    return false;
}

bool TComDataExport::WriteHendoSettings()
{
    if (!hasHendoSettings(Kind))
        return true;
    // A file that is gone holds nothing to keep: the stored setting stays as it is
    // rather than being emptied.
    QFile file(HendoSettingsFileName());
    if (!file.exists())
        return true;
    try {
        // A failed open is turned into an exception so that it reaches the same message as the
        // other errors below.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Replaces the stored setting with the whole content of the file, without checking for the
        // mark.
        PutAccRegBlob(kHendoGroup, kHendoKey, kHendoType, Cp932::ToUnicode(file.readAll()));
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TComDataExport.WriteHendoSettings"),
                   QStringLiteral("連動設定情報の書き込みに失敗しました。"));
    } catch (const std::runtime_error& e) {
        fnShowError(QStringLiteral("連動設定情報の書き込みに失敗しました。"), ExceptionText(e));
    }
    return false;
}
