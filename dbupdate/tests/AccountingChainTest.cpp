// The whole chain of accounting steps, run by the version-up dialog with its real backup
// and the real isql, on data sets of the three kinds made at 0.1.0 as they are in use:
// the schema it leaves against sql/accounting.sql, the user data it keeps, the changes
// its steps make by design, and the restore of a chain that fails on the way.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "dbupdate/tests/SchemaCatalog.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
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
    "SELECT 'TEKDIC ' || TEKCODE || ':' || CREC || ':' || KANA || ':' || TEXT || ':' || KAR_KCODE || ':' || KAS_KCODE "
    "|| ':' || KAS_TAXCODE FROM TEKDIC ORDER BY TEKCODE",
    "SELECT 'SWKDICTI ' || REC || ':' || SCODE || ':' || TEXT FROM SWKDICTI ORDER BY REC, SCODE",
    "SELECT 'SWKDIC ' || REC || ':' || SCODE || ':' || TEXT || ':' || L_KCODE || ':' || R_KCODE || ':' || KINGAKU "
    "FROM SWKDIC ORDER BY REC",
    "SELECT 'TORDICTI ' || CREC || ':' || SCODE || ':' || TEXT FROM TORDICTI ORDER BY CREC, SCODE",
    "SELECT 'TORDIC ' || REC || ':' || CREC || ':' || SCODE || ':' || KANA || ':' || TEXT || ':' || TEKTEXT || ':' "
    "|| KAR_KCODE || ':' || KAS_KCODE FROM TORDIC ORDER BY REC",
    "SELECT 'ACCDEF2 ' || KNAME || ':' || KCODE FROM ACCDEF2 ORDER BY KNAME",
    "SELECT 'OPINF ' || OPCODE || ':' || JOBNAME || ':' || STATE FROM OPINF ORDER BY OPENTIME",
    "SELECT 'ACCDEF1 ' || DATATYPE || ':' || CODETYPE || ':' || SCODE1 || ':' || SHOUGOU || ':' || KISHU || ':' || KIMATU "
    "|| ':' || KAISI || ':' || SITEN FROM ACCDEF1",
};

// The rows the steps change by design, before and after, for facility %1: the period before
// the start takes the opening balance (1.0.2's check of last year's closing balances), and
// the past balance follows the largest balance of the earlier periods (KAMOKU_PZ's trigger).
const struct { const char* before; const char* after; } kChangedRows[] = {
    {"KAMOKU_PZ %1:1101: : :0:480000.0000", "KAMOKU_PZ %1:1101: : :0:500000.0000"},
    {"KAMOKU_SZ %1:1101: : :500000.0000:0.0000", "KAMOKU_SZ %1:1101: : :500000.0000:500000.0000"},
};

// Rows the steps remove by design: 1.0.1 empties the process history, 1.0.2 keeps only the
// system account names.
const char* const kRemovedRows[] = {
    "OPINF 100000010:仕訳入力:正常終了",
    "ACCDEF2 売掛金:1142",
};

// End states the steps set by design, per kind (corporation, individual, medical): the
// cash-flow statement as 0.1.4 and 0.2.2 load it, with four account rows numbered 97; the
// total-item names of 1.0.5, which medical data does without.
const struct { const char* query; const char* expected[3]; } kByDesign[] = {
    {"SELECT COUNT(*) FROM CASHFMST", {"102", "102", "102"}},
    {"SELECT COUNT(*) || '/' || SUM(IIF(CF_REC = 97, 1, 0)) FROM CASHFMKU", {"491/4", "491/4", "491/4"}},
    {"SELECT COUNT(*) FROM ACCTOTALNAME", {nullptr, nullptr, "0"}},
};

// The standard rows the steps give a data set, compared row by row with a new data set of
// the same kind: per table its key, and the count and the first and last key both hold for
// each kind (corporation, individual, medical).
const struct
{
    const char* table;
    const char* key;
    const char* expected[3];
} kAccountingSettingRows[] = {
    {"CASHFMST", "CM_REC", {"102: 1-102", "102: 1-102", "102: 1-102"}}, // 0.1.4, again by 0.2.2
    {"CASHFMKU", "CF_REC", {"491: 1-499", "491: 1-499", "491: 1-499"}},
    {"ACCTOTALNAME", "REC", {"38: 1-38", "31: 1-31", "0: -"}},     // 1.0.5 by kind
    {"MIROVANE_HIKAKU_COL", "REC", {"8: 1-8", "8: 1-8", "8: 1-8"}}, // 0.3.3
    {"MIROVANE_HIKAKU", "REC", {"35: 1-35", "35: 1-35", "35: 1-35"}},
    {"KANSA", "REC", {"1: 1-1", "1: 1-1", "1: 1-1"}},                // 0.1.3
    {"KANSA_ITEM", "REC", {"12: 1-12", "12: 1-12", "12: 1-12"}},     // 0.4.1, accounts by kind
    {"KAMOKU_KOSEI_GROUP", "FKCODE", {"12: 2103-8302", "10: 2103-6202", "0: -"}}, // 8.0.2 by kind
    {"MIROVANE_YOJITU_HYOKARULE", "FGCODE", {"12: 4800-8290", "10: 4800-8400", "12: 4800-8300"}},
    {"MIROVANE_YOJITUHENDOU", "REC", {"5: 1-5", "5: 1-5", "5: 1-5"}}, // 2.0.0
    {"UTIWAKE05_INI", "REC", {"1: 1-1", "1: 1-1", "1: 1-1"}},         // 0.2.2
    {"UTIWAKE09B", "REC", {"4: 1-4", "4: 1-4", "4: 1-4"}},
    {"UTIWAKE10B", "REC", {"12: 1-12", "12: 1-12", "12: 1-12"}},
    {"UTIWAKE14B", "REC", {"1: 1-1", "1: 1-1", "1: 1-1"}},
    {"UTIWAKE17_TITLE", "REC", {"1: 1-1", "1: 1-1", "1: 1-1"}},
    {"AO_RISI", "REC", {"2: 1-2", "2: 1-2", "2: 1-2"}},               // 0.2.2
    {"TAXMST", "TAX_CODE", {"4: 0-116", "4: 0-116", "4: 0-116"}},   // 116 of 7.0.4
    {"GENKADIV", "CODE", {"6: 1-6", "6: 1-6", "6: 1-6"}},
    // 0.1.1, again by 0.2.2; 2.0.0 adjusts a sole proprietor's. One settings row per facility
    // (the blank one, "01", and "00" of the medical kind) and asset account.
    {"KS_SETSWK_INIT", "KCODE", {"70: 1401-1703", "70: 1401-1703", "70: 1401-1703"}},
    {"KS_SETSWK", "KCODE", {"62: 1401-1703", "62: 1401-1703", "93: 1401-1703"}},
};

// 2.0.0 moves a sole proprietor's templates to no group total and depreciation account 6202
// but leaves the settings its facilities already have; the facilities of a new data set are
// made from the moved templates. The upgraded settings' values, and a new data set's.
const struct { const char* upgraded; const char* fresh; } kSoleProprietorSettings[] = {
    {"|GSKEIJYO=1|", "|GSKEIJYO=0|"},
    {"|SYOKYAKU1_KCODE=6204|", "|SYOKYAKU1_KCODE=6202|"},
};

std::vector<SchemaCatalog::SettingRows> accountingSettingRows()
{
    std::vector<SchemaCatalog::SettingRows> rows;
    for (const auto& t : kAccountingSettingRows)
        rows.push_back({t.table, ""});
    return rows;
}

// The row objects of a catalogue alone.
SchemaCatalog rowsOf(const SchemaCatalog& catalog)
{
    SchemaCatalog rows;
    for (auto it = catalog.objects.cbegin(); it != catalog.objects.cend(); ++it)
        if (it.key().startsWith(QLatin1String("row")))
            rows.objects.insert(it.key(), it.value());
    return rows;
}

// "count: first key-last key" of a table of the database at `path`.
QString countAndKeys(const QString& path, const char* table, const char* key)
{
    FbDatabase db;
    Fixture::OpenDatabase(db, path);
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT COUNT(*) || ': ' || COALESCE(MIN(%1), '') || '-' || COALESCE(MAX(%1), '') FROM %2")
                      .arg(QLatin1String(key), QLatin1String(table)));
    q.Open();
    const QString text = q.Field(0).AsString();
    q.Close();
    tr.Commit();
    db.Close();
    return text;
}

// A backup through the data module that counts its restores.
class CountingRestore : public TDbUpdateBackup
{
public:
    explicit CountingRestore(int& restores) : m_restores(restores) {}
    bool Restore(const TDbUpdateBackupJob& job) override
    {
        ++m_restores;
        return TDbUpdateBackup::Restore(job);
    }

private:
    int& m_restores;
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

    // The kind's data set brought by the dialog's run from 0.1.0 to the newest version, kept per build.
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

    // What isql reported of the failed steps.
    static QByteArray updateLog()
    {
        QFile log(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QStringList keptData()
    {
        QStringList rows;
        for (const char* sql : kKeptData)
            rows += accColumn(QString::fromUtf8(sql));
        return rows;
    }

    // The rows of `a` that `b` lacks, so that a failed comparison names them.
    static QStringList onlyIn(const QStringList& a, const QStringList& b)
    {
        QStringList out;
        for (const QString& row : a)
            if (!b.contains(row))
                out << row;
        return out;
    }
};

void PrintTo(const ChainKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Each kind its own test, so a slow machine bounds one kind's chain rather than all three.
class AccountingChainKind : public AccountingChainTest, public ::testing::WithParamInterface<ChainKind>
{
};

INSTANTIATE_TEST_SUITE_P(Kinds, AccountingChainKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ChainKind>& row) { return std::string(row.param.name); });

TEST_P(AccountingChainKind, ChainsToTheNewestVersionWithTheSchemaOfTheScript)
{
    const ChainKind& kind = GetParam();
    SCOPED_TRACE(kind.name);
    const SchemaCatalog wanted = reference();
    useUsedBase(kind);
    QStringList expected = keptData();
    QStringList facilities = {QStringLiteral("01")};
    if (kind.company.kind == FixtureCompanyKind::Medical)
        facilities << QStringLiteral("00");
    for (const QString& scode : facilities)
        for (const auto& change : kChangedRows)
            expected.replaceInStrings(QString::fromUtf8(change.before).arg(scode),
                                      QString::fromUtf8(change.after).arg(scode));
    for (const char* row : kRemovedRows)
        EXPECT_TRUE(expected.removeOne(QString::fromUtf8(row))) << row;
    useChained(kind);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));

    const SchemaCatalog chained = SchemaCatalog::Read(folder.AccountingDatabase(1));
    EXPECT_EQ(chained.DifferencesFrom(wanted).join(QLatin1Char('\n')).toStdString(), "");

    EXPECT_EQ(keptData(), expected);
    const int k = static_cast<int>(kind.company.kind) - 1;
    for (const auto& state : kByDesign) {
        if (state.expected[k]) {
            EXPECT_EQ(accValue(QString::fromUtf8(state.query)), QLatin1String(state.expected[k])) << state.query;
        }
    }
    ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
    ASSERT_TRUE(d->fnGetAccInfo());
    EXPECT_EQ(AccInf().データパスワード, QLatin1String(kind.readBack));
    d->AccDatDisconnect(SystemDef().DataDir, false, false);
}

// A data set brought up holds the standard rows a new data set of its kind starts with,
// row by row, and nothing beyond them.
TEST_P(AccountingChainKind, ChainsToTheStandardRowsOfANewDataSet)
{
    const ChainKind& kind = GetParam();
    SCOPED_TRACE(kind.name);
    const int k = static_cast<int>(kind.company.kind) - 1;
    QTemporaryDir dir;
    FixtureDataSet ds;
    ds.company = kind.company;
    Fixture::CreateDataSet(dir.path(), ds);
    const QString fresh = FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(dir.path(), ds.rec));
    const SchemaCatalog wanted = rowsOf(SchemaCatalog::Read(fresh, accountingSettingRows()));
    useChained(kind);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    SchemaCatalog chained = rowsOf(SchemaCatalog::Read(folder.AccountingDatabase(1), accountingSettingRows()));
    if (kind.company.kind == FixtureCompanyKind::Individual) {
        for (auto it = chained.objects.begin(); it != chained.objects.end(); ++it) {
            if (it.key().startsWith(QLatin1String("row KS_SETSWK "))) {
                for (const auto& v : kSoleProprietorSettings)
                    it.value().replace(QLatin1String(v.upgraded), QLatin1String(v.fresh));
            }
        }
    }
    for (const auto& t : kAccountingSettingRows) {
        EXPECT_EQ(countAndKeys(folder.AccountingDatabase(1), t.table, t.key), QLatin1String(t.expected[k]))
            << t.table << " upgraded";
        EXPECT_EQ(countAndKeys(fresh, t.table, t.key), QLatin1String(t.expected[k])) << t.table << " new";
    }
    EXPECT_EQ(chained.DifferencesFrom(wanted).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(chained.ExtrasOver(wanted).join(QLatin1Char('\n')).toStdString(), "");
}

// The other way round: a data set brought up holds nothing that one made from
// sql/accounting.sql lacks, so the two cannot be told apart.
TEST_P(AccountingChainKind, ChainsToNoObjectBeyondTheScript)
{
    const ChainKind& kind = GetParam();
    SCOPED_TRACE(kind.name);
    const SchemaCatalog wanted = reference();
    useChained(kind);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const SchemaCatalog chained = SchemaCatalog::Read(folder.AccountingDatabase(1));
    EXPECT_EQ(chained.ExtrasOver(wanted).join(QLatin1Char('\n')).toStdString(), "");
}

// 6.0.0's first file fails: the run restores its backup once, and the data set is the one
// it started from, schema and rows.
TEST_F(AccountingChainTest, AChainThatFailsOnTheWayIsRestoredToItsStart)
{
    const ChainKind& kind = kKinds[0];
    useUsedBase(kind);
    const QStringList rows = keptData();
    const SchemaCatalog start = SchemaCatalog::Read(folder.AccountingDatabase(1));

    QTemporaryDir shipped;
    QDirIterator it(QStringLiteral(QX_BUILD_SQL_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = shipped.filePath(QDir(QStringLiteral(QX_BUILD_SQL_DIR)).relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).path());
        ASSERT_TRUE(QFile::copy(file, copy));
    }
    QFile broken(shipped.filePath(QStringLiteral("600/qxzup01.sql")));
    ASSERT_TRUE(broken.open(QIODevice::Append));
    broken.write("INSERT INTO NO_SUCH_TABLE (REC) VALUES (1);\n");
    broken.close();
    SystemDef().SQLDIR = shipped.path();

    int restores = 0;
    TDbUpdateBox box(nullptr, std::make_unique<CountingRestore>(restores));
    const QStringList statuses = runDialog(box);
    EXPECT_FALSE(box.UpdateSucceeded);
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(statuses.contains(QStringLiteral("5.0.5 完了")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("6.0.0 失敗")));
    EXPECT_TRUE(messages.contains(QStringLiteral("会計データの更新に失敗しました。")));
    EXPECT_EQ(dataVersion(), QStringLiteral("0.1.0"));
    // A restore clears the process history its backup carried; every other row comes back.
    QStringList expected = rows;
    expected.removeIf([](const QString& row) { return row.startsWith(QStringLiteral("OPINF ")); });
    const QStringList after = keptData();
    EXPECT_EQ(onlyIn(expected, after).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(onlyIn(after, expected).join(QLatin1Char('\n')).toStdString(), "");
    const SchemaCatalog restored = SchemaCatalog::Read(folder.AccountingDatabase(1));
    EXPECT_EQ(restored.DifferencesFrom(start), QStringList());
    EXPECT_EQ(restored.ExtrasOver(start), QStringList());
}

} // namespace
