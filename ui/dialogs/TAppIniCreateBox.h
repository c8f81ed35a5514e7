#pragma once
// The database-server settings dialog "データサーバーの設定": the server computer and the
// drive of its data for the SERVER section of the settings ini.
// Carries: TAppIniCreateBox (Created, EditSection, btnOK, btnCancel, btnCompShow).

#include <QDialog>

class QComboBox;
class QLineEdit;

class TAppIniCreateBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAppIniCreateBox(QWidget* parent = nullptr);

    bool Created = false;
    int EditSection = 1; // the connection mode whose section the dialog edits

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onCompShow();
    void onOk();

    QLineEdit* m_hostName = nullptr;
    QComboBox* m_drive = nullptr;
    QLineEdit* m_dataPath = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_passWord = nullptr;
};
