#include "print/TNowPrintingdlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <new>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "print/PgvErrorLog.h"
#include "print/PrintRun.h"
#include "print/PrinterBackend.h"
#include "print/PrintingState.h"
#include "ui/dialogs/TMessageBox2.h"

namespace {
const QString kPrinting = QStringLiteral(" 印刷中です。");
const QString kHanding = QStringLiteral(" 印刷データをプリンターへ渡しています。中止はできません。");
} // namespace

TNowPrintingdlg::TNowPrintingdlg(QWidget* parent)
    : QDialog(parent),
      m_message(new QLabel(kPrinting, this)),
      m_page(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this))
{
    setWindowTitle(QStringLiteral("印刷"));
    m_message->setObjectName(QStringLiteral("Label1"));
    m_page->setObjectName(QStringLiteral("lblPage"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_page);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &TNowPrintingdlg::onCancel);
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &TNowPrintingdlg::PrintStart);
    m_timer.start();
}

void TNowPrintingdlg::SetPageText(const QString& text)
{
    m_page->setText(text);
}

TNowPrintingdlg::Handing::Handing(TNowPrintingdlg& dialog) : m_dialog(dialog)
{
    m_dialog.m_cancel->setEnabled(false);
    m_dialog.m_message->setText(kHanding);
}

TNowPrintingdlg::Handing::~Handing()
{
    m_dialog.m_cancel->setEnabled(true);
    m_dialog.m_message->setText(kPrinting);
}

void TNowPrintingdlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Refused while the button is greyed: the window says why.
    if (m_cancel->isEnabled())
        onCancel();
}

void TNowPrintingdlg::closeEvent(QCloseEvent* event)
{
    if (!event->spontaneous()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore(); // the close box: the window goes when the run has ended
    if (m_cancel->isEnabled())
        onCancel();
}

void TNowPrintingdlg::reject()
{
    if (m_timer.isActive()) { // nothing printed yet
        m_timer.stop();
        Printing().Cancelled = true;
        QDialog::reject();
    } else if (m_cancel->isEnabled()) {
        Printing().Cancelled = true;
    }
}

void TNowPrintingdlg::onCancel()
{
    // The run waits for the answer: it does not start under the question.
    const bool notStarted = m_timer.isActive();
    m_timer.stop();
    TMessageBox2Rec rec;
    InitMessageBox2Rec(3, rec);
    rec.Buttons = mb2Yes | mb2No;
    rec.Lines[0].Text = QStringLiteral("印刷を中止しますか？");
    const bool cancelled = ShowMessageBox2(rec) == MessageBox2ButtonResult(0);
    if (cancelled)
        Printing().Cancelled = true;
    if (notStarted && cancelled)
        accept(); // nothing was printed
    else if (notStarted)
        m_timer.start();
}

void TNowPrintingdlg::failForMemory(const QString& detail)
{
    // The job has been aborted and its file removed: a page with parts missing is
    // never handed over as printed.
    Printing().Cancelled = true;
    PutErrorLog(QStringLiteral("PRINT.メイン"), detail);
    ShowMessageBox(QStringLiteral("メモリーが不足しているため、ページを最後まで描画できません。\r印刷を中止しました。"),
                   TMsgDlgType::mtError);
}

void TNowPrintingdlg::PrintStart()
{
    try {
        PrintRun(*this).Execute();
    } catch (const PageNotDrawn& e) {
        failForMemory(ExceptionText(e));
    } catch (const std::bad_alloc& e) {
        failForMemory(ExceptionText(e));
    } catch (const std::exception& e) {
        // The job did not reach the printer (it would not begin, its file could not be
        // written, the queue refused it): the operator is told as well as the log.
        Printing().Cancelled = true;
        PutErrorLog(QStringLiteral("PRINT.メイン"), ExceptionText(e));
        ShowMessageBox(QStringLiteral("プリンターへ印刷できませんでした。\r印刷を中止しました。"), TMsgDlgType::mtError);
    }
    accept();
}
