/*
 * Builds a complete demo installation below an application data folder: databases, the settings
 * file, registry entries and the information file of each data set. Prepare runs the whole path
 * for the main system and then adds a second system for the cash book. The steps build on each
 * other: the application information comes first, the databases before the statements that change
 * their rows, and the information files last, since they are read out of the finished data sets.
 * AddSharedServer and AddLoggedOnOperator are separate extras that Prepare does not call.
 */
#include "tools/e2e/DemoEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>
#include <stdexcept>

#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"
#include "platform/win/Registry.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureCashBook.h"

namespace {

// The caption an installation registers for its version: the edition number, the major
// version plus 8, followed by "版" (10.0.0 is the "18版").
QString versionCaption(const QString& productVersion)
{
    // toInt gives 0 for a major part that is empty or no number, so such a version would come out
    // as "8版".
    return QStringLiteral("%1版").arg(productVersion.section(QLatin1Char('.'), 0, 0).toInt() + 8);
}

// Each call has its own connection and one transaction, committed and closed before it returns, so
// the next step finds the change in place and no connection left open. The values are bound by
// name, so quotes in a text need no escaping.
void runStatement(const QString& database, const QString& sql, std::initializer_list<std::pair<const char*, FbBindValue>> values)
{
    // Database, transaction and query are declared in this order so that, when a statement throws,
    // they are destroyed the other way round: the query first, the connection last.
    FbDatabase db;
    Fixture::OpenDatabase(db, database);
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    q.Bind(values);
    q.ExecQuery();
    tr.Commit();
    db.Close();
}

} // namespace

namespace DemoEnvironment {

void UseAppDataRoot(const QString& appDataRoot)
{
    qputenv("QX_COMMON_APPDATA", appDataRoot.toLocal8Bit());
    qputenv("QX_REGISTRY_FILE", QDir(appDataRoot).filePath(QStringLiteral("registry.ini")).toLocal8Bit());
}

// Rows 1 and 2 of the catalogue; row 3 is left for AddOldDataSet. MakeAssets is given the company,
// so changes to the company belong before that call.
FixtureSystem DemoSystem()
{
    FixtureSystem sys;
    FixtureDataSet corporation;
    corporation.rec = 1;
    corporation.company = FixtureCompany::Corporation();
    corporation.assets = Fixture::MakeAssets(12, corporation.company);
    FixtureDataSet medical;
    medical.rec = 2;
    medical.company = FixtureCompany::Medical();
    medical.company.dataCode = QStringLiteral("D0002");
    medical.assets = Fixture::MakeAssets(6, medical.company);
    sys.dataSets = {corporation, medical};
    return sys;
}

// Makes a data set of version 0.1.0 in row 3 and returns its display name. The system database
// must exist already with a row for REC 3, as the entry is filled by an UPDATE, which changes
// nothing when no row matches.
QString AddOldDataSet(const QString& sysDir)
{
    FixtureDataSet old;
    old.rec = 3;
    old.company = FixtureCompany::Corporation();
    old.company.entText = QStringLiteral("旧形式の法人データ");
    old.company.dataCode = QStringLiteral("D0003");
    // The same version stands as literals in the UPDATE of DATALIST below; change both together,
    // or the catalogue and the data set disagree.
    old.company.verMajor = 0;
    old.company.verMinor1 = 1;
    old.company.verMinor2 = 0;
    const QString folder = FixtureLayout::DataSetFolder(sysDir, old.rec);
    QDir().mkpath(folder);
    Fixture::CreateUsedBaseDataSet(FixtureLayout::AccountingDatabase(folder), old, QStringLiteral("Tax2024a"));

    const FixtureOperator op;
    // A table name cannot be a bound parameter, so it is put into the text with arg(); the values
    // are still bound. Both tables get a row for the default operator.
    for (const char* table : {"OPLICENSE", "OPDEFSISETU"})
        runStatement(FixtureLayout::AccountingDatabase(folder),
            QStringLiteral("INSERT INTO %1 (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)").arg(QLatin1String(table)),
            {{"OPCODE", op.OpNo()}, {"SCODE", old.defaultScode}});
    const FixtureCompany& c = old.company;
    runStatement(FixtureLayout::SystemDatabase(sysDir),
        QStringLiteral("UPDATE DATALIST SET ENTTEXT=:ENTTEXT, SHOUGOU=:SHOUGOU, DATATYPE=:DATATYPE, CODETYPE=:CODETYPE, "
                       "NENDO=:NENDO, KISHU=:KISHU, KIMATU=:KIMATU, TANTOU=0, VER_MAJOR=0, VER_MINOR1=1, VER_MINOR2=0, "
                       "VER_TEXT='0.1.0', DATACODE=:DATACODE WHERE REC=:REC"),
        {{"ENTTEXT", c.entText}, {"SHOUGOU", c.shougou}, {"DATATYPE", static_cast<int>(c.kind)}, {"CODETYPE", c.codeType},
         {"NENDO", c.nendo}, {"KISHU", c.kishu.startOfDay()}, {"KIMATU", c.kimatu.startOfDay()},
         {"DATACODE", c.dataCode}, {"REC", old.rec}});
    return c.entText;
}

// Lays out a shared folder with one data set in it. Its numbers are its own: row 1 here lies under
// the share folder and does not collide with row 1 of the local system. AppInfo() must be loaded
// before the call, since ShareDir comes from it.
void AddSharedServer(const QString& folder)
{
    const QString shareRoot = QDir(folder).filePath(AppInfo().ShareDir);
    FixtureDataSet shared;
    shared.rec = 1;
    shared.company = FixtureCompany::Corporation();
    shared.company.entText = kSharedDataSet;
    shared.company.dataCode = QStringLiteral("S0001");
    shared.assets = Fixture::MakeAssets(6, shared.company);
    QDir().mkpath(FixtureLayout::DataSetFolder(shareRoot, shared.rec));
    Fixture::CreateDataSet(shareRoot, shared);
}

void AddLoggedOnOperator(const QString& sysDir)
{
    const QString database = FixtureLayout::SystemDatabase(sysDir);
    // The operator's row goes in first, because the log-on entry below refers to it by group 10000
    // and code 11.
    runStatement(database, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (10000, 11, :NAME)"),
                 {{"NAME", QStringLiteral("鈴木一郎")}});
    // Here OPCODE holds group and operator in one number: 10000 * 10000 + 11 = 100000011. The
    // plain 11 goes into OPERATORCODE.
    runStatement(database,
                 QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) "
                                "VALUES (100000011, 10000, 11, :PC)"),
                 {{"PC", QStringLiteral("PC-KEIRI")}});
}

// Sets two separate pairs, one for the data set and one for the cash book. The first UPDATE has no
// WHERE and reaches every row of ACCDEF1; the second changes only row 1 of TUSIN_ID, which must
// already be there.
void SetCommunicationIds(const QString& dataSetFolder)
{
    const QString database = FixtureLayout::AccountingDatabase(dataSetFolder);
    runStatement(database, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER=:ID, PASWORD=:PASWORD"),
                 {{"ID", kDataId}, {"PASWORD", kDataPassword}});
    runStatement(database, QStringLiteral("UPDATE TUSIN_ID SET HOLDER=:ID, PASWORD=:PASWORD WHERE REC=1"),
                 {{"ID", kCashBookId}, {"PASWORD", kCashBookPassword}});
}

void BuildCashBookSystem(const QString& sysDir)
{
    FixtureSystem sys = DemoSystem();
    Fixture::CreateSystemDatabase(sysDir, sys);
    FixtureCashBook office = FixtureCashBook::OfficeSent();
    // The cash book is built on the first data set, so row 1 of the catalogue and the ids set at
    // the end belong to the same folder.
    office.dataSet = sys.dataSets.front();
    FixtureCashBook::Create(sysDir, office, sys.operators);
    // Starts at 1 because FixtureCashBook::Create has already made the first data set.
    for (size_t i = 1; i < sys.dataSets.size(); ++i)
        Fixture::CreateDataSet(sysDir, sys.dataSets[i], sys.operators);
    SetCommunicationIds(FixtureLayout::DataSetFolder(sysDir, 1));
}

QString ProductName()
{
    return QStringLiteral("アンブレル財務");
}

// Writes the settings an installed program finds: the ini file in the data root and the product's
// registry entries. The databases are not touched, sysDir is only entered as a path.
void Write(const QString& appDataRoot, const QString& sysDir, const QString& productVersion)
{
    // First, so that the registry entries at the end go into this folder's own file.
    UseAppDataRoot(appDataRoot);
    const QString dataRoot = FixtureLayout::DataRoot(appDataRoot);
    QDir().mkpath(dataRoot);
    TIniFile ini(QDir(dataRoot).filePath(QStringLiteral("qxzaimu.ini")));
    ini.SetCreateMode(0600); // it holds the database password
    ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QStringLiteral("0"));
    const QString local = QStringLiteral("LOCAL");
    ini.WriteString(local, QStringLiteral("HOSTNAME"), QString());
    ini.WriteString(local, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
    ini.WriteString(local, QStringLiteral("GROUP"), QStringLiteral("NO"));
    ini.WriteString(local, QStringLiteral("SYSDIR"), sysDir);
    ini.WriteString(local, QStringLiteral("USER"), QStringLiteral("AMBREL"));
    ini.WriteString(local, QStringLiteral("PASSWORD"), QStringLiteral("tovimu"));

    const QString key = QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ10");
    Registry::WriteString(key, QStringLiteral("Product"), ProductName());
    Registry::WriteString(key, QStringLiteral("Version"), productVersion);
    Registry::WriteString(key, QStringLiteral("Type"), versionCaption(productVersion));
}

void WriteDataInfoFiles(const QString& sysDir)
{
    std::unique_ptr<TDM> own; // the data module reads the data set as the suite does
    // An existing data module is used as it is; otherwise one is made that lives until this
    // function returns.
    if (!dmExists())
        own = std::make_unique<TDM>();
    TDataInfomation info;
    const QDir dir(sysDir);
    // Matches names of exactly four digits, so other folders are passed over. The name is also the
    // catalogue row: "0003" becomes REC 3 below.
    for (const QString& name : dir.entryList({QStringLiteral("[0-9][0-9][0-9][0-9]")}, QDir::Dirs)) {
        const QString folder = dir.filePath(name);
        const QString database = FixtureLayout::AccountingDatabase(folder);
        // A numbered folder without an accounting database gets no information file and is no
        // error.
        if (!QFile::exists(database))
            continue;
        TDataInfomationRec rec;
        Fixture::OpenDatabase(dm().IBDatabaseDAT, database);
        // The result is kept and looked at only after Close(), so the shared connection is closed
        // before a failed read throws, and is free for the next data set.
        const bool read = info.GetDataInfoFromDB(rec);
        dm().IBDatabaseDAT.Close();
        if (!read || !info.WriteIniFile(folder, QString(), rec))
            throw std::runtime_error("cannot write the information file of data set " + name.toStdString());
        // Copies the version just read into the catalogue, so that its row and the information
        // file name the same one.
        runStatement(FixtureLayout::SystemDatabase(sysDir), QStringLiteral("UPDATE DATALIST SET VER_TEXT=:VER_TEXT WHERE REC=:REC"),
                     {{"VER_TEXT", rec.VERSION2}, {"REC", name.toInt()}});
    }
}

void Prepare(const QString& appDataRoot)
{
    // Must come first: the folder name of the cash book system below is taken from AppInfo().
    if (fnLoadAppInfo(QCoreApplication::applicationFilePath(), AppInfo()) != appInfoLoaded)
        throw std::runtime_error("cannot read the application information beside the program");
    const QString sysDir = FixtureLayout::SysDir(appDataRoot);
    Fixture::Build(appDataRoot, DemoSystem());
    SetCommunicationIds(FixtureLayout::DataSetFolder(sysDir, 1));
    AddOldDataSet(sysDir);
    Write(appDataRoot, sysDir);
    // After AddOldDataSet, so that the old data set gets its information file too.
    WriteDataInfoFiles(sysDir);
    // A second system folder in the same data root, with its own catalogue; the settings written
    // above still name the main one.
    const QString cashBookSysDir = QDir(FixtureLayout::DataRoot(appDataRoot)).filePath(AppInfo().ZezuroruDataDir);
    BuildCashBookSystem(cashBookSysDir);
    WriteDataInfoFiles(cashBookSysDir);
}

} // namespace DemoEnvironment
