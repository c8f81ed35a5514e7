/*
 * Asks whether data is to be carried out to this computer or brought back, and leaves the answer
 * in FChoice. Setup turns FNoCarryOut and FChoice into the enabled and checked states of two radio
 * buttons, so both are set before it is called. OK reads the buttons back into FChoice and ends
 * with 1; Cancel ends with 2 and leaves FChoice as it was.
 */
#include "selection/TWhichDataSetBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TWhichDataSetBox::TWhichDataSetBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("WhichDataSetBox"));
    setWindowTitle(QStringLiteral("データの持ち出し／持ち帰り"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("データの処理方法:"), this));
    btnMochidashi = new QRadioButton(QStringLiteral("データを持ち出します"), this);
    btnMochidashi->setObjectName(QStringLiteral("btnMochidashi"));
    btnMochikaeri = new QRadioButton(QStringLiteral("データを持ち帰りました"), this);
    btnMochikaeri->setObjectName(QStringLiteral("btnMochikaeri"));
    layout->addWidget(btnMochidashi);
    layout->addWidget(btnMochikaeri);
    HintArea = new QLabel(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setWordWrap(true);
    HintArea->setMinimumHeight(48);
    StatusLabel = HintArea;
    layout->addWidget(HintArea);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TWhichDataSetBox::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    resize(420, 220);
    btnMochidashi->setChecked(true);
    Ready = true;
}

void TWhichDataSetBox::Setup(uint8_t mode)
{
    FMode = mode;
    btnMochidashi->setToolTip(QStringLiteral("データの処理方法を選択します。|データを持ち出すため、「データ選択（サーバ）」画面で選択した場所にあるデータをコンピュータ内のデータエリアへコピーします。"));
    btnMochikaeri->setToolTip(QStringLiteral("データの処理方法を選択します。|データを持ち帰ったため、「データ選択（サーバ）」画面で選択した場所へコンピュータ内のデータエリアよりコピーします。"));
    btnOK->setToolTip(QStringLiteral("内容を保存して画面を閉じます。|内容を保存して画面を閉じます。"));
    btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
    btnMochidashi->setEnabled(FNoCarryOut != 1);
    btnMochikaeri->setEnabled(true);
    // Carry out is preselected only when both values are 0. With FNoCarryOut 1 and FChoice 0,
    // bring back is checked instead, so a disabled button is not left as the choice. The buttons
    // share a parent, so checking one unchecks the other.
    if (FNoCarryOut == 0 && FChoice == 0)
        btnMochidashi->setChecked(true);
    else
        btnMochikaeri->setChecked(true);
    FirstLayoutPending = false;
}

void TWhichDataSetBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    // Focus goes to the first enabled button, whichever is checked; setting it does not alter the
    // choice.
    if (btnMochidashi->isEnabled())
        btnMochidashi->setFocus();
    else if (btnMochikaeri->isEnabled())
        btnMochikaeri->setFocus();
    unsetCursor();
}

void TWhichDataSetBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // These keys are accepted here and never reach TBSDI. F9 to F11 and all other keys pass on to
    // it.
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F8) || key == Qt::Key_F12) {
        event->accept();
        return;
    }
    TBSDI::keyPressEvent(event);
}

void TWhichDataSetBox::btnOKClick()
{
    FChoice = 0;
    // A button counts only when enabled and checked. If neither qualifies, FChoice stays 0.
    if (btnMochidashi->isEnabled() && btnMochidashi->isChecked())
        FChoice = 0;
    else if (btnMochikaeri->isEnabled() && btnMochikaeri->isChecked())
        FChoice = 1;
    done(1);
}
