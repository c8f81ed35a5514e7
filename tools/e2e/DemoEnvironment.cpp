#include "tools/e2e/DemoEnvironment.h"

#include <QDir>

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
