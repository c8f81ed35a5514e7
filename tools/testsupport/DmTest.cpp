#include "tools/testsupport/DmTest.h"

#include <QFile>

#include "core/ProcessState.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "tools/fixture/Fixture.h"

void DmTest::SetUp()
{
    ResetProcessState();
    TSystemDef& sd = SystemDef();
    sd.SYSDIR = folder.SysDir();
    sd.DataDir = folder.DataSetFolder(1);
    sd.LOGDIR = folder.Root() + QStringLiteral("/log");
    sd.USER = Fixture::User();
    sd.PASSWORD = QStringLiteral("masterkey");
    sd.PCNAME = QStringLiteral("PC01");
    sd.GROUPID = 10000;
    sd.OPNO = 10000 * 10000 + 10;
    d = std::make_unique<TDM>();
}

void DmTest::TearDown()
{
    d.reset();
    ResetProcessState();
}

QStringList DmTest::logLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = Cp932::ToUnicode(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString DmTest::logFile(const char* ext)
{
    return SystemDef().LOGDIR + QStringLiteral("/ErrFbAccess.") + QLatin1String(ext);
}
