/*
 * Fills a fixed pool of ten labels and three push buttons from a record and sizes the dialog
 * around the result. Render fills and measures from the dialog's own copy, m_rec; Setup renders
 * that copy again, adds the agree panel and centres the box, so Render must get the record first
 * and Setup comes last before showing. Each button closes the dialog with the result stored on it,
 * while clicks on links arrive through the event filter. ShowModal hands the message to
 * RouteMessage and copies only the tick back to the caller's record.
 */
#include "ui/dialogs/TMessageBox2.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QUrl>

#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "platform/grid/BgrColor.h"
#include "ui/controls/TxCheckBox.h"

namespace {
constexpr int kClientPanelHeight = 265; // 335 less the agree and button panels
constexpr int kAgreeHeight = 32;
constexpr int kMessage2BottomHeight = 38;
constexpr int kLineTop = 24;
constexpr int kLineStep = 24;
const char* const kLinkProperty = "qxLink";
} // namespace

// fromUserInput also takes a link written without a scheme, which the plain QUrl constructor would
// read as a relative path.
std::function<void(const QString&)> TMessageBox2::OpenLinkHook = [](const QString& link) {
    QDesktopServices::openUrl(QUrl::fromUserInput(link));
};

TMessageBox2::TMessageBox2(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("警告"));
    setFont(QApplication::font("QMessageBox"));
    m_pnlClient = new QWidget(this);
    m_pnlClient->setObjectName(QStringLiteral("pnlClient"));
    m_image = new QLabel(m_pnlClient);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->move(24, 16);
    for (int i = 0; i < 10; ++i) {
        m_labels[i] = new QLabel(m_pnlClient);
        m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        m_labels[i]->move(80, kLineTop + kLineStep * i);
        m_labels[i]->setProperty("tag", i);
        m_labels[i]->installEventFilter(this);
    }
    m_pnlAgree = new QWidget(this);
    m_pnlAgree->setObjectName(QStringLiteral("pnlAgree"));
    m_btnAgree = new TxCheckBox(QStringLiteral("同意する"), m_pnlAgree);
    m_btnAgree->setObjectName(QStringLiteral("btnAgree"));
    m_btnAgree->setGeometry(82, 3, 375, 17);
    m_btnAgree->SetKeyStyles(ksEnter);
    connect(m_btnAgree, &QCheckBox::toggled, this, [this](bool on) {
        if (m_agreeMode == 1)
            m_buttons[0]->setEnabled(on);
    });
    m_pnlBottom = new QWidget(this);
    m_pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QPushButton(m_pnlBottom);
        m_buttons[i]->setObjectName(QStringLiteral("btnButton%1").arg(i + 1));
        m_buttons[i]->setGeometry(0, 3, 75, 25);
        // The result is looked up at the click, not captured here, because Render gives the same
        // button a new one for each record.
        connect(m_buttons[i], &QPushButton::clicked, this,
                [this, i] { done(m_buttons[i]->property("modalResult").toInt()); });
    }
    placePanels(500, 335);
}

void TMessageBox2::placePanels(int clientWidth, int clientHeight)
{
    setFixedSize(clientWidth, clientHeight);
    // isVisible would be false for the panel until the dialog itself is on screen; isVisibleTo
    // tells whether the panel will show along with it.
    const int agree = m_pnlAgree->isVisibleTo(this) ? kAgreeHeight : 0;
    m_pnlBottom->setGeometry(0, clientHeight - kMessage2BottomHeight, clientWidth, kMessage2BottomHeight);
    m_pnlAgree->setGeometry(0, clientHeight - kMessage2BottomHeight - kAgreeHeight, clientWidth, kAgreeHeight);
    m_pnlClient->setGeometry(0, 0, clientWidth, clientHeight - kMessage2BottomHeight - agree);
}

// Reads only m_rec after the first assignment, which lets Setup pass m_rec itself. A second run
// with a catalogue number looks the same entry up again.
void TMessageBox2::Render(const TMessageBox2Rec& rec)
{
    m_rec = rec;
    if (m_rec.MsgNo != 0)
        FillMessageBox2FromCatalogue(m_rec);
    // The link property and the hand cursor are set below only for lines with a link, so without
    // this reset a label would keep those of the previous record.
    for (QLabel* l : m_labels) {
        l->setText(QString());
        l->unsetCursor();
        l->setStyleSheet(QString());
        l->setProperty(kLinkProperty, QVariant());
    }
    setWindowTitle(m_rec.Caption);
    const int dpi = qRound(screen()->logicalDotsPerInch());
    const int iconSize = fnScaleByDpi(41, dpi, 96);
    // Indexed by Kind: 0 warning, 1 error, 2 information, 3 question. The types in ShowModal and
    // the captions in InitMessageBox2Rec follow the same order; a higher Kind shows no icon.
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                    QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    m_image->resize(iconSize, iconSize);
    m_image->setPixmap(m_rec.Kind <= 3 ? style()->standardIcon(kIcons[m_rec.Kind]).pixmap(iconSize, iconSize)
                                       : QPixmap());
    int w = fnScaleByDpi(500, dpi, 96);
    int n = 0;
    for (int i = 0; i < 10; ++i) {
        const TMessageBox2Line& line = m_rec.Lines[i];
        QLabel* l = m_labels[i];
        l->setText(line.Text);
        QString css = QStringLiteral("color: %1;").arg(BgrToColor(line.Color).name());
        if (!line.Link.isEmpty()) {
            l->setProperty(kLinkProperty, line.Link);
            l->setCursor(Qt::PointingHandCursor);
            // Colours are BGR, so 0xFF0000 is blue. A link's own line colour is ignored.
            css = QStringLiteral("color: %1; text-decoration: underline;").arg(BgrToColor(0xFF0000).name());
        }
        l->setStyleSheet(css);
        l->adjustSize();
        // Keeps the rightmost label edge, with 500 as the least. Unscaled, a text 600 wide
        // starting at x = 80 gives 680 and a client width of 710; a text of 300 leaves it at 530.
        w = qMax(w, l->x() + l->width());
        if (!line.Text.isEmpty())
            ++n;
    }
    const int clientWidth = fnScaleByDpi(30, dpi, 96) + w;
    // Label tops run 24, 48, 72 and so on. Four lines give the top of the sixth label, 24 + 5 * 24
    // = 144, and a dialog 144 + 38 = 182 high. Nine or ten lines take the full 265, as n + 1 would
    // run past the last label. n is a count, so lines are expected to be filled from the first
    // without gaps.
    int h = kClientPanelHeight;
    if (n <= 1)
        h = m_labels[2]->y();
    else if (n <= 8)
        h = m_labels[n + 1]->y(); // the label two below the last line
    for (QPushButton* b : m_buttons)
        b->hide();
    int used = 0;
    // The bit number in Buttons is the button's kind: a value of 3 sets bits 0 and 1 and shows はい
    // with result 6, then いいえ with result 7. Lower bits come first, and no more than three buttons
    // are shown.
    for (int kind = 0; kind < kMsgBox2ButtonKinds && used < 3; ++kind) {
        if (!(m_rec.Buttons & (1u << kind)))
            continue;
        QPushButton* b = m_buttons[used++];
        b->setText(MessageBox2ButtonCaption(kind));
        b->setProperty("modalResult", MessageBox2ButtonResult(kind));
        b->show();
    }
    // Must come before placePanels, which otherwise takes the agree panel's height off the client
    // panel.
    m_pnlAgree->hide();
    placePanels(clientWidth, kMessage2BottomHeight + h);
    const int s = fnScaleByDpi(10, dpi, 96);
    const int W = clientWidth;
    QPushButton* b1 = m_buttons[0];
    QPushButton* b2 = m_buttons[1];
    QPushButton* b3 = m_buttons[2];
    // With W = 530, s = 10 and buttons 75 wide, one button starts at 227, two at 180 and 275,
    // three at 142, 227 and 312.
    if (used == 1) {
        b1->move((W - b1->width()) / 2, b1->y());
    } else if (used == 2) {
        b1->move(W / 2 - (s + b1->width()), b1->y());
        b2->move(W / 2 + s, b2->y());
    } else if (used == 3) {
        b2->move((W - b2->width()) / 2, b2->y());
        b1->move(b2->x() - (s + b1->width()), b1->y());
        b3->move(b2->x() + b2->width() + s, b3->y());
    }
    m_agreeMode = m_rec.AgreeMode;
    m_agreeCaption = m_rec.AgreeCaption;
    m_agreeTicked = m_rec.AgreeTicked;
}

void TMessageBox2::Setup()
{
    Render(m_rec);
    m_pnlAgree->hide();
    // A blank caption switches the agree box off, whatever mode the record asks for.
    if (m_agreeCaption.trimmed().isEmpty())
        m_agreeMode = 0;
    if (m_agreeMode != 0) {
        m_pnlAgree->show();
        m_btnAgree->setText(m_agreeCaption);
        m_btnAgree->setChecked(m_agreeTicked);
        // toggled fires only on a change, so a box that starts and stays unticked would leave the
        // first button enabled.
        if (m_agreeMode == 1)
            m_buttons[0]->setEnabled(m_btnAgree->isChecked());
        placePanels(width(), height() + kAgreeHeight);
    }
    setResult(0);
    const QRect screenRect = screen()->availableGeometry();
    move(screenRect.center() - rect().center());
}

bool TMessageBox2::AgreeTicked() const
{
    return m_btnAgree->isChecked();
}

void TMessageBox2::reject()
{
    done(2);
}

// Title between two rules, then the record's lines in order, empty ones included.
QString TMessageBox2::clipboardText() const
{
    const QString rule = QStringLiteral("---------------------------");
    const QString nl = QStringLiteral("\r\n");
    QString text = rule + nl + windowTitle() + nl + rule + nl;
    for (const TMessageBox2Line& line : m_rec.Lines)
        text += line.Text + nl;
    return text;
}

// Ctrl with 3 counts only on the numeric keypad. Other keys go on to QDialog, where Esc leads to
// reject.
void TMessageBox2::keyPressEvent(QKeyEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier)
        && (event->key() == Qt::Key_C || (event->key() == Qt::Key_3 && (event->modifiers() & Qt::KeypadModifier)))) {
        QApplication::clipboard()->setText(clipboardText());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles the release of any mouse button on a label with a link. The purple then marks it as
// opened until the next Render turns it blue again.
bool TMessageBox2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        const QString link = label ? label->property(kLinkProperty).toString() : QString();
        if (!link.isEmpty()) {
            OpenLinkHook(link);
            label->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;")
                                     .arg(BgrToColor(0x800080).name()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int ShowMessageBox2(TMessageBox2Rec& rec)
{
    TMessageBox2 box;
    box.Render(rec);
    box.Setup();
    return box.ShowModal(rec);
}

int TMessageBox2::ShowModal(TMessageBox2Rec& rec)
{
    TMessage message;
    const TMessageBox2Rec& shown = m_rec; // the catalogue may have refilled it
    const TMsgDlgType types[] = {TMsgDlgType::mtWarning, TMsgDlgType::mtError, TMsgDlgType::mtInformation,
                                 TMsgDlgType::mtConfirmation};
    message.type = shown.Kind <= 3 ? types[shown.Kind] : TMsgDlgType::mtInformation;
    QStringList lines;
    for (const TMessageBox2Line& line : shown.Lines)
        if (!line.Text.isEmpty())
            lines << line.Text;
    message.text = lines.join(QLatin1Char('\r'));
    for (int kind = 0; kind < kMsgBox2ButtonKinds; ++kind)
        if (shown.Buttons & (1u << kind))
            message.results.push_back(MessageBox2ButtonResult(kind));
    message.dialog = this;
    const int result = RouteMessage(message);
    // Read after the route returns, so it holds the final tick. Without an agree box a new
    // dialog's check box was never ticked, and the caller gets false.
    rec.AgreeTicked = AgreeTicked();
    return result;
}
