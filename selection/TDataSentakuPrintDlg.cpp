/*
 * Adds a portrait or landscape choice to the common print dialog and remembers it between uses.
 * The choice is kept as one "P010=" line among the saved values stored under the dialog's object
 * name. InitControls reads that line into PaperOrientation and the buttons; btnOKClick writes it
 * back after the base class has done its own work, and also hands the full text to PrintJyoken.
 */
#include "selection/TDataSentakuPrintDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

#include "core/TGamenKeyValue.h"
#include "ui/controls/TxPlButton.h"
#include "ui/controls/TxRadioButton.h"

namespace {

constexpr int kHeight = 250;
// Reading and writing must use the same key; btnOKClick spells it out once more in the line it
// appends, so a change has to be made there too.
const QString kOrientationKey = QStringLiteral("P010");

QStringList linesOf(const QString& text)
{
    // "\r\n" stands first in the pattern so that it counts as one break. Empty parts are dropped,
    // so the final line break of the saved text gives no blank entry.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

} // namespace

TDataSentakuPrintDlg::TDataSentakuPrintDlg(QWidget* parent) : TPrintDlgBox(parent)
{
    // This name is also the key for the saved values; changing it would lose the stored
    // orientation.
    setObjectName(QStringLiteral("DataSentakuPrintDlg"));
    auto* row = new QWidget(pnlOptions);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(QStringLiteral("用紙向き:"), row);
    Label2->setObjectName(QStringLiteral("Label2"));
    GroupBox1 = new QGroupBox(row);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* buttons = new QHBoxLayout(GroupBox1);
    btnYousiTate = new TxRadioButton(QStringLiteral("縦"), GroupBox1);
    btnYousiTate->setObjectName(QStringLiteral("btnYousiTate"));
    btnYousiTate->setChecked(true);
    btnYousiYoko = new TxRadioButton(QStringLiteral("横"), GroupBox1);
    btnYousiYoko->setObjectName(QStringLiteral("btnYousiYoko"));
    buttons->addWidget(btnYousiTate);
    buttons->addWidget(btnYousiYoko);
    rowLayout->addWidget(Label2);
    rowLayout->addWidget(GroupBox1);
    rowLayout->addStretch();
    pnlOptions->layout()->addWidget(row);
}

void TDataSentakuPrintDlg::Setup(uint8_t mode)
{
    // The switches are set before the base Setup so that they already hold when it runs.
    ShowColor = false;
    ShowStartPage = false;
    ShowBothSides = false;
    TPrintDlgBox::Setup(mode);
}

void TDataSentakuPrintDlg::InitControls()
{
    // Read before the base call, so that the decision below rests on the state at entry.
    const bool firstLayout = FirstLayoutPending;
    TPrintDlgBox::InitControls();
    if (firstLayout)
        setFixedSize(width(), kHeight);
    PaperOrientation = 0;
    btnYousiTate->setChecked(true);
    TGamenKeyValue values;
    const QString prefix = kOrientationKey + QLatin1Char('=');
    for (const QString& line : linesOf(values.GetValue(objectName())))
        if (line.startsWith(prefix))
            PaperOrientation = line.mid(prefix.size()).toInt();
    if (PaperOrientation == 1)
        btnYousiYoko->setChecked(true);
}

void TDataSentakuPrintDlg::LoadCaptions()
{
    TPrintDlgBox::LoadCaptions();
    const QString orientation = QStringLiteral(
        "印刷帳票の用紙の向きを選択します。|印刷帳票の用紙の向きを選択します。\r\n[横]を選択したときに限り、帳票上にコード情報を出力します。");
    btnYousiTate->setToolTip(orientation);
    btnYousiYoko->setToolTip(orientation);
    const QString preview = QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。");
    btnPreview->setToolTip(preview);
    btnOK->setToolTip(preview);
    btnCancel->setToolTip(preview);
}

void TDataSentakuPrintDlg::btnOKClick(int32_t choice)
{
    // Taken from the buttons before the base handler runs, so PaperOrientation is already current
    // during that call.
    PaperOrientation = btnYousiYoko->isChecked() ? 1 : 0;
    TPrintDlgBox::btnOKClick(choice);
    // The orientation joins the dialog's saved screen values, which the record then carries.
    TGamenKeyValue values;
    QStringList lines = linesOf(values.GetValue(objectName()));
    const QString prefix = kOrientationKey + QLatin1Char('=');
    // Any old orientation line is removed before the new one is appended, so the key stays single.
    // A saved "P010=0" with landscape chosen becomes "P010=1" at the end of the text.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }),
                lines.end());
    lines << QStringLiteral("P010=%1").arg(PaperOrientation);
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    values.HozonValue(objectName(), text);
    // PrintJyoken may be null; the values are saved either way.
    if (PrintJyoken)
        PrintJyoken->Text = text;
}
