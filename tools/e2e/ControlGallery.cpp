/*
 * Sets up the suite's dialogs and entry controls with sample values and has a picture of each
 * saved. SaveControlShots hands one Gallery to the group functions in turn; they build their
 * windows on the stack, fill them and pass them to Gallery::shot, which shows, saves and counts.
 * The print preview goes another way: a PreviewShot registers itself as the print runner, so that
 * a list's PrintOut ends in a picture instead of a modal window. The era table has to be filled
 * before the first window is built, and the print part points the shared SystemDef().TEMPDIR at a
 * folder of its own.
 */
#include "tools/e2e/ControlGallery.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppGlobals.h"
#include "core/Gengo.h"
#include "core/TSystemDef.h"
#include "print/PrintRunner.h"
#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "print/TPrintDlgBox.h"
#include "print/TPrnColorSetBox.h"
#include "print/Tfmyohaku.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TPrDataList.h"
#include "selection/TWhichDataSetBox.h"
#include "ui/controls/TAmbrelDateEdit.h"
#include "ui/controls/TAmbrelEdit.h"
#include "ui/controls/TAmbrelExDateEdit.h"
#include "ui/controls/TxCheckedComboBox.h"
#include "ui/controls/TxKikanPanel12.h"
#include "ui/controls/TxKikanPanel16.h"
#include "ui/controls/TxKikanPanel4.h"
#include "ui/dialogs/TInputDlgBox.h"
#include "ui/dialogs/TMessageBox.h"
#include "tools/e2e/UiDriver.h"

namespace {

// The year shown by the period panels. The Reiwa era began on 1 May 2019, so it has one month of
// the old era and eleven of the new.
const QDate kStart(2019, 4, 1);
const QDate kEnd(2020, 3, 31);

// One object goes by reference through all the groups, so the folder is set once and the count
// runs over the whole gallery.
class Gallery
{
public:
    // mkpath makes missing parent folders too and accepts a folder that is already there, so a
    // repeated run can use the same one.
    explicit Gallery(const QString& folder) : m_folder(folder) { QDir().mkpath(folder); }

    // Takes a window that is fully set up; it stays the caller's and stays shown, until the caller
    // hides or destroys it. The prefix is added here: "sheet" becomes "controls-sheet".
    void shot(QWidget* w, const QString& name)
    {
        // show() and not exec(): the call returns at once, so the gallery runs through with nobody
        // there to answer the dialogs. A window not reported as exposed within the second is
        // pictured all the same.
        w->show();
        (void)QTest::qWaitForWindowExposed(w, 1000);
        // Works off the events still queued after the exposure, such as layout and paint, before
        // the picture is taken.
        QApplication::processEvents();
        UiDriver::Shot(w, m_folder, QStringLiteral("controls-") + name);
        ++m_count;
    }
    int count() const { return m_count; }

private:
    QString m_folder;
    int m_count = 0;
};

// A catalogue box with detail lines on a sample data set: its name, its period and a folder.
void linesBox(Gallery& g, int kind, const QString& caption, const QString& message, const QString& folderHeading,
              const QString& folder, const QString& agree, const QString& name)
{
    // Every box here gets its properties first and SetupControls last, straight before its
    // picture; keep to that order when adding one.
    TMessageBox box;
    box.Kind = kind;
    box.CaptionText = caption;
    box.Message = message;
    box.MessageColor = Qt::red;
    box.SetMemoLines({QStringLiteral("【データ名】"), QStringLiteral("　株式会社ベルカーン商事"), QString(),
                      QStringLiteral("【会計期間】"), QStringLiteral("　令和元年4月1日～令和2年3月31日"), QString(),
                      folderHeading, folder});
    box.AgreeCaption = agree;
    box.SetupControls(true);
    g.shot(&box, name);
}

// The first box goes through linesBox; the second is built by hand because it has no detail lines,
// which linesBox always sets.
void messageBoxes(Gallery& g)
{
    linesBox(g, 2, QStringLiteral("データの削除"), QStringLiteral("選択したデータを削除します。"),
             QStringLiteral("【データフォルダ】"), QStringLiteral("　/srv/quorin/data/C0001"),
             QStringLiteral("データの削除に同意します"), QStringLiteral("TMessageBox-consent"));

    TMessageBox state;
    state.Kind = 1;
    state.CaptionText = QStringLiteral("選択データの状態");
    state.Message = QStringLiteral("このデータは使用中のため処理が行えません。\r"
                                   "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    state.MessageColor = Qt::red;
    state.SetupControls(true);
    g.shot(&state, QStringLiteral("TMessageBox-state"));
}

// Builds a fresh box for each sample, so nothing entered or set for one kind carries over to the
// next.
void inputDialogs(Gallery& g)
{
    // The texts are plain char pointers to UTF-8, hence fromUtf8 below; name becomes part of a
    // file name and is kept to ASCII, which is why QLatin1String is enough for it.
    struct Sample { int kind; const char* caption; const char* prompt; const char* value; const char* name; };
    const Sample samples[] = {
        {1, "パスワードの確認", "マイナンバー管理者のパスワードを入力して下さい。", "", "password"},
        {2, "データ領域の追加", "追加するデータ領域のフォルダ名を入力または選択して下さい。", "DATA02", "choice"},
        {3, "金額の入力", "金額を入力して下さい。", "1,234,567", "amount"},
    };
    for (const Sample& s : samples) {
        TInputDlgBox box;
        box.Kind = s.kind;
        box.CaptionText = QString::fromUtf8(s.caption);
        box.Prompt = QString::fromUtf8(s.prompt);
        box.Value = QString::fromUtf8(s.value);
        // Set for every kind, though only the "choice" sample asks for a folder to be chosen; its
        // value DATA02 is the second entry here.
        box.ListItems = {QStringLiteral("DATA01"), QStringLiteral("DATA02")};
        box.SetupControls(true);
        g.shot(&box, QStringLiteral("TInputDlgBox-") + QLatin1String(s.name));
    }
}

// The dialogs of the catalogue operations: the carry-out choice (both states), the
// unassignment of a shared row and the name of a new data area.
void catalogueDialogs(Gallery& g)
{
    // The two states need two names: with the same one the second picture would replace the first.
    for (int out = 0; out <= 1; ++out) {
        TWhichDataSetBox which;
        which.FNoCarryOut = out;
        which.Setup(1);
        g.shot(&which, out == 0 ? QStringLiteral("TWhichDataSetBox") : QStringLiteral("TWhichDataSetBox-out"));
    }

    linesBox(g, 0, QStringLiteral("共有データの割当解除"), QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？"),
             QStringLiteral("【共有データフォルダ】"), QStringLiteral("　/mnt/share/QXSHARE/sv0001"), QString(),
             QStringLiteral("TMessageBox-unassign"));

    // Kind keeps its default here, unlike in the samples of inputDialogs. The sample value has 4
    // characters, within the limit of 8 set below.
    TInputDlgBox area;
    area.CaptionText = QStringLiteral("データの領域追加");
    area.Prompt = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    area.Value = QStringLiteral("0121");
    area.MaxLength = 8;
    area.SetInputFilter(40);
    area.Hint = QStringLiteral("新しく作成するフォルダ名を入力します。");
    area.SetupControls(true);
    g.shot(&area, QStringLiteral("TInputDlgBox-area"));
}

// Puts the entry controls on one form for a single picture, then takes the opened list of a combo
// box as a second one. The controls are children of the sheet, which deletes them when it goes out
// of scope.
void controlSheet(Gallery& g)
{
    QWidget sheet;
    sheet.setWindowTitle(QStringLiteral("コントロール"));
    auto* form = new QFormLayout(&sheet);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint); // each control at its own size

    auto* amount = new TAmbrelEdit(&sheet);
    amount->SetEditStyle(TAmbrelEdit::esNumericMinus);
    amount->SetOutputFormat(QStringLiteral("#,##0"));
    amount->SetComma(true);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->setFixedWidth(120);
    // Negative and above a million, so the minus sign and two thousands separators all have to fit
    // into the 120 pixels.
    amount->setText(QStringLiteral("-1,234,567"));
    form->addRow(QStringLiteral("TAmbrelEdit"), amount);

    auto* date = new TAmbrelDateEdit(&sheet);
    date->SetFiscalYearMode(true);
    // The first day of Reiwa, where the year within the era is 1; it also lies inside the fiscal
    // year from April 2019.
    date->SetFirstDate(QDate(2019, 5, 1));
    date->setFixedWidth(90);
    form->addRow(QStringLiteral("TAmbrelDateEdit"), date);

    auto* dateTime = new TAmbrelExDateEdit(&sheet);
    dateTime->SetEraMode(true);
    dateTime->SetEraYearEntry(true);
    dateTime->SetAmPmShown(true);
    // An afternoon time, so that the am/pm part has to tell 3:30 from the one in the morning.
    dateTime->SetValue(QDateTime(QDate(2019, 5, 1), QTime(15, 30, 0)));
    form->addRow(QStringLiteral("TAmbrelExDateEdit"), dateTime);

    auto* p16 = new TxKikanPanel16(&sheet);
    // The period is given first and the pair of numbers after it, on this panel and the next. The
    // TxKikanPanel4 ones get no pair and show what SetKikanDate leaves them with.
    p16->SetKikanDate(99, kStart, kEnd, kStart);
    p16->SetStno(4);
    p16->SetEdno(7);
    form->addRow(QStringLiteral("TxKikanPanel16"), p16);
    auto* p12 = new TxKikanPanel12(&sheet);
    p12->SetKikanDate(99, kStart, kEnd, kStart);
    p12->SetStno(0);
    p12->SetEdno(2);
    form->addRow(QStringLiteral("TxKikanPanel12"), p12);
    auto* p4 = new TxKikanPanel4(&sheet);
    p4->SetKikanDate(99, kStart, kEnd, kStart);
    form->addRow(QStringLiteral("TxKikanPanel4"), p4);
    auto* p2 = new TxKikanPanel4(&sheet);
    p2->SetBtnCnt(2);
    // 1 October is six months after kStart, the first day of the second half of the year, to suit
    // the panel with two buttons.
    p2->SetKikanDate(99, kStart, kEnd, QDate(2019, 10, 1));
    form->addRow(QStringLiteral("TxKikanPanel4 (2)"), p2);

    auto* kinds = new TxCheckedComboBox(&sheet);
    kinds->SetItems({QStringLiteral("法人"), QStringLiteral("個人"), QStringLiteral("医療法人"),
                     QStringLiteral("不動産"), QStringLiteral("農業")});
    // The ticks are set on the list inside the combo box, so the items must be there first: item()
    // gives null for a row that does not exist. Rows 0 and 2 are ticked here, rows 1 and 3 in the
    // other box, so the two show different choices.
    kinds->findChild<QListWidget*>()->item(0)->setCheckState(Qt::Checked);
    kinds->findChild<QListWidget*>()->item(2)->setCheckState(Qt::Checked);
    auto* named = new TxCheckedComboBox(&sheet);
    named->SetItems(kinds->Items());
    named->SetDispStyle(TxCheckedComboBox::dsItems);
    named->setFixedWidth(160);
    named->findChild<QListWidget*>()->item(1)->setCheckState(Qt::Checked);
    named->findChild<QListWidget*>()->item(3)->setCheckState(Qt::Checked);
    // Pins the box to the width it has now, before the layout places it, so that the form cannot
    // resize it.
    kinds->setFixedWidth(kinds->width());
    form->addRow(QStringLiteral("TxCheckedComboBox"), kinds);
    form->addRow(QStringLiteral("TxCheckedComboBox (dsItems)"), named);
    g.shot(&sheet, QStringLiteral("sheet"));

    // The sheet is still on screen from its picture, so the box can take the focus and then the F4
    // that opens its list. window() climbs from the list to the top-level window holding it, which
    // is what gets pictured.
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_F4);
    g.shot(kinds->findChild<QListWidget*>()->window(), QStringLiteral("TxCheckedComboBox-list"));
}

// Shows the job in the preview window, beside the modal run, for its picture.
class PreviewShot : public PrintRunner
{
public:
    // Registers itself for as long as it lives, so it must exist before the print starts and until
    // it has ended. The destructor sets nullptr and does not bring back a runner set earlier.
    explicit PreviewShot(Gallery& g) : m_gallery(g) { SetPrintRunner(this); }
    ~PreviewShot() override { SetPrintRunner(nullptr); }
    int Preview(TPPgvDEF& def) override
    {
        // The job is copied into the shared PgvDef() before the window is made and prepared.
        PgvDef() = def;
        TImageDispForm window;
        window.Prepare();
        window.resize(1100, 760);
        window.show();
        QApplication::setActiveWindow(&window);
        m_gallery.shot(&window, QStringLiteral("TImageDispForm"));
        // Returned without waiting for anyone to close the window, which goes with this scope, so
        // the print run carries on by itself.
        return 1;
    }
    // Refuses the job, so nothing goes to a printer through this runner.
    bool Print(TPPgvDEF&) override { return false; }

private:
    Gallery& m_gallery;
};

void printDialogs(Gallery& g)
{
    // Both print dialogs below hold a pointer to this record, so it has to outlive them and is
    // declared before them.
    TPrintJyokenRec rec;
    InitPrintJyokenRec(rec);
    TDataSentakuPrintDlg print;
    print.PrintJyoken = &rec;
    print.Caption = QStringLiteral("データリストの印刷");
    print.Message = QStringLiteral("データリストを印刷します。");
    print.HintText = QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。|"
                                    "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");
    print.ShowPreview = true;
    print.Setup(1);
    g.shot(&print, QStringLiteral("TDataSentakuPrintDlg"));

    // The suite's own print dialog with every option it offers, and its form-colour dialog
    // (sample colours), which the other programs of the suite open.
    TPrintDlgBox suitePrint;
    suitePrint.PrintJyoken = &rec;
    suitePrint.Caption = QStringLiteral("科目一覧の印刷");
    suitePrint.Message = QStringLiteral("科目一覧を印刷します。");
    suitePrint.ShowColor = suitePrint.ShowStartPage = suitePrint.ShowBothSides = true;
    suitePrint.ShowPreview = suitePrint.ShowCopy = true;
    suitePrint.Setup(0);
    g.shot(&suitePrint, QStringLiteral("TPrintDlgBox"));
    // The colours a new operator's settings start with.
    TPrnColorSetBox colors;
    colors.SetColor(TPrnColorSetBox::kFrameLine, RgbColor(0, 121, 0));
    colors.SetColor(TPrnColorSetBox::kRules, RgbColor(0, 121, 0));
    colors.SetColor(TPrnColorSetBox::kHeading, RgbColor(215, 255, 215));
    colors.SetColor(TPrnColorSetBox::kTotal, RgbColor(215, 255, 215));
    // As the print dialog opens it (mode 0, the print's own colours), whose refresh reads
    // the operator's custom colours from the system database, which this picture has not:
    // the way back to the environment's colours is offered only in mode 1.
    colors.findChild<QLabel*>(QStringLiteral("lblReset"))->setVisible(colors.Mode == 1);
    g.shot(&colors, QStringLiteral("TPrnColorSetBox"));

    Tfmyohaku margins;
    // The negative left margin shows how the minus sign fits, and the unequal ratios can be told
    // apart in the picture.
    margins.SetTopMargin(20);
    margins.SetLeftMargin(-10);
    margins.SetVRatio(1005);
    margins.SetHRatio(1000);
    g.shot(&margins, QStringLiteral("Tfmyohaku"));

    // Declared in the function's own scope so that the folder is there throughout PrintOut; it
    // removes itself when the function returns.
    QTemporaryDir temp;
    SystemDef().TEMPDIR = temp.path();
    TPrDataList list;
    InitPrintJyokenRec(list.PrintJyoken);
    const QString names[] = {QStringLiteral("株式会社ベルカーン商事"), QStringLiteral("医療法人社団 さくら会"),
                             QStringLiteral("ベルカーン不動産株式会社")};
    // REC counts from 1 while DispIndex holds positions in Rows from 0, so the rows are listed in
    // the order they are added. The folder number is padded to four digits: i = 0 gives
    // ~/data/0001.
    for (int i = 0; i < 3; ++i) {
        TDataSentakuRec r;
        r.REC = i + 1;
        r.ENTTEXT = r.DISPNAME = names[i];
        r.NENDO = 5;
        r.KIKANTEXT = QStringLiteral("R05/04/01-R06/03/31");
        r.PASNAME = QStringLiteral("~/data/%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        list.Rows.push_back(r);
        list.DispIndex.push_back(i);
    }
    // Must be registered before PrintOut is called. As the last object declared it is also
    // destroyed first, while the list and the folder still exist.
    PreviewShot shot(g);
    list.PrintOut(0);
}

} // namespace

int SaveControlShots(const QString& folder)
{
    // A table that the program has already filled is left as it is; only an empty one is loaded,
    // for the dates in the samples.
    if (GengoTable().empty())
        InitGengoTable();
    Gallery g(folder);
    messageBoxes(g);
    inputDialogs(g);
    catalogueDialogs(g);
    controlSheet(g);
    printDialogs(g);
    return g.count();
}
