#pragma once
// The small dialog in which the operator names a file or a folder: a list of remembered
// folders (the history, kept in an ini file, newest first, at most eight), a browse
// button, an optional file name, a message line, OK and Cancel.
// Documented routines: Setup, InitControls, LoadCaptions, the browse, OK and history-delete
// buttons.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "ui/dialogs/TBSDI.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TxPlButton;

class TFileOperationBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TFileOperationBox(QWidget* parent = nullptr);
    ~TFileOperationBox() override;

    // ---- set by the caller before Setup ----
    int32_t Mode = 0;        // 0 open a file, 1 save a file, 2 and 3 choose a folder
    uint8_t UseHistory = 0;
    QString HistFolder;      // default: the environment's ini folder
    QString HistFile;
    QString HistSection;
    QString Title;
    QString Message;
    QColor MessageColor;     // default: the form font's colour
    QString PlaceLabel;
    QString DefaultFolder;
    QString DefaultFile;
    QString PlaceHint;
    QString FileHint;
    QString DefaultExt;
    QString FilterName;

    // ---- result (valid after the modal result 1) ----
    QString ResultPath;

    static constexpr int kHistoryMax = 8;

    virtual void Setup(int flag);
    // Runs the dialog modally through the message route: 1 OK, 2 cancel.
    int ShowModal();
    // The remembered folders as loaded or last saved, newest first.
    const QStringList& History() const { return m_history; }

protected:
    virtual void InitControls();
    virtual void LoadCaptions();
    void showEvent(QShowEvent* event) override;

    bool isFolderMode() const { return Mode == 2 || Mode == 3; }
    void btnOKClick();
    void btnSansyoClick();
    void btnHistDeleteClick();
    // Selects the folder in the list, inserted as the first item when missing.
    void selectFolder(const QString& folder);

    QLabel* lblMain;
    QLabel* lblFileSelect;
    QComboBox* cmbFileSelect;
    QPushButton* btnSansyo;
    QPushButton* btnHistDelete;
    QLabel* lblFileName;
    QLineEdit* txtFileName;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
    QWidget* m_fileRow; // the file-name label and edit
    int m_flag = 0;

private:
    void saveHistory(const QString& chosen);
    // The folder passes when this user may write there; otherwise the operator may take
    // the documents folder instead (folder replaced) or keep the dialog open (false).
    static bool checkWritableFolder(QString& folder);

    QString m_histPath;
    QStringList m_history;
};
