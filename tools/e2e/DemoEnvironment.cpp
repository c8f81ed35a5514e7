#include "tools/e2e/DemoEnvironment.h"

#include <QDir>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"
#include "platform/win/Registry.h"
#include "tools/fixture/Fixture.h"

namespace DemoEnvironment {

void UseAppDataRoot(const QString& appDataRoot)
{
    qputenv("QX_COMMON_APPDATA", appDataRoot.toLocal8Bit());
    qputenv("QX_REGISTRY_FILE", QDir(appDataRoot).filePath(QStringLiteral("registry.ini")).toLocal8Bit());
}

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

QString AddOldDataSet(const QString& sysDir)
{
    FixtureDataSet old;
    old.rec = 3;
    old.company = FixtureCompany::Corporation();
    old.company.entText = QStringLiteral("旧形式の法人データ");
    old.company.dataCode = QStringLiteral("D0003");
    old.company.verMajor = 0;
    old.company.verMinor1 = 1;
    old.company.verMinor2 = 0;
    const QString folder = FixtureLayout::DataSetFolder(sysDir, old.rec);
    QDir().mkpath(folder);
    Fixture::CreateUsedBaseDataSet(FixtureLayout::AccountingDatabase(folder), old, QStringLiteral("Tax2024a"));

    auto run = [](const QString& database, const QString& sql, std::initializer_list<std::pair<const char*, FbBindValue>> values) {
        FbDatabase db;
        db.SetDatabaseName(database);
        db.SetParams(Fixture::Params());
        db.Open();
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        q.Bind(values);
        q.ExecQuery();
        tr.Commit();
        db.Close();
    };
    const FixtureOperator op;
    for (const char* table : {"OPLICENSE", "OPDEFSISETU"})
        run(FixtureLayout::AccountingDatabase(folder),
            QStringLiteral("INSERT INTO %1 (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)").arg(QLatin1String(table)),
            {{"OPCODE", op.OpNo()}, {"SCODE", old.defaultScode}});
    const FixtureCompany& c = old.company;
    run(FixtureLayout::SystemDatabase(sysDir),
        QStringLiteral("UPDATE DATALIST SET ENTTEXT=:ENTTEXT, SHOUGOU=:SHOUGOU, DATATYPE=:DATATYPE, CODETYPE=:CODETYPE, "
                       "NENDO=:NENDO, KISHU=:KISHU, KIMATU=:KIMATU, TANTOU=0, VER_MAJOR=0, VER_MINOR1=1, VER_MINOR2=0, "
                       "VER_TEXT='0.1.0', DATACODE=:DATACODE WHERE REC=:REC"),
        {{"ENTTEXT", c.entText}, {"SHOUGOU", c.shougou}, {"DATATYPE", static_cast<int>(c.kind)}, {"CODETYPE", c.codeType},
         {"NENDO", c.nendo}, {"KISHU", c.kishu.startOfDay()}, {"KIMATU", c.kimatu.startOfDay()},
         {"DATACODE", c.dataCode}, {"REC", old.rec}});
    return c.entText;
}

QString ProductName()
{
    return QStringLiteral("アンブレル財務");
}

void Write(const QString& appDataRoot, const QString& sysDir, const QString& productVersion)
{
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
    Registry::WriteString(key, QStringLiteral("Type"), QStringLiteral("1"));
}

} // namespace DemoEnvironment
