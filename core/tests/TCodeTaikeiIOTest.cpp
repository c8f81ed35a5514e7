// Code-scheme records: filing a definition file's lines by record kind, the product-kind
// check of each edition, writing a scheme row and repairing type columns.
#include <QFile>
#include <QTemporaryDir>

#include "core/TAppInfoRec.h"
#include "core/TCodeTaikeiIO.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

// Gives the tests a system database plus the three application fields the scheme code consults.
// OEM and VerTest are set so that, joined, they spell the kind the tests treat as "this product";
// AppTitle reappears inside the refusal message, so changing any of them here also changes the
// expected texts below.
class CodeTaikeiTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        AppInfo().OEM = QStringLiteral("OrvalisData");
        AppInfo().VerTest = QStringLiteral("T1");
        AppInfo().AppTitle = QStringLiteral("Corvana財務");
    }
    // Writes the lines as a CP932 file with CRLF after each one, the last included. The path is
    // the same on each call, so a second file replaces the first. The stream is closed when the
    // function returns, which puts the bytes on disk before the caller loads them. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    QString writeFile(const QStringList& lines)
    {
        const QString path = dir.filePath(QStringLiteral("scheme.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp932::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return path;
    }
    QTemporaryDir dir;
};

// Needs no database, hence TEST and not TEST_F. The blob index is the kind's first digit less one:
// kinds 2, 21 and 22 share INIDAT[1], 31 and 34 share INIDAT[2], 71 goes to INIDAT[6] and 8 to
// INIDAT[7]. Being numeric is not enough to be kept, since 34 is filed but 35 is dropped.
TEST(CodeTaikeiParse, LinesGoToTheBlobOfTheirKindInFileOrder)
{
    // The header line of kind 1 stands third on purpose: its fields must be found wherever it
    // lies, and the lines around it must keep their order.
    const TCodeTaikeiRec2 rec = TCodeTaikeiIO::ParseDefinition(
        {QStringLiteral("2,a"), QStringLiteral("21,b"), QStringLiteral("1,販売業,1,1,x,OrvalisDataT1"), QStringLiteral("2,c"),
         QStringLiteral("22,d"), QStringLiteral("31,e"), QStringLiteral("34,f"), QStringLiteral("71,g"), QStringLiteral("8,h"),
         QStringLiteral("9,dropped"), QStringLiteral(""), QStringLiteral("35,dropped"), QStringLiteral("x,dropped")},
        4);
    EXPECT_EQ(rec.RECNO, 4);
    EXPECT_EQ(rec.NAME, QStringLiteral("販売業"));
    EXPECT_EQ(rec.SEIHINKBN, QStringLiteral("OrvalisDataT1"));
    EXPECT_EQ(rec.INIDAT[1], QStringList({QStringLiteral("2,a"), QStringLiteral("21,b"), QStringLiteral("2,c"), QStringLiteral("22,d")}));
    EXPECT_EQ(rec.INIDAT[2], QStringList({QStringLiteral("31,e"), QStringLiteral("34,f")}));
    EXPECT_EQ(rec.INIDAT[6], QStringList({QStringLiteral("71,g")}));
    EXPECT_EQ(rec.INIDAT[7], QStringList({QStringLiteral("8,h")}));
    // Together with the exact lists above, this accounts for slots 0 to 7, so a dropped line
    // cannot have slipped into one of them.
    EXPECT_EQ(rec.INIDAT[0].size(), 1);
    for (int i : {3, 4, 5})
        EXPECT_TRUE(rec.INIDAT[static_cast<size_t>(i)].isEmpty());
    // Two ways of having no product kind are kept apart: a header with only four fields gives an
    // empty kind, while a file with no header at all gives "-".
    EXPECT_EQ(TCodeTaikeiIO::ParseDefinition({QStringLiteral("1,a,b,c")}, 1).SEIHINKBN, QString());
    EXPECT_EQ(TCodeTaikeiIO::ParseDefinition({QStringLiteral("2,a")}, 1).SEIHINKBN, QStringLiteral("-"));
}

// Edition 0 lets an empty kind pass and refuses only a foreign one; editions 1 and 2 refuse the
// empty kind too. A message is set exactly when the check fails.
TEST_F(CodeTaikeiTest, ProductKindCheckByEdition)
{
    struct Case { const char* name; int edition; const char* kind; bool passes; };
    const Case cases[] = {
        {"standard, empty kind", 0, "", true},        {"standard, this product", 0, "OrvalisDataT1", true},
        {"standard, other product", 0, "Other", false}, {"federation, empty kind", 1, "", false},
        {"federation, this product", 1, "OrvalisDataT1", true}, {"edition 2 as federation", 2, "", false},
    };
    const TCodeTaikeiIO io;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditionKind = static_cast<uint8_t>(c.edition);
        QString message;
        EXPECT_EQ(io.CheckSeihinKbn(QString::fromUtf8(c.kind), message), c.passes);
        EXPECT_EQ(message.isEmpty(), c.passes);
        if (!c.passes) {
            EXPECT_EQ(message, QStringLiteral("このプログラムでは、該当のデータ（製品区分）を処理することが出来ません。"
                                              "Corvana財務以外で作成されたデータの可能性があります。"));
        }
    }
}

// The three loads act on the same row 3 in turn, so each later step relies on what the first one
// left there.
TEST_F(CodeTaikeiTest, FileLoadsIntoTheRowOrIsRefused)
{
    // Plants a row with known old values, so the name and types read back afterwards can only have
    // come from the load.
    exec(QStringLiteral("UPDATE OR INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE) VALUES(3,'old',1,1) MATCHING (RECNO)"));
    TCodeTaikeiIO io;
    // A header without a sixth field: standard edition loads it.
    EXPECT_TRUE(io.UpdateCodeTaikei(writeFile({QStringLiteral("1,建設業,2,3"), QStringLiteral("2,101,現金")}), 3))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT NAME || ':' || DATATYPE || ':' || CODETYPE FROM USERCODE WHERE RECNO=3")),
              QStringLiteral("建設業:2:3"));
    // Column INIDAT2 holds the lines of kind 2, the ones ParseDefinition puts in INIDAT[1]; each
    // line is stored with its CRLF.
    EXPECT_EQ(value(QStringLiteral("SELECT INIDAT2 FROM USERCODE WHERE RECNO=3")), QStringLiteral("2,101,現金\r\n"));

    // ... and the federation edition refuses it with a box, leaving the row.
    EditionKind = 1;
    EXPECT_FALSE(io.UpdateCodeTaikei(writeFile({QStringLiteral("1,運送業,1,1")}), 3));
    EXPECT_TRUE(messages.contains(QStringLiteral("製品区分")));
    EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM USERCODE WHERE RECNO=3")), QStringLiteral("建設業"));

    // A data type of 0 answers false without a message.
    EditionKind = 0;
    // Removes the box of the refusal above, which would otherwise make the check for silence fail.
    messages.shown.clear();
    EXPECT_FALSE(io.UpdateCodeTaikei(writeFile({QStringLiteral("1,運送業,x,1")}), 3));
    EXPECT_TRUE(messages.shown.empty());
}

// A scheme saved under a number whose row is missing (a system database made without its
// standard rows) is kept: the save that reports success has written it.
TEST_F(CodeTaikeiTest, ASchemeWithoutItsRowIsSavedIntoANewRow)
{
    // Makes sure that row 7 is absent whatever the standard rows contain, so that an update alone
    // would find nothing to change.
    exec(QStringLiteral("DELETE FROM USERCODE WHERE RECNO=7"));
    TCodeTaikeiIO io;
    ASSERT_TRUE(io.UpdateCodeTaikei(writeFile({QStringLiteral("1,運送業,1,4"), QStringLiteral("2,101,現金")}), 7))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT NAME || ':' || DATATYPE || ':' || CODETYPE FROM USERCODE WHERE RECNO=7")),
              QStringLiteral("運送業:1:4"));
    EXPECT_EQ(value(QStringLiteral("SELECT INIDAT2 FROM USERCODE WHERE RECNO=7")), QStringLiteral("2,101,現金\r\n"));
    // A number beyond the standard rows is saved the same way.
    ASSERT_TRUE(io.UpdateCodeTaikei(writeFile({QStringLiteral("1,病院,3,2")}), 99));
    EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM USERCODE WHERE RECNO=99")), QStringLiteral("病院"));
}

// Row 5 has types 1 and 1 against a header saying 3 and 2, and takes the header's. Row 6 has a
// data type that already equals its header's 1, and keeps code type 1 although the header says 4.
TEST_F(CodeTaikeiTest, CreationRepairsTypesFromTheHeader)
{
    exec(QStringLiteral("UPDATE OR INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE,INIDAT1) "
                        "VALUES(5,'a',1,1,'1,病院,3,2') MATCHING (RECNO)"));
    exec(QStringLiteral("UPDATE OR INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE,INIDAT1) "
                        "VALUES(6,'b',1,1,'1,販売業,1,4') MATCHING (RECNO)"));
    // The constructor does the repair, so the object must be created after both rows are planted
    // and before they are read; nothing else is called on it.
    const TCodeTaikeiIO io;
    EXPECT_EQ(column(QStringLiteral("SELECT RECNO || ':' || DATATYPE || ':' || CODETYPE FROM USERCODE "
                                    "WHERE RECNO IN (5, 6) ORDER BY RECNO")),
              QStringList({QStringLiteral("5:3:2"), QStringLiteral("6:1:1")}));
}

} // namespace
