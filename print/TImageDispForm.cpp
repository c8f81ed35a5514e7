/*
 * Shows a print job page by page and lets the operator zoom, set margins, print, and save or open
 * job files. ImagePreview() readies the shared definition and the printer, runs the window and
 * returns its PreviewCloseNum. Prepare() must come before ShowModal(); the first activation then
 * counts the pages and picks the zoom. Changes of zoom, margins, printer or job go through
 * layoutPaper(), which sizes the panels, sets the engine's margins and asks for a repaint, done by
 * PaintPage(). Printing works with the same printer, so the print methods put the page back and
 * lay out anew.
 */
#include "print/TImageDispForm.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "print/ModalRoute.h"
#include "print/PageInterpreter.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvErrorLog.h"
#include "print/PgvFunctions.h"
#include "print/PgvTextFile.h"
#include "print/PreviewJobFiles.h"
#include "print/PrintDataFile.h"
#include "print/PrinterBackend.h"
#include "print/PrintingState.h"
#include "print/RoundHalfEven.h"
#include "print/TPPgvDEF.h"
#include "print/TVDBPrint.h"
#include "print/Tfmyohaku.h"

namespace {

// Zoom counts in tens of percent: 5 is 50%, 10 is 100% and 20 is 200%.
constexpr int kMinZoom = 5;
constexpr int kMaxZoom = 20;
constexpr int kPaperTop = 10; // the paper panel's top in the scroll box
constexpr int kPaperGap = 15; // least free space left and right of the paper

// The printable area: it hands its painting to the window.
class PaintBox : public QWidget
{
public:
    PaintBox(TImageDispForm& form, QWidget* parent) : QWidget(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_form.PaintPage(painter);
    }

private:
    // The box sits in the form's own widget tree, so a plain reference is enough.
    TImageDispForm& m_form;
};

void showError(const QString& text)
{
    ShowMessageBox(text, TMsgDlgType::mtError);
}

} // namespace

// A cancel in the file dialogs comes back as an empty name, which SaveJob() and OpenJob() take as
// nothing to do.
TImageDispDialogs DefaultImageDispDialogs()
{
    TImageDispDialogs d;
    d.AskPage = [](QWidget* parent, QString& text) {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("ページ指定"));
        dialog.setLabelText(QStringLiteral("表示したいページ番号を入力してください"));
        dialog.setTextValue(QStringLiteral("1"));
        // The dialog makes its prompt exactly as wide as the text's advance, and a last glyph
        // drawn a little wider than measured is cut: the prompt gets room for its ink and a
        // character to spare.
        if (auto* prompt = dialog.findChild<QLabel*>()) {
            const QFontMetrics fm = prompt->fontMetrics();
            // The advance is how far the pen travels; right() is the index of the last inked
            // pixel, hence the + 1 to make a width of it.
            const int ink = std::max(fm.horizontalAdvance(prompt->text()), fm.boundingRect(prompt->text()).right() + 1);
            prompt->setMinimumWidth(ink + fm.averageCharWidth());
        }
        // wait: the operator's own dialog; no work waits
        const bool ok = dialog.exec() == QDialog::Accepted;
        text = dialog.textValue();
        return ok;
    };
    d.PrinterSetup = [] {
        try {
            return CurrentPrinter().ExecSetupDialog();
        } catch (const PrinterUnavailable&) { // told and logged where it was found
            return false;
        }
    };
    // wait: the operator's own dialog; no work waits
    d.RunMargins = [](Tfmyohaku& dialog) { return dialog.exec() == QDialog::Accepted; };
    d.SaveFileName = [](QWidget* parent, const QString& proposed) {
        QFileDialog dialog(parent, QString(), proposed, QStringLiteral("印刷（プレビュー）ファイルの保存 (*.pgv)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without a suffix gets this one.
        dialog.setDefaultSuffix(QStringLiteral("pgv"));
        dialog.selectFile(proposed);
        // wait: the operator's own dialog; no work waits
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    d.OpenFileName = [](QWidget* parent, const QString& folder) {
        QFileDialog dialog(parent, QString(), folder, QStringLiteral("印刷（プレビュー）ファイルの読込 (*.pgv)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix(QStringLiteral("pgv"));
        // wait: the operator's own dialog; no work waits
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    return d;
}

TImageDispForm::TImageDispForm(QWidget* parent)
    : QDialog(parent), m_engine(PageInterpreter::Engine()), m_def(PgvDef())
{
    setObjectName(QStringLiteral("ImageDispForm"));
    setWindowTitle(QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    // The tool bar's hints show in the suite's big hint font; the rest of the process
    // keeps its own.
    m_toolBar->setStyleSheet(QStringLiteral("QToolTip { font-family: \"System\"; }"));
    auto* bar = new QHBoxLayout(m_toolBar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(1);
    btnClose = addButton(QStringLiteral("btnClose"), QStringLiteral("閉じる"), QStringLiteral("プレビューを中止する。"), nullptr);
    // The number is set before close(), because ImagePreview() returns it once the modal run ends:
    // 0 stops the preview, -1 asks for the previous form and 1 for the next. These three buttons
    // pass no slot to addButton() and connect their own step instead.
    connect(btnClose, &QToolButton::clicked, this, [this] {
        PreviewCloseNum = 0;
        close();
    });
    btnPrint = addButton(QStringLiteral("btnPrint"), QStringLiteral("印刷"), QStringLiteral("印刷"), &TImageDispForm::PrintAll);
    btnPrinterSetup = addButton(QStringLiteral("btnPrinterSetup"), QStringLiteral("ﾌﾟﾘﾝﾀ"), QStringLiteral("ﾌﾟﾘﾝﾀ設定"),
                                &TImageDispForm::PrinterSetup);
    btnMargin = addButton(QStringLiteral("btnMargin"), QStringLiteral("余白"), QStringLiteral("上余白・左余白を設定します"),
                          &TImageDispForm::Margins);
    btnFit = addButton(QStringLiteral("btnFit"), QStringLiteral("全体"), QStringLiteral("全体を表示する"), &TImageDispForm::Fit);
    btn100 = addButton(QStringLiteral("btn100"), QStringLiteral("100%"), QStringLiteral("１００％表示"), &TImageDispForm::Zoom100);
    btnZoomIn = addButton(QStringLiteral("btnZoomIn"), QStringLiteral("拡大"), QStringLiteral("拡大"), &TImageDispForm::ZoomIn);
    btnZoomOut = addButton(QStringLiteral("btnZoomOut"), QStringLiteral("縮小"), QStringLiteral("縮小"), &TImageDispForm::ZoomOut);
    lblZoom = new QLabel(QStringLiteral("100%"), m_toolBar);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setMinimumWidth(44);
    lblZoom->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblZoom);
    btnJump = addButton(QStringLiteral("btnJump"), QStringLiteral("Jmp"), QStringLiteral("ﾍﾟｰｼﾞ指定"), &TImageDispForm::JumpPage);
    btnFirst = addButton(QStringLiteral("btnFirst"), QStringLiteral("|◀"), QStringLiteral("先頭ﾍﾟｰｼﾞ"), &TImageDispForm::GoFirst);
    btnPrev = addButton(QStringLiteral("btnPrev"), QStringLiteral("◀"), QStringLiteral("前ﾍﾟｰｼﾞ"), &TImageDispForm::GoPrevious);
    btnNext = addButton(QStringLiteral("btnNext"), QStringLiteral("▶"), QStringLiteral("次ﾍﾟｰｼﾞ"), &TImageDispForm::GoNext);
    btnLast = addButton(QStringLiteral("btnLast"), QStringLiteral("▶|"), QStringLiteral("最終ﾍﾟｰｼﾞ"), &TImageDispForm::GoLast);
    btnPrintPage = addButton(QStringLiteral("btnPrintPage"), QStringLiteral("頁印刷"), QStringLiteral("現在のページを印刷"),
                             &TImageDispForm::PrintCurrent);
    lblPage = new QLabel(m_toolBar);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setMinimumWidth(70);
    lblPage->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblPage);
    bar->addSpacing(20);
    btnPrevForm = addButton(QStringLiteral("btnPrevForm"), QStringLiteral("前の帳票"), QStringLiteral("前の帳票"), nullptr);
    btnPrevForm->setFixedWidth(82);
    connect(btnPrevForm, &QToolButton::clicked, this, [this] {
        PreviewCloseNum = -1;
        close();
    });
    btnNextForm = addButton(QStringLiteral("btnNextForm"), QStringLiteral("次の帳票"), QStringLiteral("次の帳票"), nullptr);
    connect(btnNextForm, &QToolButton::clicked, this, [this] {
        PreviewCloseNum = 1;
        close();
    });
    btnSave = addButton(QStringLiteral("btnSave"), QStringLiteral("保存"), QStringLiteral("ファイルに保存"), &TImageDispForm::SaveJob);
    btnOpen = addButton(QStringLiteral("btnOpen"), QStringLiteral("読込"), QStringLiteral("ファイルの読込"), &TImageDispForm::OpenJob);
    btnCancelOpen = addButton(QStringLiteral("btnCancelOpen"), QStringLiteral("読込取消"),
                              QStringLiteral("ファイルの読込を取り消す"), &TImageDispForm::CancelOpen);
    bar->addStretch();
    // Hidden and disabled until Prepare() offers what the job allows. btnCancelOpen is shown there
    // but stays disabled until OpenJob() has put another job in place.
    for (QToolButton* b : {btnPrevForm, btnNextForm, btnSave, btnOpen, btnCancelOpen}) {
        b->hide();
        b->setEnabled(false);
    }

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The sheet keeps the size layoutPaper() gives it, so scroll bars appear when the paper
    // outgrows the view.
    ScrollBox1->setWidgetResizable(false);
    // Made without a parent, as setWidget() takes ownership of it.
    m_sheet = new QWidget;
    ScrollBox1->setWidget(m_sheet);
    pnlPaper = new QWidget(m_sheet);
    pnlPaper->setObjectName(QStringLiteral("pnlPaper"));
    // A plain child widget fills no background by itself; without this the white palette set below
    // would not show.
    pnlPaper->setAutoFillBackground(true);
    QPalette white = pnlPaper->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlPaper->setPalette(white);
    PaintBox1 = new PaintBox(*this, pnlPaper);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setToolTip(QStringLiteral("印刷可能範囲"));
    // eventFilter() turns dragging on the printable area into scrolling.
    PaintBox1->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(ScrollBox1, 1);
    resize(1024, 720);
}

TImageDispForm::~TImageDispForm() = default;

// Buttons land in the bar in the order of the calls, so the constructor's order is the order on
// screen. The tool bar must have its layout already. A null slot leaves the click for the caller
// to connect.
QToolButton* TImageDispForm::addButton(const QString& name, const QString& caption, const QString& hint,
                                       void (TImageDispForm::*slot)())
{
    auto* b = new QToolButton(m_toolBar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    m_toolBar->layout()->addWidget(b);
    if (slot)
        connect(b, &QToolButton::clicked, this, slot);
    return b;
}

void TImageDispForm::logError(const QString& tag, const std::exception& e) const
{
    PutErrorLog(tag, ExceptionText(e));
}

// Runs the body of a slot or event so that a std::exception ends in the log under the given tag
// instead of travelling out through Qt's event loop. What the body changed before the throw stays
// changed, apart from what its own scope guards undo.
void TImageDispForm::guarded(const QString& tag, const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        logError(tag, e); // the window stays open
    }
}

// Takes the job from the definition into the window. showEvent() loads the form file named here,
// so this has to run before the window is shown.
void TImageDispForm::Prepare()
{
    setWindowTitle(m_def.Title);
    m_formFile = m_def.FormFile;
    m_dataFile = m_def.DataFile;
    const bool formButtons = m_def.PrevFormButton || m_def.NextFormButton;
    btnPrevForm->setVisible(formButtons);
    btnNextForm->setVisible(formButtons);
    btnPrevForm->setEnabled(m_def.PrevFormButton);
    btnNextForm->setEnabled(m_def.NextFormButton);
    for (QToolButton* b : {btnPrint, btnPrinterSetup, btnPrintPage})
        b->setEnabled(m_def.Permit);
    btnPrintPage->setVisible(m_def.CurrentPageButton);
    // Saving and opening are offered to a job that asks for image output.
    btnSave->setVisible(m_def.ImageOut);
    btnOpen->setVisible(m_def.ImageOut);
    btnCancelOpen->setVisible(m_def.ImageOut);
    btnSave->setEnabled(m_def.ImageOut);
    btnOpen->setEnabled(m_def.ImageOut);
    // The answer when the window is closed by its title bar: 0 if the job has form buttons, 1 if
    // it has none. The close button itself gives 0 in both cases.
    PreviewCloseNum = formButtons ? 0 : 1;
}

void TImageDispForm::ShowModal()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    RouteModal(this, windowTitle(), {mrOk});
}

int TImageDispForm::CurrentPage() const
{
    return m_engine.CurrentPage;
}

int TImageDispForm::TotalPages() const
{
    return m_engine.TotalPages;
}

QSize TImageDispForm::PaperPanelSize() const
{
    return pnlPaper->size();
}

bool TImageDispForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Each activation, such as the return from a dialog, sets the default answer again by the
        // same rule as Prepare(). isVisibleTo() asks whether the button would show with the
        // window, so it does not depend on the window being on screen yet.
        PreviewCloseNum = btnPrevForm->isVisibleTo(this) ? 0 : 1;
        if (!m_activated) {
            // Set before the work, so a throw or a nested activation does not run the set-up
            // twice. From here on resizeEvent() lays out the paper too.
            m_activated = true;
            guarded(QStringLiteral("PREVIEW.FormCreate"), [this] { firstActivation(); });
        }
    }
    return QDialog::event(event);
}

void TImageDispForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Pixels to a tenth of a millimetre at 100%, since an inch is 254 tenths: 96 dpi gives about
    // 0.378. The horizontal resolution serves both axes.
    m_xs = m_ys = logicalDpiX() / 254.0;
    m_engine.LoadFormFieldTable(m_formFile, 0, 0);
}

void TImageDispForm::resizeEvent(QResizeEvent* event)
{
    // A resize before the first activation lays out nothing: the zoom is not chosen yet, and
    // firstActivation() does its own layout.
    QDialog::resizeEvent(event);
    if (m_activated)
        guarded(QStringLiteral("PREVIEW.FormResize"), [this] { layoutPaper(); });
}

// The window's set-up, on its first activation only: later activations (after each of
// its own dialogs) keep the page and zoom the operator chose.
void TImageDispForm::firstActivation()
{
    m_zoom = std::clamp(m_def.Zoom, kMinZoom, kMaxZoom);
    m_engine.CountJobPages();
    showPageDisplay();
    // The largest zoom that shows the whole paper wins over the job's own. The job's zoom, held
    // within 5 to 20, stays only where not even 50% fits.
    const int fitting = fittingZoom(kMaxZoom);
    if (fitting != 0)
        m_zoom = fitting;
    lblZoom->setText(QStringLiteral("%1%").arg(m_zoom * 10));
    m_margins = std::make_unique<Tfmyohaku>(this);
    m_orientations = m_engine.GetPageOrientations(m_dataFile, m_def.Orientation);
    // Lays out for the printer's present orientation; the next call lays out again only when the
    // current page lies the other way. The orientations must be read before it.
    layoutPaper();
    applyPageOrientation();
}

// Turns millimetres into pixels at the present zoom. At 96 dpi, 210 mm give 96 * 210 / 25.4 =
// 793.7, so 794 pixels at zoom 10 and 397 at zoom 5.
int TImageDispForm::pixels(double mm, bool vertical) const
{
    const int ppi = vertical ? logicalDpiY() : logicalDpiX();
    return qRound(ppi * mm / 25.4 * m_zoom * 0.1);
}

// The paper in mm as it lies on the printer: a paper of the table turned with the
// printer, any other as the printable area with 10 mm around it.
QSize TImageDispForm::paperMm() const
{
    const PrinterBackend& printer = CurrentPrinter();
    const PaperSizeMm paper = m_engine.GetPaperSizeMM(printer.PaperCode());
    // The 10 mm added for a paper outside the table go to the whole width and height, so 5 mm show
    // at each edge once layoutPaper() centres the box: a printable 200 x 287 becomes 210 x 297. A
    // table paper is swapped at orientation 1, so 210 x 297 becomes 297 x 210.
    QSize mm(paper.Width, paper.Height);
    if (!paper.InTable)
        mm = printer.PrintableSizeMm() + QSize(10, 10);
    else if (printer.Orientation() == 1)
        mm.transpose();
    return mm;
}

// The same scale as pixels(), but for a zoom passed in, so that fittingZoom() can try sizes
// without touching m_zoom. A paper of 210 x 297 mm at 96 dpi and zoom 10 gives 794 x 1123.
QSize TImageDispForm::paperPixels(int zoom) const
{
    const QSize mm = paperMm();
    auto px = [zoom](int v, int ppi) { return qRound(ppi * v / 25.4 * zoom * 0.1); };
    return QSize(px(mm.width(), logicalDpiX()), px(mm.height(), logicalDpiY()));
}

// Derives the whole geometry from the printer's paper, m_zoom and the definition's margins, so it
// must run after a change to any of them. The engine's margins are computed afresh from the
// definition each time, so repeated calls do not add up.
void TImageDispForm::layoutPaper()
{
    // The view goes back to the top left corner, so a call loses the operator's scroll position.
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    const QSize mm = paperMm();
    TVDBPrint().ResetUserPaperSize();
    const QSize printable = CurrentPrinter().PrintableSizeMm();

    const QSize paperPx = paperPixels(m_zoom);
    // Centres the paper, but keeps the least gap when it is wider than the view. In a view 1000
    // wide, a paper of 794 starts at 103; one of 1191 would start below zero and starts at 15.
    const int left = std::max(kPaperGap, (ScrollBox1->viewport()->width() - paperPx.width()) / 2);
    pnlPaper->setGeometry(left, kPaperTop, paperPx.width(), paperPx.height());
    const QSize boxPx(pixels(printable.width(), false), pixels(printable.height(), true));
    // The printable area lies centred on the paper, which is also what the margin shift below
    // assumes.
    PaintBox1->setGeometry((paperPx.width() - boxPx.width()) / 2, (paperPx.height() - boxPx.height()) / 2,
                           boxPx.width(), boxPx.height());
    m_sheet->resize(left + paperPx.width() + kPaperGap, kPaperTop + paperPx.height() + kPaperGap);

    // The engine's margins count from the printable area's corner.
    m_engine.LeftMargin = m_def.LeftMargin - RoundHalfEven((mm.width() - printable.width()) / 2.0) * 10;
    m_engine.TopMargin = m_def.TopMargin - RoundHalfEven((mm.height() - printable.height()) / 2.0) * 10;
    // Passed on as it stands, without the shift for the printable area.
    m_engine.EvenLeftMargin = m_def.EvenLeftMargin;
    PaintBox1->update();
}

void TImageDispForm::PaintPage(QPainter& painter)
{
    // A message box opened below runs its own event loop, which can ask for another paint while
    // this one is under way; that one ends here. SaveJob() sets the same flag to hold painting
    // off.
    if (m_painting)
        return;
    m_painting = true;
    // Clears the flag on every way out, the early returns included; otherwise the page would not
    // be painted again.
    struct Release { bool& flag; ~Release() { flag = false; } } release{m_painting};

    // The result is not tested here: a form that does not open is passed over below, and the data
    // is still drawn.
    if (!m_formFile.isEmpty())
        openOnce(m_formText, m_formFile);
    if (m_dataFile.isEmpty()) {
        showError(QStringLiteral("印刷ファイルの指定がありません。"));
        return;
    }
    // The file's existence is asked at each paint, because openOnce() answers true for a file it
    // holds open even if it has since been removed.
    if (!QFile::exists(m_dataFile) || !openOnce(m_dataText, m_dataFile)) {
        showError(QLatin1Char('"') + m_dataFile + QStringLiteral("\"が見つかりません。"));
        return;
    }
    const QRect box(QPoint(0, 0), PaintBox1->size());
    painter.fillRect(box, Qt::white);
    painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // cut by one to keep the right and bottom edges inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));

    const int page = m_engine.CurrentPage;
    const int ppi = logicalDpiX();
    PainterPageCanvas canvas(painter, false);
    // The form is drawn first so that the data lies on top of it. The form is drawn whatever
    // SkipToPage() answers, the data only when its page was found.
    if (!m_formFile.isEmpty() && m_formText.IsOpen()) {
        m_engine.SkipToPage(m_formText, page, true);
        m_engine.ImageOutPage(PageKind::FOM, m_formText, canvas, ppi, m_xs, m_ys, m_zoom, page % 2 == 0, 0, 0, 0);
    }
    if (m_engine.SkipToPage(m_dataText, page, false))
        m_engine.ImageOutPage(PageKind::DAT, m_dataText, canvas, ppi, m_xs, m_ys, m_zoom, page % 2 == 0,
                              m_engine.CellSection(page), 0, 0);
}

// Compares the name alone, so a file rewritten or replaced under the same name is not read anew
// until it is closed, as refreshAfterOpen() does.
bool TImageDispForm::openOnce(PgvTextFile& file, const QString& path) const
{
    // The page index is read once per job; a repaint reads only the page shown.
    if (file.IsOpen() && file.FileName() == path)
        return true;
    return file.Open(path, m_engine.JobIndex());
}

void TImageDispForm::showPageDisplay()
{
    lblPage->setText(QStringLiteral("%1 / %2").arg(m_engine.CurrentPage).arg(m_engine.TotalPages));
}

// Takes the page as given; GoPrevious(), GoNext() and JumpPage() check the range first. The
// engine's page and the print state's start page have to move together. The orientation comes
// before the repaint, since turning the paper changes the size painted into.
void TImageDispForm::setPage(int page)
{
    m_engine.CurrentPage = page;
    Printing().StartPage = page;
    applyPageOrientation();
    PaintBox1->update();
    showPageDisplay();
}

void TImageDispForm::applyPageOrientation()
{
    const int page = m_engine.CurrentPage;
    // Pages count from 1 and the list from 0. A page without an entry leaves the printer's
    // orientation as it is.
    if (page < 1 || page > m_orientations.size())
        return;
    const int orientation = m_orientations.at(page - 1).toInt();
    PrinterBackend& printer = CurrentPrinter();
    // Only a real change lays out the paper, so turning to a page of the same orientation keeps
    // the scroll position.
    if (orientation != printer.Orientation()) {
        printer.SetOrientation(orientation);
        layoutPaper();
    }
}

void TImageDispForm::GoFirst()
{
    setPage(1);
}

void TImageDispForm::GoPrevious()
{
    if (m_engine.CurrentPage < 2 || m_engine.TotalPages < 2)
        return;
    setPage(m_engine.CurrentPage - 1);
    btnNext->setEnabled(true);
}

void TImageDispForm::GoNext()
{
    if (m_engine.CurrentPage >= m_engine.TotalPages || m_engine.TotalPages < 2)
        return;
    setPage(m_engine.CurrentPage + 1);
    btnPrev->setEnabled(true);
}

void TImageDispForm::GoLast()
{
    setPage(m_engine.TotalPages);
}

// Input that is no number or lies outside the job is dropped without a message: with 12 pages,
// "0", "13" and "abc" stay on the present page, while " 5 " is trimmed and goes to page 5. The
// previews are raised after a cancel too.
void TImageDispForm::JumpPage()
{
    guarded(QStringLiteral("ImageDispForm.PgJumpClick"), [this] {
        QString text;
        const bool asked = Dialogs.AskPage(this, text);
        bringPreviewsToFront();
        if (!asked)
            return;
        bool ok = false;
        const int page = text.trimmed().toInt(&ok);
        if (ok && page >= 1 && page <= m_engine.TotalPages)
            setPage(page);
    });
}

// Takes the zoom as given, so callers keep it within the limits. A zoom of 15 shows as 150%.
void TImageDispForm::setZoom(int zoom)
{
    m_zoom = zoom;
    lblZoom->setText(QStringLiteral("%1%").arg(m_zoom * 10));
    layoutPaper();
}

void TImageDispForm::ZoomIn()
{
    if (m_zoom < kMaxZoom)
        setZoom(m_zoom + 1);
}

void TImageDispForm::ZoomOut()
{
    if (m_zoom > kMinZoom)
        setZoom(m_zoom - 1);
}

void TImageDispForm::Zoom100()
{
    if (m_zoom != 10)
        setZoom(10);
}

void TImageDispForm::Fit()
{
    // The search starts at the present zoom, so this button shrinks the paper but does not enlarge
    // it: at 80%, with room for 120%, it stays at 80%.
    const int fitting = fittingZoom(m_zoom);
    if (fitting != 0)
        setZoom(fitting);
}

// The largest zoom from the given one downwards at which the paper and one gap each way fit the
// view, or 0 if none does. For 210 x 297 mm at 96 dpi in a view of 1000 x 700, zoom 7 needs 786 +
// 10 in height and fails; zoom 6 needs 674 + 10 and is the answer.
int TImageDispForm::fittingZoom(int from) const
{
    const QSize room = ScrollBox1->viewport()->size();
    for (int z = from; z >= kMinZoom; --z) {
        const QSize paper = paperPixels(z);
        if (paper.width() + kPaperGap <= room.width() && paper.height() + kPaperTop <= room.height())
            return z;
    }
    return 0;
}

// Prints the job the window shows by lending its files to the definition for the run. The printer
// dialog is forced on for this run, and the file names and that setting are put back afterwards.
// Zoom and PrinterIndex stay as set here; the window's own zoom is m_zoom and is not affected.
void TImageDispForm::PrintAll()
{
    if (!m_def.Permit)
        return;
    PrinterBackend& printer = CurrentPrinter();
    const QString formFile = m_def.FormFile;
    const QString dataFile = m_def.DataFile;
    const int orientation = printer.Orientation();
    const int page = m_engine.CurrentPage;
    const bool printerDialog = m_def.PrinterDialog;
    m_def.FormFile = m_formFile;
    m_def.DataFile = m_dataFile;
    m_def.PrinterDialog = true;
    m_def.Zoom = 10;
    m_def.PrinterIndex = printer.PrinterIndex();
    m_engine.SetPaperRatios();
    PrintDataFile(m_def);
    // The print run may leave another page current, so the page on view is put back in the engine
    // and in the print state alike.
    m_engine.CurrentPage = page;
    Printing().StartPage = page;
    showPageDisplay();
    m_def.FormFile = formFile;
    m_def.DataFile = dataFile;
    m_def.PrinterDialog = printerDialog;
    // The orientation has to be back before layoutPaper(), which sizes the paper by it.
    printer.SetOrientation(orientation);
    layoutPaper();
}

// Like PrintAll(), but for the page on view in the printer's present orientation, and with the
// definition's printer dialog setting left alone. The page total is kept as well, because the
// label and the page buttons go by it after the run.
void TImageDispForm::PrintCurrent()
{
    if (!m_def.Permit)
        return;
    PrinterBackend& printer = CurrentPrinter();
    const QString formFile = m_def.FormFile;
    const QString dataFile = m_def.DataFile;
    const int page = m_engine.CurrentPage;
    const int total = m_engine.TotalPages;
    m_def.FormFile = m_formFile;
    m_def.DataFile = m_dataFile;
    m_def.Zoom = 10;
    m_def.PrinterIndex = printer.PrinterIndex();
    m_engine.SetPaperRatios();
    PrintCurrentPage(m_def, page, printer.Orientation());
    m_engine.CurrentPage = page;
    m_engine.TotalPages = total;
    Printing().StartPage = page;
    m_def.FormFile = formFile;
    m_def.DataFile = dataFile;
    layoutPaper();
}

void TImageDispForm::PrinterSetup()
{
    // The answer is not looked at: ratios and layout are renewed after a cancel too.
    Dialogs.PrinterSetup();
    m_engine.SetPaperRatios();
    layoutPaper();
}

void TImageDispForm::Margins()
{
    guarded(QStringLiteral("PREVIEW.余白設定"), [this] {
        // firstActivation() normally makes the dialog; it is made here if the set-up ended before
        // that point.
        if (!m_margins)
            m_margins = std::make_unique<Tfmyohaku>(this);
        Tfmyohaku& dialog = *m_margins;
        dialog.SetTopMargin(m_def.TopMargin);
        dialog.SetLeftMargin(m_def.LeftMargin);
        // The ratios are offered only while the printer holds the job's own paper. The answer is
        // kept from before the dialog, so that values are read back only if they were filled in
        // and shown.
        const bool samePaper = CurrentPrinter().PaperCode() == m_def.PaperSize;
        dialog.SetSpacingVisible(samePaper);
        if (samePaper) {
            dialog.SetVRatio(m_def.VRatio);
            dialog.SetHRatio(m_def.HRatio);
        }
        const bool ok = Dialogs.RunMargins(dialog);
        bringPreviewsToFront();
        if (ok) {
            m_def.TopMargin = dialog.TopMargin();
            m_def.LeftMargin = dialog.LeftMargin();
            if (samePaper) {
                // A ratio entered as 0 is stored as 1000, so no zero reaches the definition from
                // here.
                m_def.VRatio = dialog.VRatio() == 0 ? 1000 : dialog.VRatio();
                m_def.HRatio = dialog.HRatio() == 0 ? 1000 : dialog.HRatio();
            }
        }
        m_engine.SetPaperRatios();
        layoutPaper();
    });
}

void TImageDispForm::SaveJob()
{
    guarded(QStringLiteral("PREVIEW.Text作成"), [this] {
        m_painting = true; // the painting is detached while the files are written
        // Runs on every way out, a cancel or a throw included. The flag is cleared before the
        // layout, so that the repaint the layout asks for is let through.
        struct Reattach { TImageDispForm& form; ~Reattach() { form.m_painting = false; form.layoutPaper(); } } reattach{*this};
        // completeBaseName() drops everything up to the last slash and from the last dot on: the
        // title "A/B v1.2" proposes "B v1.pgv".
        const QString proposed = GetSpecialFolderPath(kCsidlPersonal) + QLatin1Char('/')
                                 + QFileInfo(m_def.Title).completeBaseName() + QStringLiteral(".pgv");
        const QString chosen = Dialogs.SaveFileName(this, proposed);
        if (chosen.isEmpty())
            return;
        const QFileInfo target(chosen);
        SavePreviewJob(m_dataFile, m_formFile, target.absolutePath(), target.completeBaseName());
    });
}

void TImageDispForm::OpenJob()
{
    guarded(QStringLiteral("PREVIEW.Text読込"), [this] {
        const QString chosen = Dialogs.OpenFileName(this, GetSpecialFolderPath(kCsidlPersonal));
        if (chosen.isEmpty())
            return;
        SavedJob job;
        // Nothing in the window has changed up to here, so a file that is refused leaves the
        // present job in use.
        switch (ReadSavedJob(chosen, job)) {
        case SavedJobRead::NotAJob: showError(QStringLiteral("[PAGIVENT]印刷ファイルではありません。")); return;
        case SavedJobRead::FormMissing: return;
        case SavedJobRead::Ok: break;
        }
        // Cancelling goes back to the job the window was opened with.
        if (!m_kept)
            m_kept = std::make_unique<SavedJob>(jobInUse());
        // The present job has to be kept before this call, which overwrites it. A second opened
        // job does not replace the kept one: from A to B to C, cancelling returns to A.
        useJob(job);
        refreshAfterOpen();
        btnCancelOpen->setEnabled(true);
    });
}

void TImageDispForm::CancelOpen()
{
    guarded(QStringLiteral("PREVIEW.読込取消"), [this] {
        btnCancelOpen->setEnabled(false);
        if (!m_kept)
            return;
        // Copied first, as reset() destroys the kept job. With m_kept empty, the next OpenJob()
        // keeps the job in use at that time.
        const SavedJob kept = *m_kept;
        m_kept.reset();
        if (kept.FormFile == m_formFile && kept.DataFile == m_dataFile)
            return;
        useJob(kept);
        refreshAfterOpen();
    });
}

// The counterpart of useJob(): both must cover the same fields, or cancelling an opened job would
// not bring back the one left out.
SavedJob TImageDispForm::jobInUse() const
{
    SavedJob job;
    job.DataFile = m_dataFile;
    job.FormFile = m_formFile;
    job.PaperSize = m_def.PaperSize;
    job.OutputPaper = m_def.OutputPaper;
    job.Orientation = m_def.Orientation;
    job.TopMargin = m_def.TopMargin;
    job.LeftMargin = m_def.LeftMargin;
    job.NetColor1 = m_def.Colors.NetColor1;
    job.NetColor2 = m_def.Colors.NetColor2;
    job.UserColor1 = m_def.Colors.UserColor1;
    job.UserColor2 = m_def.Colors.UserColor2;
    job.FormPrint = m_def.FormPrint;
    return job;
}

// Sets the files in the window and in the definition together, so painting and printing name the
// same ones. It redraws nothing; refreshAfterOpen() has to follow.
void TImageDispForm::useJob(const SavedJob& job)
{
    m_dataFile = m_def.DataFile = job.DataFile;
    m_formFile = m_def.FormFile = job.FormFile;
    m_def.PaperSize = job.PaperSize;
    m_def.OutputPaper = job.OutputPaper;
    m_def.Orientation = job.Orientation;
    m_def.TopMargin = job.TopMargin;
    m_def.LeftMargin = job.LeftMargin;
    m_def.Colors.NetColor1 = job.NetColor1;
    m_def.Colors.NetColor2 = job.NetColor2;
    m_def.Colors.UserColor1 = job.UserColor1;
    m_def.Colors.UserColor2 = job.UserColor2;
    m_def.FormPrint = job.FormPrint;
}

void TImageDispForm::refreshAfterOpen()
{
    // Both files are closed so that the next paint opens and reads them anew.
    m_formText.Close();
    m_dataText.Close();
    m_engine.CountJobPages();
    showPageDisplay();
    m_engine.LoadFormFieldTable(m_formFile, 0, 0);
    m_orientations = m_engine.GetPageOrientations(m_dataFile, m_def.Orientation);
    applyPageOrientation();
    // Needed even when the orientation did not change, because the opened job can bring other
    // margins.
    layoutPaper();
}

void TImageDispForm::bringPreviewsToFront()
{
    // Windows are found by the object name the constructor gives, so other visible previews of the
    // program are raised along with this one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ImageDispForm") && w->isVisible())
            w->raise();
}

bool TImageDispForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != PaintBox1)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            // Screen coordinates, because the box itself moves while it scrolls and positions
            // within it would shift along.
            m_dragOrigin = e->globalPosition().toPoint();
            PaintBox1->setCursor(Qt::SizeAllCursor);
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Origin minus present point makes the paper follow the hand: 10 pixels to the left
            // raise the horizontal scroll value by 10. The origin then moves on, so each event
            // adds only its own step.
            const QPoint moved = m_dragOrigin - now;
            QScrollBar* h = ScrollBox1->horizontalScrollBar();
            QScrollBar* v = ScrollBox1->verticalScrollBar();
            h->setValue(std::max(0, h->value() + moved.x()));
            v->setValue(std::max(0, v->value() + moved.y()));
            m_dragOrigin = now;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Releasing whichever button ends the drag, although only the left one starts it.
        if (m_dragging) {
            m_dragging = false;
            PaintBox1->unsetCursor();
        }
        break;
    default: break;
    }
    // The events are passed on and not swallowed; dragging only watches them.
    return QDialog::eventFilter(watched, event);
}

// Returns -1 or 1 when another form is asked for, and 0 when the preview is stopped. A missing
// file or an exception also gives 0, so a caller cannot tell these from the close button.
int ImagePreview(TPPgvDEF& def)
{
    try {
        // A caller's own definition is copied into the shared one, so the corrections below do not
        // reach the caller's copy.
        TPPgvDEF& shared = PgvDef();
        if (!IsSharedPgvDef(def))
            shared = def;
        // The engine outlives a preview, so the page left by the last one has to be set back.
        PageInterpreter::Engine().CurrentPage = 1;
        if (!QFile::exists(shared.DataFile)) {
            showError(QStringLiteral("<%1> が見つかりません。").arg(shared.DataFile));
            return 0;
        }
        if (!shared.FormFile.isEmpty() && !QFile::exists(shared.FormFile)) {
            showError(QStringLiteral("<%1> が見つかりません。").arg(shared.FormFile));
            return 0;
        }
        // The preview draws the job's paper and asks the scheduler nothing: a print from it
        // chooses the printer as every print does.
        PrinterBackend& printer = CurrentPrinter();
        TVDBPrint vdb;
        if (shared.Copies < 1 || shared.Copies > 99)
            shared.Copies = 1;
        // A zoom out of range becomes 100% and not the nearest limit: 25 gives 10, not 20.
        if (shared.Zoom < kMinZoom || shared.Zoom > kMaxZoom)
            shared.Zoom = 10;
        // A paper size of 0 is looked up from the paper's name and measures. This must come before
        // SetPaper(), which falls back on it when OutputPaper is 0.
        if (shared.PaperSize == 0)
            shared.PaperSize = vdb.GetPaperNumber(shared.PaperName, shared.PaperLength, 9, shared.PaperWidth);

        TImageDispForm form(QApplication::activeWindow());
        form.Prepare();
        // Paper, orientation and device settings go to the printer before the ratios are set and
        // the window is shown, since the first activation lays out the paper from the printer's
        // state.
        vdb.SetPaper(shared.OutputPaper != 0 ? shared.OutputPaper : shared.PaperSize);
        printer.SetOrientation(shared.Orientation);
        vdb.SetDevMode(shared);
        PageInterpreter::Engine().SetPaperRatios();
        form.ShowModal();
        return form.PreviewCloseNum;
    } catch (const std::exception& e) {
        PutErrorLog(QStringLiteral("PREVIEW.開始"), ExceptionText(e));
        return 0;
    }
}
