#pragma once
// Choosing a folder of the file system.
// Carries: fnSelectFolder.

#include <QString>

class QWidget;

// The folder dialog (title "フォルダを選択して下さい" when empty) at the initial folder.
// Nothing chosen: false. A path longer than 255 characters is refused with its message.
bool fnSelectFolder(const QString& title, const QString& initialFolder, QString& folder, QWidget* parent = nullptr);
