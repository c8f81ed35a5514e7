#pragma once
// The printer dialog of a print and of the printer set-up: the printer (a queue of the
// scheduler, or PDF files), the pages, copies and collation, or the paper and its
// orientation. Built from what the scheduler has answered within its bound: it asks the
// scheduler nothing itself, and a printer chosen in it has its papers read by the caller.

#include <QDialog>

#include <functional>

#include "print/PrinterBackend.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// What the dialog shows and what the operator chose.
struct PrinterChoice
{
    QStringList Printers; // the scheduler's queues; PDF files come after them
    QString Printer;      // the queue chosen; empty for PDF files
    QString File;         // the PDF file, when PDF files are chosen
    QList<PrinterPaper> Papers; // of the printer chosen
    int PaperCode = 9;
    int Orientation = 0; // 0 portrait, 1 landscape
    int Copies = 1;
    bool Collate = false;
    int MinPage = 1;
    int MaxPage = 1;
    int FromPage = 1;
    int ToPage = 1;
    bool PageRange = false;
};

class PrinterDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Use { Print, SetUp };
    // The papers of a queue and its default paper's code; false when they could not be
    // read (the operator has been told).
    using PapersOf = std::function<bool(const QString& queue, QList<PrinterPaper>& papers, int& defaultCode)>;

    PrinterDialog(Use use, PrinterChoice choice, PapersOf papersOf, QWidget* parent);

    const PrinterChoice& Choice() const { return m_choice; }

private:
    void printerChanged(int index);
    void fillPapers(int code);
    void onOk();

    Use m_use;
    PrinterChoice m_choice;
    PapersOf m_papersOf;
    QComboBox* m_printer;
    QLineEdit* m_file;
    QComboBox* m_paper = nullptr;
    QRadioButton* m_landscape = nullptr;
    QRadioButton* m_pages = nullptr;
    QSpinBox* m_from = nullptr;
    QSpinBox* m_to = nullptr;
    QSpinBox* m_copies = nullptr;
    QCheckBox* m_collate = nullptr;
};
