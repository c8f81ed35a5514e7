/*
 * Shows who else is logged on, as a snapshot taken when the form is made. The constructor builds
 * the controls and then reads LOGONUSERLIST into FUsers and the static LoggedUserCount; an empty
 * result sets m_cancel. The grid is filled from FUsers only when the form is shown, and a
 * cancelled form closes itself instead. Run(1) is the modal path and answers by the count, not by
 * how the dialog was closed; other modes just show the window.
 */
#include "exchange/webmenu/TfmWebMenuL.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/FbErrorLog.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/controls/EnabledColours.h"

// Shared by all forms and still readable after a form is gone; each new form starts it again from
// zero.
int TfmWebMenuL::LoggedUserCount = 0;

TfmWebMenuL::TfmWebMenuL(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("fmWebMenuL"));
    setWindowTitle(QStringLiteral("ログインユーザー"));
    setFixedSize(357, 361);
    auto* pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setGeometry(0, 0, 357, 224);
    PerfectGrid1 = new TPerfectGrid(pnlClient);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->setGeometry(32, 24, 295, 193);
    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, 224, 357, 137);
    auto* PanelHint = new QWidget(pnlBottom);
    PanelHint->setObjectName(QStringLiteral("PanelHint"));
    PanelHint->setGeometry(0, 0, 357, 113);
    // Disabling the panel disables the hint inside it too. F12 is a child of pnlBottom, not of
    // this panel, and so stays usable.
    PanelHint->setEnabled(false);
    HintArea = new QPlainTextEdit(PanelHint);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setGeometry(32, 8, 295, 73);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setReadOnly(true);
    KeepEnabledColours(HintArea); // its panel is disabled, the hint is still read
    // The lines are broken by hand for the memo's width: no wrapping, a font they fit in.
    HintArea->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Without a bar, lines below the box's 73 pixels would stay out of sight, so a longer hint
    // needs a taller box.
    HintArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont hintFont = HintArea->font();
    // A size in pixels keeps the text in step with the fixed pixel geometry, whatever the screen's
    // resolution setting.
    hintFont.setPixelSize(11);
    HintArea->setFont(hintFont);
    HintArea->setPlainText(QStringLiteral("他のオペレーターがアンブレル財務を利用中のため、バ\n"
                                          "ージョンアップができません。\n"
                                          "他のオペレータの利用がない状態で、管理者権限に\n"
                                          "て、バージョンアップを実行してください。"));
    // Must be made after PanelHint: the button starts at y 93 while the panel reaches down to 113,
    // and of two overlapping siblings the later one lies on top and gets the clicks.
    F12 = new QPushButton(QStringLiteral("F12:閉じる"), pnlBottom);
    F12->setObjectName(QStringLiteral("F12"));
    F12->setGeometry(236, 93, 90, 26);
    // The button takes no keyboard focus; the F12 key is handled in keyReleaseEvent and ends in
    // the same accept().
    F12->setFocusPolicy(Qt::NoFocus);
    connect(F12, &QPushButton::clicked, this, &QDialog::accept);
    const struct { const char* name; const char* caption; } hiddenKeys[] = {{"ESC", "ESC:ｷｬﾝｾﾙ"}, {"F1", "F1:ヘルプ"}};
    for (const auto& k : hiddenKeys) {
        auto* b = new QPushButton(QString::fromUtf8(k.caption), pnlBottom);
        b->setObjectName(QLatin1String(k.name));
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    setupGrid();
    // fnDBConect_OP only adds to the counter, so it has to be zeroed before the read, or the count
    // of an earlier form would be carried on.
    LoggedUserCount = 0;
    m_cancel = !fnDBConect_OP();
    Ready = true;
}

TfmWebMenuL::~TfmWebMenuL() = default;

void TfmWebMenuL::setupGrid()
{
    const TSystemDef& sd = SystemDef();
    TPerfectGrid* g = PerfectGrid1;
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->SetCols(3);
    // The columns take 274 of the grid's 295 pixels.
    const int widths[3] = {50, 70, 154};
    const char* headings[3] = {"No", "コード", "オペレータ名"};
    for (int c = 0; c < 3; ++c) {
        g->SetColWidth(c, widths[c]);
        g->SetHeading(c, QString::fromUtf8(headings[c]));
        g->SetColAlign(c, c == 0 ? 2 : 0);
    }
    // The colours are copied here once; a later change in SystemDef() does not reach a form
    // already made.
    g->FixedBackColor = BgrToColor(quint32(sd.ColHeaderColor));
    g->FocusBorderColor = BgrToColor(quint32(sd.ActiveColor));
    g->BackColor = g->OddRowBackColor = BgrToColor(quint32(sd.ClientColor1));
    g->FixedBorderColor = g->BorderColor = QColor(128, 128, 128);
    g->ThruBorderColor = QColor(0, 128, 0);
    g->DisabledColor = g->VoidAreaColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    g->ApplyColors();
}

// Reads in two passes: first the log-on rows, then a name for each of them. Returns true when at
// least one other log-on exists.
bool TfmWebMenuL::fnDBConect_OP()
{
    FbTransaction& tr = dm().IBTransactionDEF;
    // Only a transaction begun here is committed here; one the caller already had open is left
    // running.
    const bool started = !tr.InTransaction();
    try {
        if (started)
            tr.StartTransaction();
        FUsers.clear();
        {
            // There is no ORDER BY, so the list appears in whatever order the database delivers
            // the rows.
            FbQuery q(tr, QStringLiteral("SELECT OPCODE,OPERATORCODE,GROUPID FROM LOGONUSERLIST "));
            // Every log-on record but this session's own, which the password confirmation of
            // run modes 1-3 writes under its fixed operator, not under OPNO.
            const int own = OwnLogonOpCode();
            for (q.Open(); !q.Eof(); q.Next()) {
                // The comparison is by OPCODE and not by computer, so the own operator's log-on at
                // a second computer is left out as well.
                if (q.FieldByName(QStringLiteral("OPCODE")).AsInteger() == own)
                    continue;
                // Rows are counted, not persons: an operator logged on at two computers is listed
                // twice.
                ++LoggedUserCount;
                TLoggedUserRec r;
                r.OperatorCode = q.FieldByName(QStringLiteral("OPERATORCODE")).AsInteger();
                r.GroupId = q.FieldByName(QStringLiteral("GROUPID")).AsInteger();
                FUsers.push_back(r);
            }
            q.Close();
        }
        if (LoggedUserCount > 0) {
            FbQuery q(tr, QStringLiteral("SELECT OPNAME FROM OPERATOR "));
            q.AddLine(QStringLiteral("WHERE GROUPID =:GROUPID and OPCODE =:OPCODE "));
            // One query serves all users: it is bound again for each and must be closed before the
            // next round. OPERATORCODE, for instance 12, is what OPERATOR calls OPCODE within a
            // group.
            for (TLoggedUserRec& r : FUsers) {
                q.Bind({{"GROUPID", r.GroupId}, {"OPCODE", r.OperatorCode}});
                q.Open();
                // Without a matching operator the name stays empty, but the row is still listed
                // with its number.
                if (!q.Eof())
                    r.OpName = q.FieldByName(QStringLiteral("OPNAME")).AsString();
                q.Close();
            }
        }
        if (started)
            tr.Commit();
        return LoggedUserCount > 0;
    } catch (const FbError& e) {
        // StartTransaction itself may have failed, hence the second test. Only reads took place,
        // so the commit merely ends the transaction.
        if (started && tr.InTransaction())
            tr.Commit();
        FbErrorLog(e, QStringLiteral("TfmWebMenuL.fnDBConect_OP"), QString(), true);
        throw;
    }
}

// Expects lines of the form name=value, with names in any case. Of a repeated name the last line
// wins, and unknown names are kept in FParams only.
void TfmWebMenuL::SetParams(const QStringList& params)
{
    FParams = params;
    SyoriType = -1;
    FormStyleValue = 0;
    bool styleFound = false;
    for (const QString& line : params) {
        // Without "=" the index is -1, and both name and value become the whole line; the value is
        // then no number and the default applies.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        bool ok = false;
        if (name.compare(QLatin1String("SyoriType"), Qt::CaseInsensitive) == 0) {
            const int v = value.toInt(&ok);
            SyoriType = ok ? v : -1;
        } else if (name.compare(QLatin1String("FormStyle"), Qt::CaseInsensitive) == 0) {
            const int v = value.toInt(&ok);
            FormStyleValue = ok ? v : 0;
            styleFound = true;
        }
    }
    if (!styleFound)
        FormStyleValue = 0;
    // Styles 0 to 2 are ordinary windows, while others such as 5 or -1 stay on top. Changing the
    // flag hides a window that is already visible, so this belongs before Run.
    setWindowFlag(Qt::WindowStaysOnTopHint, FormStyleValue < 0 || FormStyleValue > 2);
}

void TfmWebMenuL::Prepare(bool flag)
{
    Prepared = flag;
}

// Mode 1 blocks until the dialog is closed and returns 1 if others are logged on, else 0. Any
// other mode returns 1 at once, whatever the count.
int TfmWebMenuL::Run(int mode)
{
    unsetCursor();
    if (mode != 1) {
        show();
        return 1;
    }
    // The hook is optional. When it reports open work only the warning appears, yet the answer
    // below still follows the count.
    if (OpenSyoriCountHook && OpenSyoriCountHook(10, 0) > 0) {
        ShowWarning(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"));
    } else if (!m_cancel) {
        // Nobody else is logged on: the dialog would close at its first show, unseen.
        SetFormPosition(0, 0, 0, 0, 3);
        Prepare(true);
        exec();
    }
    // The list is given up after a modal run, so showing the same form again would give an empty
    // grid. The answer needs only the counter.
    FUsers.clear();
    return LoggedUserCount != 0 ? 1 : 0;
}

void TfmWebMenuL::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (m_cancel) {
        // Queued, so that the dialog closes after the show has finished and not in the middle of
        // it.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    PerfectGrid1->SetRows(int(FUsers.size()));
    for (int i = 0; i < int(FUsers.size()); ++i) {
        PerfectGrid1->SetCell(i, 0, QString::number(i + 1));
        PerfectGrid1->SetCell(i, 1, QString::number(FUsers[size_t(i)].OperatorCode));
        PerfectGrid1->SetCell(i, 2, FUsers[size_t(i)].OpName);
    }
}

void TfmWebMenuL::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Esc does not close this dialog
        return;
    }
    if (event->key() == Qt::Key_F12) {
        event->accept();
        accept();
        return;
    }
    TBSDI::keyReleaseEvent(event);
}
