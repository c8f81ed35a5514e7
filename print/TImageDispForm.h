#pragma once
// The preview window ("印刷ﾌﾟﾚﾋﾞｭｰ", maximised, modal): a job's pages one at a time, each
// over its form page, drawn by the page interpreter as the printer draws them. Zoom,
// paging and jump, margins and spacing, printing all or the current page, printer
// set-up, and (when the job asks for image output) saving the job as a file set and
// opening a saved one. Carries: ImagePreview (the preview entry), PreviewCloseNum.

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

#include "print/PgvTextFile.h"

class PageInterpreter;
class QLabel;
class QScrollArea;
class QToolButton;
class Tfmyohaku;
struct SavedJob;
struct TPPgvDEF;

// The dialogs the window asks through; tests replace them.
struct TImageDispDialogs
{
    // The page to show, as typed; false when cancelled.
    std::function<bool(QWidget* parent, QString& text)> AskPage;
    // The printer set-up; false when cancelled.
    std::function<bool()> PrinterSetup;
    // The margin dialog run modally; true for OK.
    std::function<bool(Tfmyohaku& dialog)> RunMargins;
    // The file to save to (proposed name given) or to open; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& proposed)> SaveFileName;
    std::function<QString(QWidget* parent, const QString& folder)> OpenFileName;
};

// The dialogs a new window starts with.
TImageDispDialogs DefaultImageDispDialogs();

class TImageDispForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImageDispForm(QWidget* parent = nullptr);
    ~TImageDispForm() override;

    TImageDispDialogs Dialogs = DefaultImageDispDialogs();
    // -1 previous form, 0 closed, 1 next form or a plain close.
    int32_t PreviewCloseNum = 1;

    // Step 4 of the entry: caption and the buttons the record offers.
    void Prepare();
    // The modal run through the message route; the outcome is PreviewCloseNum.
    void ShowModal();

    int CurrentPage() const;
    int TotalPages() const;
    int Zoom() const { return m_zoom; }
    QSize PaperPanelSize() const;
    const QString& DataFileInUse() const { return m_dataFile; }
    const QString& FormFileInUse() const { return m_formFile; }

    // The tool bar's operations.
    void GoFirst();
    void GoPrevious();
    void GoNext();
    void GoLast();
    void JumpPage();
    void ZoomIn();
    void ZoomOut();
    void Zoom100();
    void Fit();
    void PrintAll();
    void PrintCurrent();
    void PrinterSetup();
    void Margins();
    void SaveJob();
    void OpenJob();
    void CancelOpen();

    // Draws the current page, as the paint box does.
    void PaintPage(QPainter& painter);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    QToolButton* addButton(const QString& name, const QString& caption, const QString& hint,
                           void (TImageDispForm::*slot)());
    void firstActivation();
    void logError(const QString& tag, const std::exception& e) const;
    void guarded(const QString& tag, const std::function<void()>& work);
    void setPage(int page);
    void setZoom(int zoom);
    void showPageDisplay();
    void applyPageOrientation();
    void layoutPaper();
    int pixels(double mm, bool vertical) const;
    QSize paperMm() const;
    QSize paperPixels(int zoom) const;
    // The largest zoom from `from` down whose paper fits the scroll box; 0 for none.
    int fittingZoom(int from) const;
    // The job in use with the record's settings, and a job made the one in use.
    SavedJob jobInUse() const;
    void useJob(const SavedJob& job);
    void refreshAfterOpen();
    // The file kept open for the job named path, opened (and its pages indexed) once.
    bool openOnce(PgvTextFile& file, const QString& path) const;
    void bringPreviewsToFront();

    PageInterpreter& m_engine;
    TPPgvDEF& m_def;
    int m_zoom = 10;
    QString m_formFile;
    QString m_dataFile;
    double m_xs = 1;
    double m_ys = 1;
    QStringList m_orientations;
    PgvTextFile m_formText;
    PgvTextFile m_dataText;
    QPoint m_dragOrigin;
    bool m_dragging = false;
    bool m_activated = false;
    bool m_painting = false;
    std::unique_ptr<Tfmyohaku> m_margins;
    std::unique_ptr<SavedJob> m_kept; // the job the window opened with, while a saved one is open

    QWidget* m_toolBar;
    QToolButton* btnClose;
    QToolButton* btnPrint;
    QToolButton* btnPrinterSetup;
    QToolButton* btnMargin;
    QToolButton* btnFit;
    QToolButton* btn100;
    QToolButton* btnZoomIn;
    QToolButton* btnZoomOut;
    QLabel* lblZoom;
    QToolButton* btnJump;
    QToolButton* btnFirst;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnLast;
    QToolButton* btnPrintPage;
    QLabel* lblPage;
    QToolButton* btnPrevForm;
    QToolButton* btnNextForm;
    QToolButton* btnSave;
    QToolButton* btnOpen;
    QToolButton* btnCancelOpen;
    QScrollArea* ScrollBox1;
    QWidget* m_sheet;
    QWidget* pnlPaper;
    QWidget* PaintBox1;
};

// The preview entry: shows the record's job; the result is the window's outcome, or 0
// when a file of the job is missing.
int ImagePreview(TPPgvDEF& def);
