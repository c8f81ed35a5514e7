/*
 * Extends the base folder and file dialog with two radio buttons and reports the one taken in
 * Choice. The base class still builds, fills and checks the place controls; this class enables
 * them only while the first button is checked. OK goes through okClick, which either hands over to
 * the base btnOKClick or closes the dialog at once.
 */
#include "selection/TFileOperationBoxEx1.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/controls/TxPlButton.h"

TFileOperationBoxEx1::TFileOperationBoxEx1(QWidget* parent)
    : TFileOperationBox(parent)
{
    setObjectName(QStringLiteral("FileOperationBoxEx1"));
    btnSelect1 = new QRadioButton(QStringLiteral("ファイルの場所を選択する"), this);
    btnSelect1->setObjectName(QStringLiteral("btnSelect1"));
    btnSelect2 = new QRadioButton(QStringLiteral("既定の場所から実行する"), this);
    btnSelect2->setObjectName(QStringLiteral("btnSelect2"));
    btnSelect1->setChecked(true);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(1, btnSelect1);
    // The row is looked up after the first insert, which has moved it down by one: a row that was
    // at index 3 is now at 4, so the second button goes to 5.
    layout->insertWidget(layout->indexOf(m_fileRow) + 1, btnSelect2);
    // The base OK runs only for the chosen place: its handler is replaced by this one.
    disconnect(btnOK, &TxPlButton::clicked, nullptr, nullptr);
    connect(btnOK, &TxPlButton::clicked, this, &TFileOperationBoxEx1::okClick);
    // One connection is enough: the buttons share a parent and exclude each other, so picking
    // either one toggles btnSelect1.
    connect(btnSelect1, &QRadioButton::toggled, this, &TFileOperationBoxEx1::updateEnabled);
    resize(520, 360);
}

void TFileOperationBoxEx1::Setup(int flag)
{
    TFileOperationBox::Setup(flag);
    updateEnabled();
}

void TFileOperationBoxEx1::LoadCaptions()
{
    TFileOperationBox::LoadCaptions();
    btnSelect1->setToolTip(QStringLiteral("選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。|選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。"));
    btnSelect2->setToolTip(QStringLiteral("ｼｽﾃﾑが随所で行う自動ﾊﾞｯｸｱｯﾌﾟﾃﾞｰﾀを復元し、ﾃﾞｰﾀを元に戻す場合に選択します。|「仕訳の全削除」、「仕訳のｲﾝﾎﾟｰﾄ」は処理実行時に実行前ﾃﾞｰﾀをﾊﾞｯｸｱｯﾌﾟするように設定されています。\r\n［OK］を押すと現在のﾃﾞｰﾀをこれらの処理を実行する前の状態に戻す事ができます。\r\n尚、ﾊﾞｯｸｱｯﾌﾟを取らずにこれらの処理を実行することも出来ますので、確実に実行前の状態に戻せるとは限りません。"));
}

void TFileOperationBoxEx1::InitControls()
{
    TFileOperationBox::InitControls();
    // In the folder modes the file-name row is hidden and the second choice takes its place.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->removeWidget(btnSelect2);
    // The button is taken out first so that it cannot shift the index. With the row at 4, a folder
    // mode inserts at 4 and the other modes at 5.
    layout->insertWidget(layout->indexOf(m_fileRow) + (isFolderMode() ? 0 : 1), btnSelect2);
}

void TFileOperationBoxEx1::SetSelect1Caption(const QString& caption)
{
    btnSelect1->setText(caption);
}

void TFileOperationBoxEx1::SetSelect2Caption(const QString& caption)
{
    btnSelect2->setText(caption);
}

// Every value other than 2 selects the first button. The explicit update covers a button that was
// already checked, for which toggled is not emitted.
void TFileOperationBoxEx1::SelectChoice(int choice)
{
    (choice == 2 ? btnSelect2 : btnSelect1)->setChecked(true);
    updateEnabled();
}

void TFileOperationBoxEx1::updateEnabled()
{
    const bool chosenPlace = btnSelect1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblFileSelect), static_cast<QWidget*>(cmbFileSelect),
                       static_cast<QWidget*>(btnSansyo), static_cast<QWidget*>(btnHistDelete),
                       static_cast<QWidget*>(lblFileName), static_cast<QWidget*>(txtFileName)})
        w->setEnabled(chosenPlace);
}

void TFileOperationBoxEx1::okClick()
{
    if (btnSelect2->isChecked()) {
        Choice = 2;
        // Closes with the OK result without calling btnOKClick, so the caller must look at Choice
        // before using ResultPath.
        done(1);
        return;
    }
    Choice = 1;
    btnOKClick();
}
