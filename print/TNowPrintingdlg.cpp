#include "print/TNowPrintingdlg.h"

#include <QHBoxLayout>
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

TNowPrintingdlg::TNowPrintingdlg(QWidget* parent)
    : QDialog(parent),
      m_message(new QLabel(QStringLiteral(" 印刷中です。"), this)),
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

void TNowPrintingdlg::onCancel()
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(3, rec);
    rec.Buttons = mb2Yes | mb2No;
    rec.Lines[0].Text = QStringLiteral("印刷を中止しますか？");
    if (ShowMessageBox2(rec) == MessageBox2ButtonResult(0))
        Printing().Cancelled = true;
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
