#include "ui/dialogs/SelectFolder.h"

#include <QFileDialog>

#include "core/MessageHook.h"

bool fnSelectFolder(const QString& title, const QString& initialFolder, QString& folder, QWidget* parent)
{
    QFileDialog dialog(parent, title.isEmpty() ? QStringLiteral("フォルダを選択して下さい") : title, initialFolder);
    dialog.setObjectName(QStringLiteral("dlgSelectFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // wait: the operator's own choice; no work waits
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.size() > 255) {
        ShowMessageBox(QStringLiteral("選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r"),
                       TMsgDlgType::mtError);
        return false;
    }
    // The question about the system drive's root applies only under user-account control,
    // which this host does not have.
    folder = chosen;
    return true;
}
