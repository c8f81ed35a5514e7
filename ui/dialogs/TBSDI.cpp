/*
 * Gives the dialogs derived from it their common life cycle. The first showEvent runs firstShow,
 * which writes the opening history entry, records and scales the layout through m_scaler and then
 * restores the saved size; later showings skip this. Closing goes through done(), which runs
 * formClose once per showing to save the size and write the closing history entry. Option flags
 * seeded from the border style switch these steps, and the steps that need the database are
 * skipped while dmExists() is false. Other methods serve derived forms: placing, grid colours,
 * status hints and period selectors.
 */
#include "ui/dialogs/TBSDI.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include <typeinfo>

#include "core/Gengo.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TFormRSize.h"
#include "core/TOpInf.h"
#include "core/TSystemDef.h"
#include "platform/db/FbTransaction.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/controls/TxKikanPanel12.h"
#include "ui/controls/TxKikanPanel16.h"
#include "ui/controls/TxKikanPanel4.h"
#include "ui/dialogs/KeyReleaseGate.h"
#include "ui/dialogs/WaitCursor.h"

namespace {
QPointer<QWidget> s_mainForm;

// The main form's client area, or the screen's work area when there is none.
QRect mainClientRect()
{
    if (s_mainForm && s_mainForm->isVisible())
        return s_mainForm->geometry();
    return QGuiApplication::primaryScreen()->availableGeometry();
}
} // namespace

TBSDI::TBSDI(QWidget* parent, TFormBorderStyle borderStyle)
    : QDialog(parent),
      ProcessHistory(borderStyle != bsDialog),
      CheckOtherWindows(borderStyle != bsDialog),
      SizeSaving(borderStyle != bsDialog),
      CompanyReload(borderStyle != bsDialog),
      m_borderStyle(borderStyle)
{
    resize(656, 415);
    if (borderStyle == bsDialog)
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    else
        setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(borderStyle != bsDialog);
    KeepReleasesWithTheirPresses(); // Esc, F12 and the function keys act on release here
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (StatusLabel && now && now->window() == this)
            ShowControlHint(now, StatusLabel);
    });
}

TBSDI::~TBSDI()
{
    // Qt would drop the connection by itself only in QObject's destructor, after StatusLabel and
    // the other members are gone, so it is cut here.
    disconnect(m_focusConnection);
}

void TBSDI::SetApplicationMainForm(QWidget* form)
{
    s_mainForm = form;
}

QWidget* TBSDI::ApplicationMainForm()
{
    return s_mainForm;
}

// A null owner or the form itself is ignored and the former owner stays. The caption is taken
// once, so later title changes do not reach it. Passing windowFlags() keeps the form a window,
// since setParent without flags would make it an embedded child; setParent also hides the form, so
// call this before showing it.
void TBSDI::SetOwnerWindow(QWidget* owner)
{
    if (!owner || owner == this)
        return;
    m_ownerWindow = owner;
    m_ownerCaption = owner->window()->windowTitle();
    setParent(owner, windowFlags());
}

void TBSDI::ShowControlHint(QWidget* control, QWidget* status)
{
    const QString hint = control ? control->toolTip() : QString();
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString text = bar < 0 ? hint : hint.mid(bar + 1);
    if (auto* label = qobject_cast<QLabel*>(status))
        label->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(status))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(status))
        rich->setPlainText(text);
}

int TBSDI::screenDpi() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return qRound(s->logicalDotsPerInch());
}

// Returning true ends the tool tip event. ShowControlHint reads toolTip() directly, so the status
// label still shows hints with the setting off.
bool TBSDI::event(QEvent* e)
{
    // The operator's hint setting: hints (tool tips) show only when it is on.
    if (e->type() == QEvent::ToolTip && SystemDef().ShowHint == 0)
        return true;
    return QDialog::event(e);
}

void TBSDI::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_closing = false;
    if (!m_shownOnce)
        firstShow();
    unsetCursor();
}

// The order matters: RecordLayout must see the unscaled controls, ScaleFonts uses the grid sizes
// it recorded, and GetFormSize comes last so that a saved size wins over the scaled one.
void TBSDI::firstShow()
{
    TSystemDef& sd = SystemDef();
    if (ProcessHistory) {
        PutProcRirekiInfo(0);
        sd.ProcessHistoryFlag = true;
    }
    if (CompanyReload && dmExists())
        dm().fnGetAccInfo();
    if (m_borderStyle != bsDialog)
        TDialogScaler::ShiftFrameMargin(this, sd.FRAMEEXTRA);
    const int standardSize = sd.BASEFONT.pointSize() > 0 ? sd.BASEFONT.pointSize() : font().pointSize();
    m_scaler.RecordLayout(this, SizeSaving, m_borderStyle == bsDialog, AccInf().DATATYPE, standardSize,
                          screenDpi());
    QFont operatorFont = sd.SCREENFONT;
    if (sd.FontName.isEmpty() && sd.FontSize <= 0)
        operatorFont = font(); // no operator font: keep the form's
    m_scaler.ScaleFonts(this, operatorFont, standardSize, screenDpi());
    GetFormSize();
    m_shownOnce = true;
}

// The transaction is created on first need and owned by the form. Without a data module the result
// is null, so callers must test it.
FbTransaction* TBSDI::accountingTransaction()
{
    if (!dmExists())
        return nullptr;
    if (!m_transactionDAT)
        m_transactionDAT = std::make_unique<FbTransaction>(dm().IBDatabaseDAT, FbTransaction::ReadCommitted);
    return m_transactionDAT.get();
}

void TBSDI::PutProcRirekiInfo(int endFlag)
{
    if (FbTransaction* tr = accountingTransaction()) {
        const TSystemDef& sd = SystemDef();
        TOpInf(*tr).PutProcRirekiInfo(sd.OPNO, windowTitle(), sd.PCNAME, endFlag);
    }
}

// The size is looked up by operator number and objectName(), so a derived form needs its object
// name set before the first showing. When the lookup returns false, the form keeps its present
// place and size.
void TBSDI::GetFormSize()
{
    if (!SizeSaving || !dmExists())
        return;
    const int dpi = screenDpi();
    TFormRSizeRec defaults;
    defaults.Height = fnAdjustFrameSize(fnScaleByDpi(648, dpi, 96), 0);
    defaults.Width = fnAdjustFrameSize(fnScaleByDpi(1012, dpi, 96), 0);
    TFormRSizeRec rec;
    if (TFormRSize(dm().IBTransactionDEF).GetFormSize(SystemDef().OPNO, objectName(), defaults, rec)) {
        move(rec.Left, rec.Top);
        resize(rec.Width, rec.Height);
    }
}

void TBSDI::PutFormSize()
{
    if (!SizeSaving || !dmExists())
        return;
    m_scaler.Clear();
    const TSystemDef& sd = SystemDef();
    const QRect main = mainClientRect();
    TFormRSizeRec rec;
    // A maximised form's own size is not stored; the main area less FRAMEHEIGHT goes in instead,
    // so 1000 high with FRAMEHEIGHT 4 gives 996.
    if (isMaximized()) {
        rec.Height = main.height() - (0 + sd.FRAMEHEIGHT);
        rec.Width = main.width() - sd.FRAMEHEIGHT;
    } else {
        rec.Top = qMax(0, y());
        rec.Left = qMax(0, x());
        rec.Height = height();
        rec.Width = width();
    }
    if (rec.Top > main.height())
        rec.Top = 0;
    if (rec.Left > main.width())
        rec.Left = 0;
    TFormRSize(dm().IBTransactionDEF).PutFormSize(sd.OPNO, objectName(), rec);
}

void TBSDI::formClose()
{
    const WaitCursor wait;
    if (SizeSaving)
        PutFormSize();
    if (ProcessHistory)
        PutProcRirekiInfo(1);
    QGuiApplication::inputMethod()->reset();
    QGuiApplication::inputMethod()->hide();
}

// accept() and reject() both end here. m_closing is set before formClose so that a nested call
// cannot save twice, and formClose runs before QDialog::done hides the form. A form that is not
// visible closes without saving.
void TBSDI::done(int result)
{
    if (!m_closing && isVisible()) {
        m_closing = true;
        formClose();
    }
    QDialog::done(result);
}

void TBSDI::keyPressEvent(QKeyEvent* event)
{
    // Esc and F12 act on release (below), never on press.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F12) {
        // QDialog would close on the Esc press itself, so the press is swallowed before it gets
        // there.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBSDI::keyReleaseEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        && QApplication::mouseButtons() == Qt::NoButton;
    if (plain && !event->isAutoRepeat()) {
        if ((event->key() == Qt::Key_Escape && m_borderStyle == bsDialog)
            || (event->key() == Qt::Key_F12 && m_borderStyle != bsDialog)) {
            event->accept();
            reject();
            return;
        }
    }
    QDialog::keyReleaseEvent(event);
}

void TBSDI::SetFormPosition(int x, int y, int areaWidth, int areaHeight, int mode)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Once FirstLayoutPending is cleared, a form that already lies on the work area keeps its
    // place.
    if (!FirstLayoutPending && this->x() > 0 && this->x() < work.right() && this->y() > 0
        && this->y() < work.bottom())
        return;
    const TSystemDef& sd = SystemDef();
    const bool mainShowing = s_mainForm && s_mainForm->isVisible();
    const QRect f = frameGeometry();
    int left = (work.width() - f.width()) / 2;
    int top = (work.height() - f.height()) / 2;
    if (mode == 1 && mainShowing) {
        const QRect m = s_mainForm->frameGeometry();
        // Centres the form on the given area of the main form. With m.left() 100, FRAMEHEIGHT 4, x
        // 10, areaWidth 600 and a form 400 wide, left is 100 + 8 + 10 + 300 - 200 = 218.
        left = m.left() + 2 * sd.FRAMEHEIGHT + x + areaWidth / 2 - f.width() / 2;
        top = m.top() + 2 * (sd.FRAMEHEIGHT + sd.CAPTIONHEIGHT) + sd.MENUHEIGHT + y + areaHeight / 2 - f.height() / 2;
    } else if (mode == 2 && mainShowing) {
        const QRect m = s_mainForm->frameGeometry();
        left = m.left() + (m.width() - f.width()) / 2;
        top = m.top() + (m.height() - f.height()) / 2;
    } else if (mode != 1 && mode != 2) {
        left = 0;
        top = 0;
    }
    left = qMax(0, left);
    top = qMax(0, top);
    // QRect::right() is the last pixel inside, hence the + 1. On a work area 1920 wide starting at
    // 0, a form 400 wide at 1700 moves to 1520.
    if (left + f.width() > work.right() + 1)
        left = work.right() + 1 - f.width();
    if (top + f.height() > work.bottom() + 1)
        top = work.bottom() + 1 - f.height();
    // A form larger than the work area can get a negative position from the step above; with the
    // dialog border it is put back to 0.
    if (m_borderStyle == bsDialog) {
        left = qMax(0, left);
        top = qMax(0, top);
    }
    if (mode != 1 && mode != 2) { // centred on the screen when shown
        const QRect c = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, f.size(), work);
        move(c.topLeft());
        return;
    }
    move(left, top);
}

void TBSDI::SetGridColors(TPerfectGrid* grid, int mode)
{
    const TSystemDef& sd = SystemDef();
    grid->FixedBackColor = BgrToColor(quint32(sd.ColHeaderColor));
    grid->FixedBorderColor = BgrToColor(0x808080);
    grid->BackColor = BgrToColor(quint32(sd.ClientColor));
    grid->OddRowBackColor = BgrToColor(quint32(sd.ClientColor));
    grid->FocusBorderColor = BgrToColor(quint32(sd.ActiveColor));
    grid->BorderColor = BgrToColor(0x808080);
    grid->ThruBorderColor = BgrToColor(IsFederationEdition() ? 0x246BFF : 0x008000);
    grid->DisabledColor = BgrToColor(0x808080);
    grid->VoidAreaColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    if (mode != 1) {
        grid->BackColor = BgrToColor(quint32(sd.ClientColor1));
        grid->OddRowBackColor = BgrToColor(quint32(sd.ClientColor2));
    }
    grid->ApplyColors();
}

namespace {
// The selector of that name on the form; nullptr when there is none.
template <class Panel>
Panel* kikanPanel(QWidget* form, const char* name)
{
    // Searching by name alone, not by the Panel class, tells a form without this selector, which
    // gives nullptr, from one whose control has the wrong class, which throws.
    QObject* found = form->findChild<QObject*>(QLatin1String(name));
    if (!found)
        return nullptr;
    auto* panel = qobject_cast<Panel*>(found);
    if (!panel)
        throw std::bad_cast();
    return panel;
}
} // namespace

void TBSDI::SetKikanPanelDefaults()
{
    const TACCINF& acc = AccInf();
    const bool periodMode = SystemDef().PeriodMode > 0;
    if (auto* p = kikanPanel<TxKikanPanel16>(this, "KikanPanel16")) {
        p->SetKikanDate(acc.SIME, acc.KISHU, acc.KIMATU, acc.KAISI);
        if (periodMode) {
            p->SetKESSAN(false);
            p->SetStno(0);
            p->SetEdno(p->KikanMove() ? 2 : 0);
        } else {
            const int s = MonthNoToKikanIndex(acc.KAISINO);
            p->SetStno(s);
            p->SetEdno(p->KikanMove() ? 15 : s);
        }
    }
    if (auto* p = kikanPanel<TxKikanPanel12>(this, "KikanPanel12")) {
        p->SetKikanDate(acc.SIME, acc.KISHU, acc.KIMATU, acc.KAISI);
        // KAISINO 4 gives start index 3. The end equals the start unless KikanMove() is true, when
        // it is 11, or 2 in period mode.
        const int s = periodMode ? 0 : acc.KAISINO - 1;
        p->SetStno(s);
        p->SetEdno(p->KikanMove() ? (periodMode ? 2 : 11) : s);
    }
    for (const char* name : {"KikanPanel4", "KikanPanel2"}) {
        if (auto* p = kikanPanel<TxKikanPanel4>(this, name)) {
            p->SetKikanDate(acc.SIME, acc.KISHU, acc.KIMATU, acc.KAISI);
            // Outside period mode only the dates are set here and the selection is left as the
            // control has it; in period mode it is pinned to 0 and disabled.
            if (periodMode) {
                p->SetStno(0);
                p->SetEdno(0);
                p->setEnabled(false);
            }
        }
    }
}

bool TBSDI::ConfirmReady()
{
    if (Ready)
        return true;
    ShowMessageBox(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()),
                   TMsgDlgType::mtError);
    // Closed once the showing is over, so that a modal run ends at once.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return false;
}
