#include "exchange/datatusin/TfmWaitMess.h"

#include <QApplication>
#include <QCheckBox>

#include <algorithm>

#include "core/SystemUtils.h"
#include "core/TSystemDef.h"
#include "ui/dialogs/TxBusyIndicator.h"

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
    resize(fnScaleByDpi(width, callerDpi, 96), fnScaleByDpi(height, callerDpi, 96));
}

void TfmWaitMess::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_animation->move(m_animation->x(), height() / 2 - 20);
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
    for (int i = 1; i <= 5; ++i)
        Box(i)->setVisible(std::find(numbers.begin(), numbers.end(), i) != numbers.end());
}

void TfmWaitMess::repaintNow()
{
    // The transfer pauses without handling messages: paint now.
    if (isVisible())
        repaint();
}

void TfmWaitMess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfmWaitMess::reject()
{
    emit CancelRequested();
}

void TfmWaitMess::FormActivate()
{
    m_animation->SetActive(true);
    Timer1.start();
}

void TfmWaitMess::Timer1Timer()
{
    if (!m_animation->Active())
        m_animation->SetActive(true);
    m_animation->update();
}
