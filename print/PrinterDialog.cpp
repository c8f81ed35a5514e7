/*
 * Builds one of two forms over its own copy of the caller's choice: paper and orientation for the
 * set-up, or page range, copies and collation for a print. A change of printer switches the file
 * field on or off and, in the set-up, loads that printer's papers through the caller's callback.
 * The widgets' values go back into the copy when OK is pressed, so the caller reads Choice() after
 * exec() returns Accepted. Throughout, the list index equal to the number of queues means PDF
 * files.
 */
#include "print/PrinterDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/MessageHook.h"

namespace {

const QString kPdfEntry = QStringLiteral("PDF ファイル");

} // namespace

PrinterDialog::PrinterDialog(Use use, PrinterChoice choice, PapersOf papersOf, QWidget* parent)
    : QDialog(parent), m_use(use), m_choice(std::move(choice)), m_papersOf(std::move(papersOf))
{
    setObjectName(QStringLiteral("PrinterDialog"));
    setWindowTitle(use == Use::SetUp ? QStringLiteral("プリンタの設定") : QStringLiteral("印刷"));
    auto* form = new QFormLayout;

    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("cmbPrinter"));
    m_printer->addItems(m_choice.Printers);
    m_printer->addItem(kPdfEntry);
    // An empty name selects the PDF entry, at index 3 when there are three queues. A queue that is
    // not in the list gives -1 from indexOf and falls back to that entry too.
    const int current = m_choice.Printer.isEmpty() ? m_choice.Printers.size() : m_choice.Printers.indexOf(m_choice.Printer);
    m_printer->setCurrentIndex(current < 0 ? m_choice.Printers.size() : current);
    form->addRow(QStringLiteral("プリンタ名:"), m_printer);

    m_file = new QLineEdit(m_choice.File, this);
    m_file->setObjectName(QStringLiteral("edtFile"));
    form->addRow(QStringLiteral("出力ファイル:"), m_file);

    if (use == Use::SetUp) {
        m_paper = new QComboBox(this);
        m_paper->setObjectName(QStringLiteral("cmbPaper"));
        form->addRow(QStringLiteral("用紙サイズ:"), m_paper);
        auto* orientation = new QHBoxLayout;
        auto* portrait = new QRadioButton(QStringLiteral("縦"), this);
        portrait->setObjectName(QStringLiteral("rbPortrait"));
        m_landscape = new QRadioButton(QStringLiteral("横"), this);
        m_landscape->setObjectName(QStringLiteral("rbLandscape"));
        (m_choice.Orientation == 1 ? m_landscape : portrait)->setChecked(true);
        orientation->addWidget(portrait);
        orientation->addWidget(m_landscape);
        form->addRow(QStringLiteral("印刷の向き:"), orientation);
        // The first list comes from the papers in the choice, without calling the callback.
        fillPapers(m_choice.PaperCode);
    } else {
        auto* all = new QRadioButton(QStringLiteral("すべて"), this);
        all->setObjectName(QStringLiteral("rbAll"));
        m_pages = new QRadioButton(QStringLiteral("ページ指定"), this);
        m_pages->setObjectName(QStringLiteral("rbPages"));
        (m_choice.PageRange ? m_pages : all)->setChecked(true);
        m_from = new QSpinBox(this);
        m_from->setObjectName(QStringLiteral("spnFrom"));
        m_to = new QSpinBox(this);
        m_to->setObjectName(QStringLiteral("spnTo"));
        // Set before the values, because a spin box clamps a value to its current range. A MaxPage
        // of 0 with a MinPage of 1 gives the range 1 to 1.
        for (QSpinBox* page : {m_from, m_to})
            page->setRange(m_choice.MinPage, std::max(m_choice.MinPage, m_choice.MaxPage));
        m_from->setValue(m_choice.FromPage);
        m_to->setValue(m_choice.ToPage);
        auto* range = new QHBoxLayout;
        range->addWidget(all);
        range->addWidget(m_pages);
        range->addWidget(m_from);
        range->addWidget(m_to);
        form->addRow(QStringLiteral("印刷範囲:"), range);
        m_copies = new QSpinBox(this);
        m_copies->setObjectName(QStringLiteral("spnCopies"));
        m_copies->setRange(1, 99);
        // A count of 0 is shown as 1 and 150 as 99.
        m_copies->setValue(std::clamp(m_choice.Copies, 1, 99));
        m_collate = new QCheckBox(QStringLiteral("部単位で印刷"), this);
        m_collate->setObjectName(QStringLiteral("chkCollate"));
        m_collate->setChecked(m_choice.Collate);
        auto* copies = new QHBoxLayout;
        copies->addWidget(m_copies);
        copies->addWidget(m_collate);
        form->addRow(QStringLiteral("部数:"), copies);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The set-up prints nothing: its accepting button says so.
    buttons->button(QDialogButtonBox::Ok)->setText(use == Use::SetUp ? QStringLiteral("OK") : QStringLiteral("印刷"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PrinterDialog::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // The form has no parent until this call, which hands it to the dialog's layout.
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Set by hand, since the signal is connected only afterwards and the initial selection does
    // not run printerChanged.
    m_file->setEnabled(m_printer->currentIndex() == m_choice.Printers.size());
    connect(m_printer, &QComboBox::currentIndexChanged, this, &PrinterDialog::printerChanged);
}

void PrinterDialog::printerChanged(int index)
{
    const bool pdf = index == m_choice.Printers.size();
    m_file->setEnabled(pdf);
    // A print has no paper list: m_paper is null and ExecPrintDialog passes an empty callback, so
    // neither may be reached.
    if (m_use != Use::SetUp)
        return;
    // Starts as the code held in the choice, which stays in force when the callback sets none, as
    // papersOf does for PDF files.
    int defaultCode = m_choice.PaperCode;
    QList<PrinterPaper> papers;
    // A printer whose papers cannot be read now cannot be set up: the operator knows why.
    if (!m_papersOf(pdf ? QString() : m_choice.Printers.at(index), papers, defaultCode)) {
        reject();
        return;
    }
    m_choice.Papers = papers;
    fillPapers(defaultCode);
}

void PrinterDialog::fillPapers(int code)
{
    m_paper->clear();
    for (const PrinterPaper& paper : m_choice.Papers)
        m_paper->addItem(paper.Name, paper.Code);
    // A code that is not listed gives -1, and the first paper is selected instead. With no papers
    // at all the combo box stays without a selection, which onOk checks for.
    const int at = m_paper->findData(code);
    m_paper->setCurrentIndex(std::max(0, at));
}

void PrinterDialog::onOk()
{
    const bool pdf = m_printer->currentIndex() == m_choice.Printers.size();
    m_choice.Printer = pdf ? QString() : m_printer->currentText();
    // A queue clears the file name. A blank name for PDF files stays empty, and beginJobFile then
    // makes one from the job's title.
    m_choice.File = pdf ? m_file->text().trimmed() : QString();
    // Any answer but Yes returns before accept(), so the dialog stays open for another name.
    if (pdf && m_use == Use::Print && !m_choice.File.isEmpty() && QFileInfo::exists(m_choice.File)
        && AskMessageBox(QStringLiteral("%1 は既にあります。\r置き換えますか？").arg(m_choice.File),
                         TMsgDlgType::mtConfirmation, TMsgButtons::YesNo) != TMsgResult::Yes)
        return;
    // m_paper is created only for the set-up, so it tells which group of widgets exists; the
    // pointers of the other group are null.
    if (m_paper) {
        // Without a selection currentData() would convert to 0, so the earlier code is kept.
        if (m_paper->currentIndex() >= 0)
            m_choice.PaperCode = m_paper->currentData().toInt();
        m_choice.Orientation = m_landscape->isChecked() ? 1 : 0;
    } else {
        // The page numbers are stored even when all pages are chosen; ExecPrintDialog copies them
        // only when PageRange is true.
        m_choice.PageRange = m_pages->isChecked();
        m_choice.FromPage = m_from->value();
        m_choice.ToPage = m_to->value();
        m_choice.Copies = m_copies->value();
        m_choice.Collate = m_collate->isChecked();
    }
    accept();
}
