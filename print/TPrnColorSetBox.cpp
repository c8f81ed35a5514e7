/*
 * Lets the operator change the four form colours, kept as BGR numbers in m_colors and shown as
 * swatches. The constructor starts with the environment colours; the caller then sets Mode and its
 * own colours and calls Refresh before showing the box. Refresh also loads the operator's custom
 * colours into the colour dialog, and done stores them again on closing. What OK does depends on
 * Mode: 0 saves the colours as the environment's, otherwise the caller reads them back.
 */
#include "print/TPrnColorSetBox.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "print/DialogButton.h"
#include "print/ModalRoute.h"
#include "platform/grid/BgrColor.h"

namespace {

const QString kPaletteRow = QStringLiteral("Pallet_CustomColor");
constexpr int kCustomColors = 16;

// Turns a slot number into its key letter: 0 gives A and 15, the last of the 16 custom colours,
// gives P.
QString letter(int i)
{
    return QString(QChar(u'A' + i));
}

} // namespace

TPrnColorSetBox::TPrnColorSetBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("PrnColorSetBox"));
    setWindowTitle(QStringLiteral("帳票色の選択"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CheckOtherWindows = false;
    SizeSaving = false;

    auto* grid = new QGridLayout;
    // Row i shows and changes m_colors[i], so the labels must stand in the order of the swatch
    // constants.
    const QString labels[4] = {QStringLiteral("枠線:"), QStringLiteral("縦横線:"), QStringLiteral("見出し行:"),
                               QStringLiteral("合計行:")};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i, 0);
        m_swatches[i] = new QFrame(this);
        m_swatches[i]->setObjectName(QStringLiteral("shpColor%1").arg(i));
        m_swatches[i]->setFrameShape(QFrame::Box);
        m_swatches[i]->setFixedSize(80, 22);
        m_swatches[i]->setAutoFillBackground(true);
        grid->addWidget(m_swatches[i], i, 1);
        auto* change = MakeDialogButton(QStringLiteral("btnChange%1").arg(i), QStringLiteral("変更"), this);
        // i is captured by value, so every button keeps its own row; a reference would point at a
        // loop variable that is gone by the time of the click.
        connect(change, &TxPlButton::clicked, this, [this, i] { changeClick(i); });
        grid->addWidget(change, i, 2);
    }
    lblReset = new QLabel(QStringLiteral("環境設定の色に戻す"), this);
    lblReset->setObjectName(QStringLiteral("lblReset"));
    lblReset->setCursor(Qt::PointingHandCursor);
    // The signal needs an anchor in the label's text. The text set above has none; Refresh puts it
    // in, so the reset works only after that call.
    connect(lblReset, &QLabel::linkActivated, this, [this] { ResetToEnvironment(); });

    btnOK = MakeDialogButton(QStringLiteral("btnOK"), QStringLiteral("OK"), this);
    btnCancel = MakeDialogButton(QStringLiteral("btnCancel"), QStringLiteral("キャンセル"), this);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    connect(btnOK, &TxPlButton::clicked, this, &TPrnColorSetBox::btnOKClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    // As small as its contents: the base form's default size would spread the four rows
    // over a window three times their width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addWidget(lblReset);
    layout->addLayout(buttons);

    // Held as a replaceable function so the picker can be exchanged. It must return false on
    // cancel and leave the colour alone, as this one does.
    PickColor = [this](QColor& color) {
        QColorDialog dialog(color, this);
        // wait: the operator's own dialog; no work waits
        if (dialog.exec() != QDialog::Accepted)
            return false;
        color = dialog.selectedColor();
        return true;
    };
    const TSystemDef& sd = SystemDef();
    SetColor(kFrameLine, sd.PLineColor1);
    SetColor(kRules, sd.PLineColor2);
    SetColor(kHeading, sd.NetColor1);
    SetColor(kTotal, sd.NetColor2);
    Ready = true;
}

void TPrnColorSetBox::SetColor(int swatch, int32_t color)
{
    // swatch is used directly as an index and must be 0 to 3. The number and the painted swatch
    // are changed together here so that they cannot drift apart.
    m_colors[swatch] = color;
    QPalette pal = m_swatches[swatch]->palette();
    pal.setColor(QPalette::Window, BgrToColor(quint32(color)));
    m_swatches[swatch]->setPalette(pal);
}

void TPrnColorSetBox::Refresh()
{
    for (int i = 0; i < 4; ++i)
        SetColor(i, m_colors[i]);
    lblReset->setText(QStringLiteral("<a href=\"reset\" style=\"color:blue; text-decoration:underline\">環境設定の色に戻す</a>"));
    lblReset->setVisible(Mode == 1);
    dm().GetStyleColor(SystemDef().OPNO, kPaletteRow, CustomColors);
    // An operator with no stored palette gets 16 white entries, "ColorA=FFFFFF" to
    // "ColorP=FFFFFF".
    if (CustomColors.isEmpty()) {
        for (int i = 0; i < kCustomColors; ++i)
            CustomColors += QStringLiteral("Color%1=FFFFFF\r").arg(letter(i));
    }
    applyCustomColors();
}

// The custom colours as the colour dialog holds them ($BBGGRR in hexadecimal).
void TPrnColorSetBox::applyCustomColors()
{
    const QStringList lines = CustomColors.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    for (int i = 0; i < kCustomColors; ++i) {
        const QString prefix = QStringLiteral("Color%1=").arg(letter(i));
        for (const QString& line : lines) {
            bool ok = false;
            const int bgr = line.mid(prefix.size()).toInt(&ok, 16);
            // All the prefixes have the same length, so the number parsed above would fit any
            // slot; this test ties the line to its own. "ColorB=0000FF" sets slot 1 to red. A line
            // that is not hexadecimal leaves its slot as it was.
            if (line.startsWith(prefix) && ok)
                QColorDialog::setCustomColor(i, BgrToColor(quint32(bgr)));
        }
    }
}

void TPrnColorSetBox::keepCustomColors()
{
    QString text;
    // Writes the form that applyCustomColors reads, padded to six upper-case digits: 255 becomes
    // "0000FF". The colour dialog's custom colours are static, so they can be read here after the
    // picker itself is gone.
    for (int i = 0; i < kCustomColors; ++i)
        text += QStringLiteral("Color%1=%2\r")
                    .arg(letter(i), QString::number(int32_t(ColorToBgr(QColorDialog::customColor(i))), 16)
                                        .rightJustified(6, QLatin1Char('0'))
                                        .toUpper());
    CustomColors = text;
    dm().PutStyleColor(SystemDef().OPNO, kPaletteRow, CustomColors);
}

void TPrnColorSetBox::changeClick(int swatch)
{
    QColor color = BgrToColor(quint32(m_colors[swatch]));
    if (PickColor && PickColor(color))
        SetColor(swatch, int32_t(ColorToBgr(color)));
}

void TPrnColorSetBox::ResetToEnvironment()
{
    if (AskMessageBox(QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？"), TMsgDlgType::mtConfirmation,
                      TMsgButtons::YesNo) != TMsgResult::Yes)
        return;
    lblReset->setText(QStringLiteral("<a href=\"reset\" style=\"color:purple; text-decoration:underline\">環境設定の色に戻す</a>"));
    const TSystemDef& sd = SystemDef();
    // Changes only the swatches and m_colors; nothing is stored until OK, and Cancel still drops
    // the reset.
    SetColor(kFrameLine, sd.PLineColor1);
    SetColor(kRules, sd.PLineColor2);
    SetColor(kHeading, sd.NetColor1);
    SetColor(kTotal, sd.NetColor2);
}

void TPrnColorSetBox::btnOKClick()
{
    // With Mode 1 the environment is left alone and the caller takes the colours through Color
    // after mrOk.
    if (Mode == 0) {
        TSystemDef& sd = SystemDef();
        sd.PLineColor1 = m_colors[kFrameLine];
        sd.PLineColor2 = m_colors[kRules];
        sd.NetColor1 = m_colors[kHeading];
        sd.NetColor2 = m_colors[kTotal];
        dm().fnPutSysDef();
    }
    done(mrOk);
}

int TPrnColorSetBox::ShowModal()
{
    return RouteModal(this, windowTitle(), {mrOk, mrCancel});
}

void TPrnColorSetBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    ConfirmReady();
}

void TPrnColorSetBox::done(int result)
{
    // Runs for Cancel as well, so custom colours defined in the picker are kept even when the form
    // colours are not. The flag stops a repeated done from storing them twice.
    if (!m_closed) {
        m_closed = true;
        keepCustomColors();
    }
    TBSDI::done(result);
}
