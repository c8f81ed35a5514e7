// The data-set information file, the catalogue lock read and the saved screen values.
#include <QFile>

#include "core/TDataInfomation.h"
#include "core/TGamenKeyValue.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"

namespace {

using DataInfomationTest = DmTest;

TDataInfomationRec sampleRecord()
{
    TDataInfomationRec r;
    r.STATUS = 2;
    r.OPCODE = 100010;
    r.OPERATOR = QStringLiteral("山田太郎");
    r.DATALISTNAME = QStringLiteral("髙橋商店①");
    r.CODE = QStringLiteral("D0001");
    r.DATAKBN = 2;
    r.CODEKBN = 3;
    r.SHOUGOU = QStringLiteral("株式会社髙橋商店");
    r.KANA = QStringLiteral("ﾀｶﾊｼ");
    r.NENDO = 2019;
    r.KISHU = QStringLiteral("2019/04/01");
    r.KIMATU = QStringLiteral("2020/03/31");
    r.SITEN = 1;
    r.SITENCNT = 3;
    r.SIWAKE = 12;
    r.TOTALSIWAKE = 15;
    r.MAJOR = 10;
    r.MINOR1 = 1;
    r.MINOR2 = 2;
    r.VERSION2 = QStringLiteral("10版");
    r.GASSANKBN = 1;
    r.USEMYNUMBER = 1;
    return r;
}

TEST_F(DataInfomationTest, RoundTripWithJapaneseText)
{
    const QString dir = folder.Root() + QStringLiteral("/set");
    QDir().mkpath(dir);
    TDataInfomation info;
    const TDataInfomationRec written = sampleRecord();
    info.WriteIniFile(dir, QString(), written);

    // Shift_JIS on disk.
    QFile f(TDataInfomation::IniFileName(dir));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(Cp932::FromUnicode(QStringLiteral("髙橋商店①"))));
    EXPECT_TRUE(bytes.contains("VERSION1=10.1.2"));

    TDataInfomationRec read;
    ASSERT_TRUE(info.ReadIniFile(QString(), dir, read));
    EXPECT_EQ(read.STATUS, 2);
    EXPECT_EQ(read.OPCODE, 100010);
    EXPECT_EQ(read.OPERATOR, written.OPERATOR);
    EXPECT_EQ(read.DATALISTNAME, written.DATALISTNAME);
    EXPECT_EQ(read.SHOUGOU, written.SHOUGOU);
    EXPECT_EQ(read.KANA, written.KANA);
    EXPECT_EQ(read.KISHU, written.KISHU);
    EXPECT_EQ(read.CODEKBN, 3);
    EXPECT_EQ(read.SITENCNT, 3);
    EXPECT_EQ(read.TOTALSIWAKE, 15);
    EXPECT_EQ(read.MAJOR, 10);
    EXPECT_EQ(read.MINOR1, 1);
    EXPECT_EQ(read.MINOR2, 2);
    EXPECT_EQ(read.VERSION2, written.VERSION2);
    EXPECT_EQ(read.GASSANKBN, 1);
    EXPECT_EQ(read.USEMYNUMBER, 1);
}

TEST_F(DataInfomationTest, WritersOfStatusAndOperator)
{
    const QString dir = folder.Root() + QStringLiteral("/set");
    QDir().mkpath(dir);
    TDataInfomation info;
    TDataInfomationRec rec = sampleRecord();
    rec.OPCODE = 0;
    info.WriteIniFile(dir, QStringLiteral("DATASTS"), rec);
    const TIniFile ini(TDataInfomation::IniFileName(dir));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("DATAINFO")));

    SystemDef().OPNO = 100011;
    SystemDef().OPNAME = QStringLiteral("佐藤花子");
    info.WriteDataStatus(dir, 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), 0), 100011);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR"), {}), QStringLiteral("佐藤花子"));
    info.WriteDataStatus(dir, 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 1);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")));

    // The server modes write nothing.
    info.Mode = 1;
    info.WriteDataStatus(dir, 4);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 1);
}

TEST_F(DataInfomationTest, ReadingMissingAndPartialFiles)
{
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.STATUS = 7;
    EXPECT_FALSE(info.ReadIniFile(QString(), folder.Root() + QStringLiteral("/nothing"), rec));
    EXPECT_EQ(rec.STATUS, 1);
    EXPECT_EQ(rec.SHARE_STATUS, 1);

    const QString dir = folder.Root() + QStringLiteral("/partial");
    QDir().mkpath(dir);
    TIniFile ini(TDataInfomation::IniFileName(dir));
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("有限会社テスト"));
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("VERSION1"), QString());
    ASSERT_TRUE(info.ReadIniFile(QString(), dir, rec));
    EXPECT_EQ(rec.DATALISTNAME, QStringLiteral("有限会社テスト"));
    EXPECT_EQ(rec.MAJOR, 0);
    EXPECT_EQ(rec.MINOR1, 0);
    EXPECT_EQ(rec.MINOR2, 0);
    EXPECT_EQ(rec.STATUS, 1);
}

TEST_F(DataInfomationTest, LockedCatalogueRowInServerMode)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    const QString dataFolder = folder.DataSetFolder(1);
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET DATALOCK=10 WHERE UPPER(PASNAME)=:PASNAME"));
        q.Bind({{"PASNAME", dataFolder.toUpper()}});
        q.ExecQuery();
        ASSERT_EQ(q.RowsAffected(), 1);
        tr.Commit();
    }
    TDataInfomation info;
    info.Mode = 1;
    TDataInfomationRec rec;
    EXPECT_FALSE(info.ReadIniFile(QString(), dataFolder, rec));
    EXPECT_EQ(rec.STATUS, 3);
    EXPECT_EQ(rec.OPCODE, 10000 * 10000 + 10);
    EXPECT_EQ(rec.OPERATOR, QStringLiteral("山田太郎"));
}

TEST(VersionName, EvaluationAndListLookup)
{
    TDataInfomation info;
    EXPECT_EQ(info.GetVersionName(0, 5), QStringLiteral("評価版"));
    EXPECT_EQ(info.GetVersionName(2, 0), QStringLiteral("10版"));
    EXPECT_EQ(info.GetVersionName(0, 0), QStringLiteral("0.0"));
    EXPECT_EQ(info.GetVersionName(7, 3), QStringLiteral("7.3"));
}

using GamenKeyValueTest = DmTest;

TEST_F(GamenKeyValueTest, SavedValuesPerOperatorAndForm)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    TGamenKeyValue values;
    values.HozonValue(QStringLiteral("PrintBox"), QStringLiteral("　印刷=1 "));
    EXPECT_EQ(values.StyleName, QStringLiteral("020-PRINTBOX"));
    EXPECT_EQ(values.GetValue(QStringLiteral("printbox")), QStringLiteral("印刷=1"));

    // Keys agreeing in their first 40 bytes share one row.
    const QString longA = QString(40, QLatin1Char('A')) + QStringLiteral("1");
    const QString longB = QString(40, QLatin1Char('A')) + QStringLiteral("2");
    values.HozonValue(longA, QStringLiteral("first"));
    values.HozonValue(longB, QStringLiteral("second"));
    EXPECT_EQ(values.GetValue(longA), QStringLiteral("second"));

    // A long text is cut to 1024 bytes; blanks only is stored empty.
    values.HozonValue(QStringLiteral("Big"), QString(2000, QLatin1Char('x')));
    EXPECT_EQ(values.GetValue(QStringLiteral("Big")), QString(1024, QLatin1Char('x')));
    values.HozonValue(QStringLiteral("Big"), QStringLiteral("   　 "));
    QString text = QStringLiteral("unchanged");
    values.FukugenValue(QStringLiteral("Big"), text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(GamenKeyValueTest, NothingBeforeSignOn)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    SystemDef().OPNO = 0;
    TGamenKeyValue values;
    values.HozonValue(QStringLiteral("Form"), QStringLiteral("x"));
    SystemDef().OPNO = 100010;
    TGamenKeyValue signedOn;
    QString text = QStringLiteral("keep");
    signedOn.FukugenValue(QStringLiteral("Form"), text);
    EXPECT_EQ(text, QStringLiteral("keep"));
}

} // namespace
