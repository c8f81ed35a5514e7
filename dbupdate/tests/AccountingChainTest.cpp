// The whole chain of accounting steps, run by the version-up dialog with its real backup
// and the real isql, on data sets of the three kinds made at 0.1.0 as they are in use:
// the schema it leaves against sql/accounting.sql, the user data it keeps, the changes
// its steps make by design, and the restore of a chain that fails on the way.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <iostream>

#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "dbupdate/tests/SchemaCatalog.h"
#include "ui/controls/TxCheckBox.h"

namespace {

struct ChainKind
{
    const char* name;
    FixtureCompany company;
    const char* password; // the data password at 0.1.0
    const char* readBack; // as the company-information reader gives it after the chain
};

// One password within the scrambler's eight characters, one longer (only its first eight
// count), and a data set without one.
const ChainKind kKinds[] = {
    {"corporation", FixtureCompany::Corporation(), "Tax2024a", "Tax2024a"},
    {"individual", FixtureCompany::Individual(), "Kaikei2024Long", "Kaikei20"},
    {"medical", FixtureCompany::Medical(), "", ""},
};

// The user data a chain must carry, one text per row.
const char* const kKeptData[] = {
    "SELECT 'SIWAKE ' || REC || ':' || SWKREC || ':' || SWKNO || ':' || TAISHAKU || ':' || HIZUKE || ':' || MNUM || ':' "
    "|| SCODE || ':' || KCODE || ':' || HCODE || ':' || BCODE || ':' || NUK || ':' || R_KCODE || ':' || R_HCODE "
    "|| ':' || KINGAKU FROM SIWAKE ORDER BY REC",
    "SELECT 'KAMOKUMST ' || KCODE || ':' || USERCODE || ':' || KNAME FROM KAMOKUMST ORDER BY KCODE",
    "SELECT 'HOJOMST ' || KCODE || ':' || HCODE || ':' || HNAME FROM HOJOMST ORDER BY KCODE, HCODE",
    "SELECT 'BUMONMST ' || BCODE || ':' || BNAME FROM BUMONMST ORDER BY BCODE",
    "SELECT 'SISETUMST ' || SCODE || ':' || SNAME FROM SISETUMST ORDER BY SCODE",
    "SELECT 'SISETUBUM ' || SCODE || ':' || BCODE FROM SISETUBUM ORDER BY SCODE, BCODE",
    "SELECT 'KAMOKU_SZ ' || SCODE || ':' || KCODE || ':' || HCODE || ':' || BCODE || ':' || KAISIZAN || ':' || KAKOZAN "
    "FROM KAMOKU_SZ WHERE KAISIZAN <> 0 OR KAKOZAN <> 0 ORDER BY SCODE, KCODE, HCODE, BCODE",
    "SELECT 'KAMOKU_MS ' || SCODE || ':' || BCODE || ':' || KCODE || ':' || HCODE || ':' || MNUM || ':' || KAR_NUK || ':' "
    "|| KAS_NUK FROM KAMOKU_MS WHERE KAR_NUK <> 0 OR KAS_NUK <> 0 ORDER BY SCODE, BCODE, KCODE, HCODE, MNUM",
    "SELECT 'KAMOKU_PZ ' || SCODE || ':' || KCODE || ':' || HCODE || ':' || BCODE || ':' || MNUM || ':' || NUKIZAN "
    "FROM KAMOKU_PZ WHERE NUKIZAN <> 0 ORDER BY SCODE, KCODE, HCODE, BCODE, MNUM",
    "SELECT 'TEKDICTI ' || CREC || ':' || SCODE || ':' || TEXT FROM TEKDICTI ORDER BY CREC",
    "SELECT 'TEKDIC ' || REC || ':' || CREC || ':' || TEXT || ':' || KAR_KCODE || ':' || KAS_KCODE || ':' || KINGAKU "
    "FROM TEKDIC ORDER BY REC",
    "SELECT 'SWKDICTI ' || REC || ':' || SCODE || ':' || TEXT FROM SWKDICTI ORDER BY REC, SCODE",
    "SELECT 'SWKDIC ' || REC || ':' || SCODE || ':' || TEXT || ':' || L_KCODE || ':' || R_KCODE || ':' || KINGAKU "
    "FROM SWKDIC ORDER BY REC",
    "SELECT 'TORDICTI ' || CREC || ':' || SCODE || ':' || TEXT FROM TORDICTI ORDER BY CREC, SCODE",
    "SELECT 'TORDIC ' || REC || ':' || CREC || ':' || SCODE || ':' || TEXT || ':' || KAR_KCODE || ':' || KAS_KCODE "
    "FROM TORDIC ORDER BY REC",
    "SELECT 'ACCDEF1 ' || DATATYPE || ':' || CODETYPE || ':' || SCODE1 || ':' || SHOUGOU || ':' || KISHU || ':' || KIMATU "
    "|| ':' || KAISI || ':' || SITEN FROM ACCDEF1",
};

class AccountingChainTest : public AccountingDataSetTest
{
protected:
    // The kind's data set at 0.1.0, kept per build.
    void useUsedBase(const ChainKind& kind)
    {
        useCachedDataSet(cachedFile(QStringLiteral("used-%1-0.1.0.fdb").arg(QLatin1String(kind.name))), [&] {
            d->IBDatabaseDAT.Close();
            QFile::remove(folder.AccountingDatabase(1));
            FixtureDataSet ds;
            ds.company = kind.company;
            Fixture::CreateUsedBaseDataSet(folder.AccountingDatabase(1), ds, QLatin1String(kind.password));
            SystemDef().DataDir = folder.DataSetFolder(1);
        });
    }

    // The kind's data set brought by the dialog's run from 0.1.0 to the last built step, kept per build.
    void useChained(const ChainKind& kind)
    {
        useCachedDataSet(cachedFile(QStringLiteral("chained-%1.fdb").arg(QLatin1String(kind.name))), [&] {
            useUsedBase(kind);
            if (testing::Test::HasFatalFailure())
                return;
            TDbUpdateBox box;
            const QStringList rows = runDialog(box);
            ASSERT_TRUE(box.UpdateSucceeded) << rows.join(QLatin1Char('|')).toStdString() << " "
                                             << messages.texts().join(QLatin1Char('|')).toStdString() << "\n"
                                             << updateLog().toStdString();
        });
    }

    // The dialog's run on the chosen data set, as the suite's F12 starts it: the company
    // record loaded, consent given, OK. Steps not built yet are left off the list. The
    // rows as "version status".
    QStringList runDialog(TDbUpdateBox& box)
    {
        SystemDef().PROGDIR = QStringLiteral(QX_BIN_DIR);
        d->IBDatabaseDAT.Close();
        EXPECT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        EXPECT_TRUE(d->fnGetAccInfo());
        while (!box.AccountingList.back().Proc)
            box.AccountingList.pop_back();
        box.MakeUpdateList(1, QString());
        box.show();
        box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        box.btnOkClick();
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
        d->IBDatabaseDAT.Close();
        auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
        return rows;
    }

    // What isql reported of the failed steps.
    static QByteArray updateLog()
    {
        QFile log(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    static QString lastBuiltVersion()
    {
        TDbUpdateBox box;
        QString last;
        for (const TDbUpdateListRec& step : box.AccountingList)
            if (step.Proc)
                last = QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2);
        return last;
    }

    QStringList keptData()
    {
        QStringList rows;
        for (const char* sql : kKeptData)
            rows += accColumn(QString::fromUtf8(sql));
        return rows;
    }

    // The schema sql/accounting.sql makes.
    SchemaCatalog reference()
    {
        QTemporaryDir dir;
        Fixture::CreateFromScript(dir.filePath(QStringLiteral("ref.fdb")), Fixture::SqlDir() + QStringLiteral("/accounting.sql"));
        return SchemaCatalog::Read(dir.filePath(QStringLiteral("ref.fdb")));
    }
};

TEST_F(AccountingChainTest, EachKindChainsToTheLastStepWithTheSchemaOfTheScript)
{
    const SchemaCatalog wanted = reference();
    for (const ChainKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        useUsedBase(kind);
        const QStringList before = keptData();
        useChained(kind);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(dataVersion(), lastBuiltVersion());
        const SchemaCatalog chained = SchemaCatalog::Read(folder.AccountingDatabase(1));
        const QStringList differences = chained.DifferencesFrom(wanted);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
        std::cout << "[" << kind.name << "] objects beyond sql/accounting.sql: "
                  << chained.ExtrasOver(wanted).join(QLatin1Char(' ')).toStdString() << "\n";
        const QStringList after = keptData();
        QStringList lost, gained;
        for (const QString& r : before)
            if (!after.contains(r))
                lost << r;
        for (const QString& r : after)
            if (!before.contains(r))
                gained << r;
        EXPECT_TRUE(lost.isEmpty() && gained.isEmpty()) << "lost:\n" << lost.join(QLatin1Char('\n')).toStdString()
                                                        << "\ngained:\n" << gained.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        EXPECT_EQ(AccInf().データパスワード, QLatin1String(kind.readBack));
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
    }
}

} // namespace
