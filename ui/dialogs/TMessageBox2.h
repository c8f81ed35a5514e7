#pragma once
// The suite's second message dialog: an icon by kind, up to ten message lines
// with their own colours and links, up to three standard buttons and an
// optional agree box, always on top and centred on the screen. Ctrl+C copies
// the message. Filled from a TMessageBox2Rec (free text or a catalogue number).

#include <QDialog>

#include <functional>

#include "ui/dialogs/TMessageBox2Rec.h"

class QLabel;
class QPushButton;
class QWidget;
class TxCheckBox;

class TMessageBox2 : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageBox2(QWidget* parent = nullptr);

    // Shows the record: its lines, icon and buttons; a catalogue number refills it.
    void Render(const TMessageBox2Rec& rec);
    // Renders the dialog's own record again and sets up the agree box; call before showing.
    void Setup();
    bool AgreeTicked() const;
    const TMessageBox2Rec& Record() const { return m_rec; }

    // Shows the dialog modally through the message route (so a test's recorder answers in
    // its place) and writes the agree box's final state into rec; the modal result.
    int ShowModal(TMessageBox2Rec& rec);

    void reject() override; // Esc and the close box end with 2

    // How a line's link is opened; tests replace it.
    static std::function<void(const QString& link)> OpenLinkHook;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePanels(int clientWidth, int clientHeight);
    QString clipboardText() const;

    TMessageBox2Rec m_rec;
    QWidget* m_pnlClient;
    QLabel* m_image;
    QLabel* m_labels[10];
    QWidget* m_pnlAgree;
    TxCheckBox* m_btnAgree;
    QWidget* m_pnlBottom;
    QPushButton* m_buttons[3];
    int32_t m_agreeMode = 0;
    QString m_agreeCaption;
    bool m_agreeTicked = false;
};

// Shows the record modally and returns the pressed button's modal result (2 for
// Esc or the close box); the agree box's final state goes back into the record.
int ShowMessageBox2(TMessageBox2Rec& rec);
