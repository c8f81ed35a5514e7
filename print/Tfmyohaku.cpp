/*
 * Lets the user type or step four whole numbers and turns them into margins and ratios. A setter
 * stores its value and positions the up-down tied to the matching field; btnOKClick later reads
 * the fields back into the same members and accepts. In between, eventFilter passes typed keys to
 * CheckNumKey and has LimitField clamp a field that loses the focus. Ratios are stored around 1000
 * but edited as the difference from it.
 */
#include "print/Tfmyohaku.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "print/TEditPgv.h"
#include "ui/controls/KeyStyles.h"
#include "ui/controls/TUpDown.h"

namespace {

constexpr int kClientWidth = 235;
constexpr int kClientHeight = 286;
constexpr int kFrameHeight = 34; // title bar and borders: the form's height less its client area
constexpr int kBottomHeight = 41;
constexpr int kMarginLimit = 100;
constexpr int kCorrectionLimit = 50;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Text that is no whole number, such as "-" or an empty string, counts as 0.
int integerOf(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// "." is let through once, after something.
bool pointAllowed(const QString& text)
{
    return !text.contains(QLatin1Char('.')) && !text.isEmpty();
}

TUpDown* makeUpDown(const QString& name, QWidget* group, int left, int top, int limit, int increment)
{
    auto* u = new TUpDown(group);
    u->setObjectName(name);
    u->setGeometry(left, top, 16, 20);
    u->SetRange(-limit, limit);
    u->SetIncrement(increment);
    return u;
}

QLabel* makeLabel(const QString& text, QWidget* parent, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

} // namespace

char16_t CheckNumKey(const QString& text, char16_t key, int mode, bool allSelected)
{
    constexpr char16_t kBackspace = 8;
    if (isDigit(key)) {
        if (key != u'0')
            return key;
        // A zero is refused where it would only pad a number that is still zero. In mode 3 it is
        // turned away after "0" or "-", but taken after "1" or when the selected text is about to
        // be replaced.
        switch (mode) {
        case 0:
        case 1: return !text.isEmpty() && integerOf(text) == 0 ? 0 : key;
        case 2: return (text == u"0" || text == u".") && !allSelected ? 0 : key;
        case 3: return (text == u"0" || text == u"-") && !allSelected ? 0 : key;
        case 4: return (text == u"0" || text == u"." || text == u"-") && !allSelected ? 0 : key;
        default: return 0;
        }
    }
    if (key == kBackspace)
        return mode >= 1 && mode <= 4 ? key : 0;
    if (key == u'.')
        return (mode == 2 || mode == 4) && pointAllowed(text) ? key : 0;
    // A minus is taken only where it becomes the first character: in an empty field, or in place
    // of the whole text.
    if (key == u'-')
        return (mode == 3 || mode == 4) && (allSelected || text.isEmpty()) ? key : 0;
    return 0;
}

Tfmyohaku::Tfmyohaku(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmyohaku"));
    setWindowTitle(QStringLiteral("設定"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSize(9);
    setFont(f);

    m_marginGroup = new QGroupBox(QStringLiteral("余白設定"), this);
    m_marginGroup->setGeometry(14, 9, 210, 136);
    makeLabel(QStringLiteral("左右"), m_marginGroup, 90, 16);
    makeLabel(QStringLiteral("上下"), m_marginGroup, 28, 50);
    makeLabel(QStringLiteral("逆方向はマイナス （max=100）"), m_marginGroup, 12, 112);
    auto* sketch = new QPlainTextEdit(m_marginGroup);
    sketch->setGeometry(104, 60, 96, 46);
    sketch->setReadOnly(true);
    sketch->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sketch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sketch is plain text posing as a drawing; without focus it stays out of the tab order.
    sketch->setFocusPolicy(Qt::NoFocus);
    sketch->setPlainText(QStringLiteral("→\n↓ (1/10)mm"));

    m_spacingGroup = new QGroupBox(QStringLiteral("行間隔・文字間隔"), this);
    m_spacingGroup->setGeometry(12, 160, 210, 81);
    makeLabel(QStringLiteral("縦補正"), m_spacingGroup, 40, 28);
    makeLabel(QStringLiteral("横補正"), m_spacingGroup, 40, 52);
    makeLabel(QStringLiteral("(1/10) ％"), m_spacingGroup, 140, 28);
    makeLabel(QStringLiteral("(max=50)"), m_spacingGroup, 140, 52);

    // Tab order as laid out: top before left, vertical before horizontal.
    m_top = makeField(m_marginGroup, 28, 68);
    m_left = makeField(m_marginGroup, 88, 33);
    m_vertical = makeField(m_spacingGroup, 89, 25);
    m_horizontal = makeField(m_spacingGroup, 89, 49);
    m_top->setObjectName(QStringLiteral("edtTop"));
    m_left->setObjectName(QStringLiteral("edtLeft"));
    m_vertical->setObjectName(QStringLiteral("edtVertical"));
    m_horizontal->setObjectName(QStringLiteral("edtHorizontal"));

    // Margins step by 10, a whole millimetre, and corrections by 1, a thousandth. Each control
    // starts where its 30 pixel wide field ends, as in 89 + 30.
    UpDown1 = makeUpDown(QStringLiteral("UpDown1"), m_marginGroup, 89 + 30, 28 + 5, kMarginLimit, 10);
    UpDown2 = makeUpDown(QStringLiteral("UpDown2"), m_marginGroup, 56, 68, kMarginLimit, 10);
    UpDown3 = makeUpDown(QStringLiteral("UpDown3"), m_spacingGroup, 119, 25, kCorrectionLimit, 1);
    UpDown4 = makeUpDown(QStringLiteral("UpDown4"), m_spacingGroup, 119, 49, kCorrectionLimit, 1);
    // The numbering does not follow the order of the fields: UpDown1 belongs to the left margin
    // and UpDown2 to the top one.
    UpDown1->SetAssociate(m_left);
    UpDown2->SetAssociate(m_top);
    UpDown3->SetAssociate(m_vertical);
    UpDown4->SetAssociate(m_horizontal);

    m_bottom = new QWidget(this);
    auto* ok = new QPushButton(QStringLiteral("ＯＫ"), m_bottom);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setGeometry(80, 8, 75, 25);
    // Keeps QDialog from pressing this button when Enter is typed in a field.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &Tfmyohaku::btnOKClick);
    // Must follow the creation of the spacing group and the bottom strip, since it places both and
    // gives the form its first size.
    SetSpacingVisible(true);
}

TEditPgv* Tfmyohaku::makeField(QWidget* group, int left, int top)
{
    auto* e = new TEditPgv(group);
    e->setGeometry(left, top, 30, 20);
    e->setMaxLength(3);
    e->setText(QStringLiteral("0"));
    e->SetAlignment(TEditPgv::taRightJustify);
    e->SetImeDisabled(true);
    // Brings the field's key presses and focus changes to eventFilter.
    e->installEventFilter(this);
    return e;
}

bool Tfmyohaku::isMarginField(const TEditPgv* field) const
{
    return field == m_top || field == m_left;
}

void Tfmyohaku::SetTopMargin(int32_t value)
{
    // The member starts at 0 and the field at "0", so a first call with 0 has nothing to update.
    if (value == m_topMargin)
        return;
    m_topMargin = value;
    UpDown2->SetPosition(value);
}

void Tfmyohaku::SetLeftMargin(int32_t value)
{
    if (value == m_leftMargin)
        return;
    m_leftMargin = value;
    UpDown1->SetPosition(value);
}

void Tfmyohaku::SetVRatio(int32_t value)
{
    m_vRatio = value;
    // 1030 is shown as 30 and 950 as -50. A ratio outside 950 to 1050, such as the initial 0, is
    // shown as 0; the member keeps it until OK, which then stores 1000.
    UpDown3->SetPosition(value >= 950 && value <= 1050 ? value - 1000 : 0);
}

void Tfmyohaku::SetHRatio(int32_t value)
{
    m_hRatio = value;
    UpDown4->SetPosition(value >= 950 && value <= 1050 ? value - 1000 : 0);
}

void Tfmyohaku::SetSpacingVisible(bool visible)
{
    m_spacingGroup->setVisible(visible);
    m_formHeight = visible ? 320 : 220;
    // With the group the client height is 320 - 34 = 286 and the strip starts at 245, just below
    // the group's end at 241. Without it they are 186 and 145, right where the margin group ends.
    const int client = m_formHeight - kFrameHeight;
    m_bottom->setGeometry(0, client - kBottomHeight, kClientWidth, kBottomHeight);
    setFixedSize(kClientWidth, client);
    // Ties the constant to the height used above, so that changing one alone stops the build.
    static_assert(kClientHeight == 320 - kFrameHeight);
}

void Tfmyohaku::LimitField(TEditPgv* field)
{
    // A field that is not a margin counts as a correction: 75 becomes 50 there but stays in a
    // margin field. Text within the range is left untouched.
    const int limit = isMarginField(field) ? kMarginLimit : kCorrectionLimit;
    const int v = field->Long();
    if (v < -limit)
        field->setText(QString::number(-limit));
    else if (v > limit)
        field->setText(QString::number(limit));
}

void Tfmyohaku::btnOKClick()
{
    m_topMargin = m_top->Long();
    m_leftMargin = m_left->Long();
    // Undoes the shift made by SetVRatio: -20 in the field gives 980.
    m_vRatio = m_vertical->Long() + 1000;
    m_hRatio = m_horizontal->Long() + 1000;
    accept();
}

bool Tfmyohaku::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<TEditPgv*>(watched);
    if (!field)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // The event still goes on to the base class below, so the field handles its loss of focus
        // as usual.
        LimitField(field);
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const char16_t c = KeyCharOf(key);
        const bool dialogKey = k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Escape;
        // Keys without a character, Enter, Tab and Escape skip the filter; CheckNumKey would
        // refuse them, and the dialog could no longer be moved through or closed by keyboard.
        if (c != 0 && c != 13 && !dialogKey) {
            const QString text = field->text();
            // An empty field counts as fully selected, since whatever is typed becomes its whole
            // text.
            const bool allSelected = text.isEmpty() || field->selectedText().size() == text.size();
            // Mode 3 allows digits, a minus and Backspace. Returning true swallows a refused key
            // before the field sees it.
            if (CheckNumKey(text, c, 3, allSelected) == 0)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
