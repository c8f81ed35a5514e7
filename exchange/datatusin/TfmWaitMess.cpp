/*
 * Shows a transfer's steps as check boxes, with a progress line and a cancel button. The step
 * setters go through setBox and then repaint at once. Two flags, m_cancellable and m_cancelled,
 * decide whether a cancel is accepted and who may write the progress line. A cancel is only a
 * request: reject records it and emits CancelRequested, and the window stays open. Showing the
 * window starts the modal wait and the animation timer; hiding it ends the modal wait.
 */
#include "exchange/datatusin/TfmWaitMess.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

#include "core/SystemUtils.h"
#include "core/TSystemDef.h"
#include "ui/dialogs/TxBusyIndicator.h"
#include "ui/dialogs/WaitModality.h"

QPointer<QWidget> WaitMessParent;

namespace {
struct BoxDesign
{
    int top;
    const char* caption;
    bool ticked;
};
const BoxDesign kBoxes[5] = {
    {16, "送信用データ保存", true},
    {48, "送信用データ圧縮", false},
    {80, "送信用データ暗号化", false},
    {112, "中継サーバーへデータ送信", false},
    {140, "経営ミロベイン（クラウド）へデータ送信", false},
};
} // namespace

// A given parent wins over WaitMessParent, whose QPointer turns null when its window is destroyed,
// leaving this window without an owner.
TfmWaitMess::TfmWaitMess(QWidget* parent)
    : QDialog(parent ? parent : WaitMessParent.data(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmWaitMess"));
    QFont formFont(QStringLiteral("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);
    for (int i = 0; i < 5; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        box->move(144, kBoxes[i].top);
        m_boxes[i] = box;
        setBox(i + 1, QString::fromUtf8(kBoxes[i].caption), Qt::black, kBoxes[i].ticked);
    }
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("lblProgress"));
    m_progress->setGeometry(16, 166, 300, 16);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps Enter from pressing the cancel button as the dialog's default.
    m_cancel->setAutoDefault(false);
    m_cancel->setGeometry(330, 160, 89, 25);
    connect(m_cancel, &QPushButton::clicked, this, &TfmWaitMess::reject);
    // Qt holds the resize event back until the window is shown, so resizeEvent finds m_animation
    // already created.
    resize(435, 214);
    // FormCreate: the animation of "progress.avi" in the program folder, our busy indicator.
    m_animation = new TxBusyIndicator(this);
    m_animation->setObjectName(QStringLiteral("Animate1"));
    m_animation->setGeometry(40, 16, 32, 32);
    m_aviFile = SystemDef().PROGDIR + QStringLiteral("/progress.avi");
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TfmWaitMess::Timer1Timer);
}

QCheckBox* TfmWaitMess::Box(int number) const
{
    return m_boxes[number - 1];
}

void TfmWaitMess::SetDesignSize(int height, int width, int callerDpi)
{
    // This method takes height first, while resize takes width first.
    resize(fnScaleByDpi(width, callerDpi, 96), fnScaleByDpi(height, callerDpi, 96));
}

void TfmWaitMess::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // At 435 by 214 the animation's top is 214 / 2 - 20 = 87, the progress line's 186 and the
    // button's 180, with its left at 435 - 89 - 16 = 330.
    m_animation->move(m_animation->x(), height() / 2 - 20);
    m_progress->move(m_progress->x(), height() - 28);
    m_cancel->move(width() - m_cancel->width() - 16, height() - 34);
}

// Qt sets WA_ForceDisabled on an explicit setEnabled(false), so that case is left alone. Enabling
// raises a second change event, which stops at the isEnabled test.
void TfmWaitMess::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Disabled only as the owner's window: the transfer disables its form, not its cancel.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled))
        setEnabled(true);
}

void TfmWaitMess::HoldCancel(const QString& why)
{
    // Disabling the button does not stop Esc; this flag makes reject ignore it, and also keeps
    // ShowProgress from overwriting the reason.
    m_cancellable = false;
    m_cancel->setEnabled(false);
    m_progress->setText(why);
    repaintNow();
}

void TfmWaitMess::ReleaseCancel()
{
    m_cancellable = true;
    // A cancel accepted before the hold keeps the button disabled, as m_cancelled is never set
    // back.
    m_cancel->setEnabled(!m_cancelled);
    m_progress->clear();
    repaintNow();
}

void TfmWaitMess::StartProgress()
{
    m_progressClock.start();
    ClearProgress();
}

void TfmWaitMess::ShowProgress(qint64 moved, qint64 expected, const QString& stage)
{
    if (m_cancelled || !m_cancellable)
        return; // what the label says then stands
    const QLocale c = QLocale::c();
    // At least 1 ms, so the division below cannot be by zero, even right after StartProgress or
    // without it.
    const qint64 ms = m_progressClock.isValid() ? std::max<qint64>(1, m_progressClock.elapsed()) : 1;
    // A mean over the whole run: 300000 bytes in 1500 ms give 200000 a second.
    const qint64 rate = moved * 1000 / ms;
    QString text = c.toString(moved);
    if (expected >= 0)
        text += QStringLiteral(" / ") + c.toString(expected);
    text += QStringLiteral(" バイト　%1 バイト/秒").arg(c.toString(rate));
    if (!stage.isEmpty())
        text += QStringLiteral("　") + stage;
    m_progress->setText(text);
}

void TfmWaitMess::ClearProgress()
{
    if (m_cancellable && !m_cancelled)
        m_progress->clear();
}

void TfmWaitMess::setBox(int number, const QString& caption, const QColor& colour, bool ticked)
{
    QCheckBox* box = Box(number);
    box->setText(caption);
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    box->setPalette(p);
    box->setChecked(ticked);
    // No layout sizes the boxes, so each new caption needs this or its end may be cut off.
    box->adjustSize();
}

void TfmWaitMess::SetPending(int number, const QString& step)
{
    setBox(number, step, Qt::black, false);
    repaintNow();
}

void TfmWaitMess::SetRunning(int number, const QString& step)
{
    setBox(number, step + QStringLiteral("　実行中"), Qt::blue, true);
    Box(number)->setFocus();
    repaintNow();
}

void TfmWaitMess::SetDone(int number, const QString& step)
{
    setBox(number, step + QStringLiteral("　終了"), QColor(0x80, 0x80, 0x80), true);
    repaintNow();
}

void TfmWaitMess::ShowOnly(std::initializer_list<int> numbers)
{
    // Boxes keep their tops, so a hidden one leaves a gap.
    for (int i = 1; i <= 5; ++i)
        Box(i)->setVisible(std::find(numbers.begin(), numbers.end(), i) != numbers.end());
}

void TfmWaitMess::repaintNow()
{
    // The transfer pauses without handling messages: paint now.
    if (isVisible())
        repaint();
}

// Defined here because the unique_ptr must see the complete WaitModality, which the header only
// declares.
TfmWaitMess::~TfmWaitMess() = default;

void TfmWaitMess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A repeated show event keeps the existing object.
    if (!m_modality)
        m_modality = std::make_unique<WaitModality>(this);
    FormActivate();
}

void TfmWaitMess::hideEvent(QHideEvent* event)
{
    m_modality.reset();
    QDialog::hideEvent(event);
}

// Esc arrives here through QDialog as well. The base method is not called, since it would close
// the window.
void TfmWaitMess::reject()
{
    if (!m_cancellable || m_cancelled)
        return;
    // Set before the signal, so receivers already see Cancelled() as true and a second press emits
    // nothing.
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_progress->setText(QStringLiteral("キャンセルしています…"));
    emit CancelRequested();
}

void TfmWaitMess::FormActivate()
{
    m_animation->SetActive(true);
    Timer1.start();
}

void TfmWaitMess::Timer1Timer()
{
    // Starts the animation again if it has stopped meanwhile.
    if (!m_animation->Active())
        m_animation->SetActive(true);
    m_animation->update();
}
