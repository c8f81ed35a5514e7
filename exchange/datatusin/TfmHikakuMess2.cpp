/*
 * Builds a yes/no window from a fixed table of nine labels and turns the outcome into a bool. A
 * caller changes texts through Label, picks and places lines with Arrange, may call MakeRefusal,
 * and then calls Ask. The hidden state of the widgets is the shared data: Ask reads it to collect
 * the message text and to choose the permitted results, so the other calls come first.
 */
#include "exchange/datatusin/TfmHikakuMess2.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "core/MessageHook.h"
#include "core/SystemUtils.h"

bool HikakuAnswer = true;

namespace {

struct LabelDesign
{
    int top;
    const char* caption;
    QColor colour;
};

// Entry i becomes Label(i + 1), so a new order here renumbers the labels callers ask for.
const LabelDesign kLabels[9] = {
    {16, "中継サーバーに下記相違点のあるデータが存在します。", Qt::black},
    {35, "このまま送信して上書きしてもいいですか？", Qt::black},
    {63, "パスワードが違います。", Qt::black},
    {87, "商号が違います。", Qt::black},
    {108, "現在利用中の商号　：　株式会社○○○○", Qt::blue},
    {124, "中継サーバーの商号：　株式会社○○○○", QColor(0x80, 0, 0)},
    {151, "会計期間が違います。", Qt::black},
    {172, "現在利用中の会計期間　：　2008/04/01 ～ 2009/03/31", Qt::blue},
    {188, "", QColor(0x80, 0, 0)},
};

} // namespace

TfmHikakuMess2::TfmHikakuMess2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmHikakuMess2"));
    setWindowTitle(QStringLiteral("確認"));
    QFont formFont(QStringLiteral("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);
    QFont labelFont(QStringLiteral("ＭＳ ゴシック"));
    labelFont.setPixelSize(12);
    for (int i = 0; i < 9; ++i) {
        QLabel* l = new QLabel(QString::fromUtf8(kLabels[i].caption), this);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        l->setFont(labelFont);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, kLabels[i].colour);
        l->setPalette(p);
        l->move(Scaled(66), Scaled(kLabels[i].top));
        m_labels[i] = l;
    }
    Button1 = new QPushButton(QStringLiteral("はい"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(Scaled(110), Scaled(226), Scaled(81), Scaled(25));
    Button2 = new QPushButton(QStringLiteral("いいえ"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(Scaled(262), Scaled(226), Scaled(81), Scaled(25));
    connect(Button1, &QPushButton::clicked, this, &TfmHikakuMess2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmHikakuMess2::Button2Click);
    // FormCreate
    HikakuAnswer = true;
    // The buttons, made at top 226, lie below this height of 190 until Arrange places them.
    resize(Scaled(456), Scaled(190));
}

// Widths use the vertical resolution too, so both directions keep one factor.
int TfmHikakuMess2::Scaled(int value) const
{
    return fnScaleByDpi(value, logicalDpiY(), 96);
}

QLabel* TfmHikakuMess2::Label(int number) const
{
    // The number must be 1 to 9, as it indexes the array directly.
    return m_labels[number - 1];
}

void TfmHikakuMess2::Arrange(std::initializer_list<std::pair<int, int>> labels, int buttonTop, int height)
{
    // Hiding all first means no line of an earlier call remains.
    for (QLabel* l : m_labels)
        l->hide();
    for (const auto& [number, top] : labels) {
        QLabel* l = Label(number);
        l->move(l->x(), Scaled(top));
        // The size follows the present text, so texts must be set before Arrange.
        l->adjustSize();
        l->show();
    }
    Button1->move(Button1->x(), Scaled(buttonTop));
    Button2->move(Button2->x(), Scaled(buttonTop));
    // At 96 dots per inch a label at 66 that is 400 wide needs 66 + 400 + 16 = 482, so the window
    // grows from 456 to 482.
    int width = Scaled(456);
    for (const QLabel* l : m_labels)
        if (!l->isHidden())
            width = qMax(width, l->x() + l->width() + Scaled(16)); // no label is cut off
    resize(width, Scaled(height));
}

void TfmHikakuMess2::MakeRefusal()
{
    Button1->setText(QStringLiteral("ＯＫ"));
    // Only the left changes here and only the top in Arrange, so the two calls work in either
    // order.
    Button1->move(Scaled(190), Button1->y());
    Button2->hide();
}

bool TfmHikakuMess2::Ask()
{
    TMessage message;
    message.type = TMsgDlgType::mtConfirmation;
    QStringList lines;
    for (const QLabel* l : m_labels)
        if (!l->isHidden())
            lines << l->text();
    // Lines follow label numbers, not the order given to Arrange.
    message.text = lines.join(QLatin1Char('\r'));
    message.results = Button2->isHidden() ? std::vector<int>{mrOk} : std::vector<int>{mrYes, mrNo};
    message.dialog = this;
    const int result = RouteMessage(message);
    // Set again from the result, so an answer that came without a button click counts too;
    // whatever is neither mrYes nor mrOk is a no.
    HikakuAnswer = result == mrYes || result == mrOk;
    return HikakuAnswer;
}

void TfmHikakuMess2::Button1Click()
{
    HikakuAnswer = true;
    done(Button2->isHidden() ? mrOk : mrYes);
}

void TfmHikakuMess2::Button2Click()
{
    HikakuAnswer = false;
    done(mrNo);
}
