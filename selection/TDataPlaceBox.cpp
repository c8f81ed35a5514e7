/*
 * Lists the data places in a grid and lets the operator name, rename, free and reorder them. Setup
 * loads m_table and fills the grid; from then on grid row r and m_table.Entries[r] describe the
 * same place, and each action has to change both. An action marks the entry's State and calls
 * save() at once rather than on closing the window. The key captions also carry the permissions:
 * refreshKeyCaptions blanks those that do not apply to the current row, and the F2, F3 and F5
 * actions refuse when theirs is blank.
 */
#include "selection/TDataPlaceBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/RoutedDialog.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/TInputDlgBox.h"
#include "ui/dialogs/TMessageBox2.h"

namespace {

const QString msgNoName = QStringLiteral("名称が入力されていません。");

enum Column { colNo = 0, colName = 1, colPath = 2, colRec = 3 };

} // namespace

TDataPlaceBox::TDataPlaceBox(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("DataPlaceBox"));
    setWindowTitle(QStringLiteral("データの場所の設定"));
    PerfectGrid1 = new TPerfectGrid(this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->SetCols(4);
    const struct { const char* heading; int width; int align; } cols[] = {
        {"No", 40, 1}, {"名称", 230, 0}, {"フォルダパス", 230, 0}, {"", 0, 0}};
    for (int c = 0; c < 4; ++c) {
        PerfectGrid1->SetHeading(c, QString::fromUtf8(cols[c].heading));
        PerfectGrid1->SetColAlign(c, cols[c].align);
        PerfectGrid1->SetHeadingAlign(c, 2);
        PerfectGrid1->SetColWidth(c, cols[c].width);
    }
    PerfectGrid1->SetPathColumn(colPath);
    PerfectGrid1->setColumnHidden(colRec, true);
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetGridColors(PerfectGrid1, 0);

    auto key = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // With no focus of their own, the buttons leave it in the grid when clicked.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    F1 = key("F1", QStringLiteral("F1:"));
    F1->hide();
    F2 = key("F2", QStringLiteral("F2:新規作成"));
    F3 = key("F3", QStringLiteral("F3:名称変更"));
    F5 = key("F5", QStringLiteral("F5:削除"));
    F6 = key("F6", QStringLiteral("上へ"));
    F7 = key("F7", QStringLiteral("下へ"));
    btnOK = new TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().SetCaption(QStringLiteral("閉じる"));
    btnOK->SetModalResult(1);
    btnOK->setFixedSize(90, 26); // a painted button has no size of its own in a layout
    btnCancel = new TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().SetCaption(QStringLiteral("キャンセル"));
    btnCancel->SetModalResult(2);
    btnCancel->hide();
    m_input = new TInputDlgBox(this);

    auto* keys = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(F2), static_cast<QWidget*>(F3), static_cast<QWidget*>(F5),
                       static_cast<QWidget*>(F6), static_cast<QWidget*>(F7)})
        keys->addWidget(w);
    keys->addStretch();
    keys->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PerfectGrid1, 1);
    layout->addLayout(keys);
    resize(560, 420);

    connect(F2, &QPushButton::clicked, this, &TDataPlaceBox::NewPlace);
    connect(F3, &QPushButton::clicked, this, &TDataPlaceBox::RenamePlace);
    connect(F5, &QPushButton::clicked, this, &TDataPlaceBox::FreePlace);
    connect(F6, &QPushButton::clicked, this, &TDataPlaceBox::MoveUp);
    connect(F7, &QPushButton::clicked, this, &TDataPlaceBox::MoveDown);
    // The captions depend on the row, so each change of the current cell works them out again.
    connect(PerfectGrid1, &TPerfectGrid::currentCellChanged, this, [this] { refreshKeyCaptions(); });
    Ready = true;
}

TDataPlaceBox::~TDataPlaceBox() = default;

int TDataPlaceBox::ShowModal()
{
    return RunRoutedDialog(*this);
}

void TDataPlaceBox::Setup(int flag)
{
    m_flag = flag;
    QString hint = QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：\"ﾄﾞﾗｲﾌﾞ:\\RIVERUZUVAZ\\DATA\"行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。");
    if (IsFederationEdition())
        hint.replace(QStringLiteral("\\RIVERUZUVAZ\\DATA"), AppInfo().ServerDir.toUpper(), Qt::CaseInsensitive);
    PerfectGrid1->setToolTip(hint);
    btnOK->setToolTip(QStringLiteral("内容を保存して画面を閉じます。|内容を保存して画面を閉じます。"));
    btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // Setup goes on after a failed load and shows whatever Entries then holds.
    try {
        m_table.Load(false);
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDataPlaceBox.Setup"), QStringLiteral("データの場所の読み込みに失敗しました。"));
    }
    // Keeps currentCellChanged from running refreshKeyCaptions on half-filled rows. The block
    // lasts to the end of Setup and covers SetCurrentCell too, hence the direct call on the last
    // line.
    const QSignalBlocker block(PerfectGrid1);
    PerfectGrid1->SetRows(int(m_table.Entries.size()));
    // Row 0 gets the focus when the operator's place is not in the list.
    int focus = 0;
    for (int r = 0; r < int(m_table.Entries.size()); ++r) {
        const TDataPlaceEntry& e = m_table.Entries[size_t(r)];
        PerfectGrid1->SetCell(r, colNo, QString::number(r + 1));
        PerfectGrid1->SetCell(r, colName, e.NAME);
        PerfectGrid1->SetCell(r, colPath, e.PATH);
        PerfectGrid1->SetCell(r, colRec, QString::number(e.REC));
        if (e.REC == SystemDef().サーバのデータの場所)
            focus = r;
    }
    if (PerfectGrid1->Rows() > 0)
        PerfectGrid1->SetCurrentCell(focus, colNo);
    refreshKeyCaptions();
}

void TDataPlaceBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    PerfectGrid1->setFocus();
    refreshKeyCaptions();
}

// The row as an index into Entries, or -1 when there is none; callers must test for -1 before
// indexing.
int TDataPlaceBox::currentRow() const
{
    const int row = PerfectGrid1->CurrentRow();
    return row >= 0 && row < int(m_table.Entries.size()) ? row : -1;
}

// Blanks the three captions, then restores those the row allows. A named place with REC 3 gets F3
// and F5, the same place without a name only F2, and a named one with REC 0 only F3, so it cannot
// be freed.
void TDataPlaceBox::refreshKeyCaptions()
{
    F2->setText(QStringLiteral("F2:"));
    F3->setText(QStringLiteral("F3:"));
    F5->setText(QStringLiteral("F5:"));
    const int row = currentRow();
    if (row >= 0) {
        const TDataPlaceEntry& e = m_table.Entries[size_t(row)];
        if (e.REC != 0)
            F5->setText(QStringLiteral("F5:削除"));
        if (!fnAllTrim(e.NAME).isEmpty()) {
            F3->setText(QStringLiteral("F3:名称変更"));
        } else {
            F2->setText(QStringLiteral("F2:新規作成"));
            F5->setText(QStringLiteral("F5:"));
        }
    }
    // Of 3 rows, row 0 can only go down and row 2 only up; with no row both are off.
    F6->setEnabled(row > 0);
    F7->setEnabled(row >= 0 && row < PerfectGrid1->Rows() - 1);
}

// The label passed has to match, character for character, the blank one refreshKeyCaptions sets,
// or the action is no longer refused.
bool TDataPlaceBox::keyBlank(const QPushButton* key, const QString& label) const
{
    return key->text() == label;
}

// One input dialog serves both naming and renaming, so its fields are set anew each time. Cancel
// and an entry of blanks both return an empty name, on which the callers stop; only the blank
// entry is told to the operator.
QString TDataPlaceBox::askName(const QString& title, const QString& prompt, const QString& value, const QString& hint,
                               bool& cancelled)
{
    m_input->Kind = 0;
    m_input->CaptionText = title;
    m_input->Prompt = prompt;
    m_input->PromptColor = palette().color(QPalette::WindowText);
    m_input->Value = value;
    m_input->MaxLength = 20;
    m_input->Hint = hint;
    m_input->SetInputFilter(0);
    m_input->SetupControls(true);
    cancelled = RunRoutedDialog(*m_input) != 1;
    if (cancelled) {
        PerfectGrid1->setFocus();
        return QString();
    }
    const QString name = fnAllTrim(m_input->Value);
    if (name.isEmpty())
        ShowInfo(msgNoName);
    return name;
}

// The folder comes first and the name after it: if MkDir fails, the entry and the grid still show
// a free place. A folder that already exists is taken over as it is, after a notice.
void TDataPlaceBox::NewPlace()
{
    const int row = currentRow();
    if (row < 0 || keyBlank(F2, QStringLiteral("F2:")))
        return;
    try {
        if (!m_table.CanNamePlace()) // the refusal is shown
            return;
    } catch (const FbError& err) {
        FbErrorLog(err, QStringLiteral("TDataPlaceBox.NewPlace"), QStringLiteral("データの場所の確認に失敗しました。"));
        return;
    }
    bool cancelled = false;
    const QString name = askName(QStringLiteral("新規作成"), QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"),
                                 QString(), QStringLiteral("新しく作成するデータ管理フォルダの名称を入力します。"), cancelled);
    if (name.isEmpty())
        return;
    TDataPlaceEntry& e = m_table.Entries[size_t(row)];
    TDM& d = dm();
    if (d.DExist(e.PATH, ConnectMode)) {
        ShowInfo(QStringLiteral("既にデータサーバーにフォルダが作成されています。"));
    } else if (!d.MkDir(e.PATH, ConnectMode)) {
        ShowInfo(QStringLiteral("データサーバーへフォルダの作成が失敗しました。"));
        return;
    }
    PerfectGrid1->SetCell(row, colName, name);
    e.NAME = name;
    e.State = TDataPlaceEntry::Named;
    save();
}

void TDataPlaceBox::RenamePlace()
{
    const int row = currentRow();
    if (row < 0 || keyBlank(F3, QStringLiteral("F3:")))
        return;
    TDataPlaceEntry& e = m_table.Entries[size_t(row)];
    bool cancelled = false;
    const QString name = askName(QStringLiteral("名称の変更"), QStringLiteral("データ管理フォルダの名称を入力して下さい。"), e.NAME,
                                 QStringLiteral("データ管理フォルダの管理名称を変更します。"), cancelled);
    if (name.isEmpty())
        return;
    PerfectGrid1->SetCell(row, colName, name);
    e.NAME = name;
    e.State = TDataPlaceEntry::Changed;
    save();
}

// Asks the table first and the operator second, so a place that holds data never reaches the
// confirmation. Only the name is cleared here: REC and PATH are left in the entry, and the row can
// be named again with F2.
void TDataPlaceBox::FreePlace()
{
    const int row = currentRow();
    if (row < 0 || keyBlank(F5, QStringLiteral("F5:")))
        return;
    TDataPlaceEntry& e = m_table.Entries[size_t(row)];
    bool holdsData = true;
    try {
        holdsData = m_table.HoldsData(e.REC, ConnectMode);
    } catch (const FbError& err) {
        FbErrorLog(err, QStringLiteral("TDataPlaceBox.FreePlace"), QStringLiteral("データの場所の確認に失敗しました。"));
        return;
    }
    if (holdsData) {
        TMessageBox2Rec box;
        InitMessageBox2Rec(2, box);
        box.Lines[0].Text = QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。");
        box.Lines[1].Text = QStringLiteral("どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。");
        ShowMessageBox2(box);
        return;
    }
    if (AskMessageBox(QStringLiteral("[%1]を削除します。よろしいですか？").arg(e.NAME), TMsgDlgType::mtConfirmation,
                      TMsgButtons::YesNo) != TMsgResult::Yes)
        return;
    PerfectGrid1->SetCell(row, colName, QString());
    e.NAME.clear();
    e.State = TDataPlaceEntry::Freed;
    save();
}

void TDataPlaceBox::MoveUp()
{
    move(-1);
}

void TDataPlaceBox::MoveDown()
{
    move(1);
}

// Swaps the current place with its neighbour, step being -1 or 1. Moving row 2 up swaps entries 2
// and 1, whose ORDERKBN of 3 and 2 are then rewritten to 2 and 3.
void TDataPlaceBox::move(int step)
{
    const int row = currentRow();
    const int other = row + step;
    if (PerfectGrid1->Rows() < 2 || row < 0 || other < 0 || other >= PerfectGrid1->Rows())
        return;
    std::swap(m_table.Entries[size_t(row)], m_table.Entries[size_t(other)]);
    // colNo is left out because it numbers the row, not the place, and the loop below writes it.
    for (int c : {colName, colPath, colRec}) {
        const QString text = PerfectGrid1->Cell(row, c);
        PerfectGrid1->SetCell(row, c, PerfectGrid1->Cell(other, c));
        PerfectGrid1->SetCell(other, c, text);
    }
    // Covers all rows, not just the two, so gaps or repeats in the loaded order are evened out as
    // well.
    for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
        PerfectGrid1->SetCell(r, colNo, QString::number(r + 1));
        TDataPlaceEntry& e = m_table.Entries[size_t(r)];
        if (e.ORDERKBN != r + 1) {
            e.ORDERKBN = r + 1;
            // Only an untouched entry becomes Changed, so a Named or Freed mark still waiting for
            // Save is not lost.
            if (e.State == TDataPlaceEntry::Unchanged)
                e.State = TDataPlaceEntry::Changed;
        }
    }
    // The selection follows the moved place, so repeated clicks carry it further.
    PerfectGrid1->SetCurrentCell(other, colNo);
    save();
}

// The captions are worked out again on success and on both failures, because a new or cleared name
// alters them without the current cell changing.
bool TDataPlaceBox::save()
{
    try {
        m_table.Save();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDataPlaceBox.Save"), QStringLiteral("データの場所の保存に失敗しました。"));
        refreshKeyCaptions();
        return false;
    } catch (const std::runtime_error& e) {
        fnShowError(QStringLiteral("データの場所の保存に失敗しました。"), ExceptionText(e));
        refreshKeyCaptions();
        return false;
    }
    refreshKeyCaptions();
    return true;
}

// Acts on release of the key. F6 and F7 move nothing here, as Up and Down have only their buttons;
// the keys listed with them are swallowed instead of reaching TBSDI.
void TDataPlaceBox::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2: NewPlace(); break;
    case Qt::Key_F3: RenamePlace(); break;
    case Qt::Key_F5: FreePlace(); break;
    case Qt::Key_F1: case Qt::Key_F4: case Qt::Key_F6: case Qt::Key_F7: case Qt::Key_F8: case Qt::Key_F12: break;
    default:
        TBSDI::keyReleaseEvent(event);
        return;
    }
    event->accept();
}
