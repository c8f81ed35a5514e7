// Copying a data set onto another row of the data-selection module (F2 twice) on the
// fixture catalogue, and the comparison that guards a paste or a restore.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <sys/stat.h>

#include <memory>

#include "core/GassanReg.h"
#include "core/TDataInfomation.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

class DataCopyPasteTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        // Keeps the caption and the lines of each box with detail lines and answers it.
        messages.onDialog = [this](QObject* dialog) {
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (!box)
                return int(mrOk);
            boxes << box->CaptionText;
            boxLines << box->MemoLines;
            return boxAnswer;
        };
        module = std::make_unique<TDataSentakuBox>();
        module->SetParams({QStringLiteral("SyoriType=0")});
        reload();
    }
    void TearDown() override
    {
        module.reset();
        SelectionCatalogueTest::TearDown();
    }
    void reload() { reloadList(*module); }
    TPerfectGrid* grid() { return gridOf(*module); }
    int rowOfRec(int rec)
    {
        for (int r = 0; r < grid()->Rows(); ++r)
            if (grid()->Cell(r, TDataSentakuBox::colNo) == QString::number(rec))
                return r;
        return -1;
    }
    // F2 on the source row, then F2 on the target row.
    bool copyAndPaste(int from, int to)
    {
        grid()->SetCurrentCell(rowOfRec(from), 0);
        module->FCopyMode = 1;
        module->DataCopyPaste();
        grid()->SetCurrentCell(rowOfRec(to), 0);
        module->FCopyMode = 0;
        const bool result = module->DataCopyPaste();
        module->FCopySrcPath.clear();
        return result;
    }
    static TDataInfomationRec databaseInfo(const QString& dataFolder)
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadDataBaseInfo(dataFolder, rec);
        return rec;
    }

    std::unique_ptr<TDataSentakuBox> module;
    QStringList boxes;
    QStringList boxLines;
    int boxAnswer = mrCancel;
};

TEST_F(DataCopyPasteTest, PasteOntoAFreeRowCopiesWithoutAnyComparison)
{
    EXPECT_TRUE(copyAndPaste(1, 2));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(databaseInfo(target).SHOUGOU, QStringLiteral("株式会社髙橋商店"));
    EXPECT_EQ(databaseInfo(target).DATALISTNAME, QStringLiteral("テスト法人データ～コピー"));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), QStringLiteral("テスト法人データ～コピー"));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")), QStringLiteral("テスト法人データ"));
    EXPECT_EQ(status(source), 1);
    EXPECT_EQ(status(target), 1);
    // The row followed the swap: its mark is gone with the rest of the swap's folders.
    EXPECT_TRUE(QDir(QFileInfo(target).path())
                    .entryList({QStringLiteral(".*-cat-*"), QStringLiteral(".*-new-*"), QStringLiteral(".*-old-*")},
                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// The pasted copy holds the company's data: each of its files is owner-only, even where the
// source's files were made open to the group (umask 002) and the paste runs under that umask.
TEST_F(DataCopyPasteTest, ThePastedFilesAreOwnerOnlyWhateverTheUmask)
{
    const QFileInfoList sourceFiles = QDir(source).entryInfoList(QDir::Files | QDir::Hidden);
    ASSERT_FALSE(sourceFiles.isEmpty());
    for (const QFileInfo& f : sourceFiles)
        ASSERT_EQ(::chmod(QFile::encodeName(f.filePath()).constData(), 0664), 0);
    const ::mode_t oldMask = ::umask(002);
    const bool pasted = copyAndPaste(1, 2);
    ::umask(oldMask);
    ASSERT_TRUE(pasted);
    const QFileInfoList copied = QDir(target).entryInfoList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(copied.size(), sourceFiles.size());
    for (const QFileInfo& f : copied) {
        SCOPED_TRACE(f.fileName().toStdString());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(f.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST_F(DataCopyPasteTest, OrdinaryDataOntoAConsolidatedSetIsRefusedWithThePatternTable)
{
    ASSERT_TRUE(copyAndPaste(1, 2));
    ASSERT_TRUE(WriteGassanReg(QString(), target, 1, 0)); // the target becomes a consolidated set
    reload();
    EXPECT_TRUE(copyAndPaste(1, 2)); // nothing copied
    ASSERT_EQ(boxes, QStringList{QStringLiteral("警告")});
    EXPECT_EQ(boxLines, (QStringList{QStringLiteral("以下のパターンの復元（貼付）は禁止されています。"),
                                     QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"),
                                     QStringLiteral(" ②分散データ       を 合算データ（合算本支店データ） へ"),
                                     QStringLiteral(" ③合算データ       を 合算本支店データ へ"),
                                     QStringLiteral(" ④合算本支店データ を 合算データ へ")}));
    EXPECT_EQ(databaseInfo(target).GASSANKBN, 1);
    EXPECT_EQ(status(source), 1);
}

// A copy that breaks off half-way leaves the target data set as it was, with no work folder
// left beside it. The break: a folder of the source lies so deep that its path is still
// valid there but too long under the (longer) folder the copy is built in.
TEST_F(DataCopyPasteTest, PasteThatBreaksOffLeavesTheTargetAsItWas)
{
    ASSERT_TRUE(copyAndPaste(1, 2));
    TDataInfomationRec before = databaseInfo(target);
    before.DATALISTNAME = QStringLiteral("前からあるデータ");
    TDataInfomation().UpdateDataInfomation(QString(), target, before);
    QString deep = source + QStringLiteral("/zz");
    while (deep.size() + 201 < 4090)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deep += QLatin1Char('/') + QString(4090 - deep.size() - 1, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep)) << deep.size();
    reload();

    EXPECT_FALSE(copyAndPaste(1, 2));
    EXPECT_EQ(databaseInfo(target).DATALISTNAME, QStringLiteral("前からあるデータ"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/zz")));
    const QStringList beside = QDir(folder.SysDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(beside.filter(QStringLiteral("0002-")), QStringList());
    EXPECT_EQ(status(source), 1);
    EXPECT_EQ(status(target), 1);
}

TEST_F(DataCopyPasteTest, PastedNameIsCutTo40BytesNeverInsideACharacter)
{
    struct Case { const char* name; QString entText; QString pasted; };
    const Case cases[] = {
        {"38 bytes: the first character of the suffix fits", QString(38, QLatin1Char('a')),
         QString(38, QLatin1Char('a')) + QStringLiteral("～")},
        {"37 bytes: half a character is dropped", QString(37, QLatin1Char('a')), QString(37, QLatin1Char('a')) + QStringLiteral("～")},
        {"a short name keeps the whole suffix", QStringLiteral("本店"), QStringLiteral("本店～コピー")},
    };
    const int row = rowOfRec(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = grid()->Cell(row, TDataSentakuBox::colIndex).toInt();
        module->FDataList[index].ENTTEXT = c.entText;
        grid()->SetCurrentCell(row, 0);
        module->FCopyMode = 1;
        module->DataCopyPaste();
        EXPECT_EQ(module->FCopySrcRec.ENTTEXT, c.pasted);
        EXPECT_EQ(status(source), 6); // copying
        module->ESCClick(); // drops the held source
        EXPECT_EQ(module->FCopyMode, 0);
        EXPECT_EQ(status(source), 1);
    }
}

TEST_F(DataCopyPasteTest, ComparisonListsEveryDifferenceAndNeedsTheAgreement)
{
    TDataInfomationRec from, to;
    from.SHOUGOU = to.SHOUGOU = QStringLiteral("株式会社髙橋商店");
    from.KISHU = to.KISHU = QStringLiteral("2019/04/01");
    from.KIMATU = to.KIMATU = QStringLiteral("2020/03/31");
    from.TOTALSIWAKE = to.TOTALSIWAKE = 5;
    EXPECT_TRUE(module->CheckDataMatch(QStringLiteral("貼り付け"), from, to));
    EXPECT_TRUE(boxes.isEmpty());

    from.SHOUGOU = QStringLiteral("有限会社山田");
    from.TOTALSIWAKE = 999;
    to.TOTALSIWAKE = 1234;
    boxAnswer = mrCancel;
    EXPECT_FALSE(module->CheckDataMatch(QStringLiteral("貼り付け"), from, to));
    ASSERT_EQ(boxes, QStringList{QStringLiteral("データ照合チェックの結果")});
    EXPECT_EQ(boxLines, (QStringList{QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【貼り付け元】：有限会社山田"),
                                     QStringLiteral("　【貼り付け先】：株式会社髙橋商店"), QString(),
                                     QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"),
                                     QStringLiteral("　【貼り付け元】：999 件"), QStringLiteral("　【貼り付け先】：1,234 件"), QString()}));
    boxAnswer = mrOk;
    EXPECT_TRUE(module->CheckDataMatch(QStringLiteral("貼り付け"), from, to));

    const TDataInfomationRec empty;
    EXPECT_FALSE(module->CheckDataMatch(QStringLiteral("復元"), empty, to));
    EXPECT_TRUE(messages.contains(QStringLiteral("復元処理元のデータ情報が不正です。\r")));
}

} // namespace
