#pragma once
// The small "working" window of long operations: caption, an animation, one
// information line and optionally a Cancel button. While it is shown over a
// parent window that window is disabled; Close (and destruction) enable it again. With the
// Cancel button shown, Esc is the button's: both say CancelRequested, and the window stays
// until its work closes it.
// With OnShow set, Show runs the window modally around OnShow and raises
// OnShow's exception again after the window has closed.
// The window is modal from the moment it shows (WaitModality), over a dialog run modally as
// well, so its Cancel takes a press wherever it is shown. A box shown through the message
// route meanwhile is never under it: the window steps aside for the box and comes back after.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/MessageHook.h"

class QDialog;
class QLabel;
class QPushButton;
class QWidget;
class TxBusyIndicator;
class WaitModality;

class TxAnimeProgressDialog : public QObject
{
    Q_OBJECT
public:
    enum TxLabelPosition { xlpRight, xlpBottom };
    enum TCommonAVI { aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
                      aviRecycleFile, aviEmptyRecycle, aviDeleteFile };

    explicit TxAnimeProgressDialog(QObject* parent = nullptr);
    ~TxAnimeProgressDialog() override; // enables ParentHandle, frees the window

    QDialog* Handle() const; // the progress window while it exists
    QWidget* ParentHandle() const { return m_parent; }
    void SetParentHandle(QWidget* w) { m_parent = w; }
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& text);
    const QString& InfoLabel() const { return m_infoLabel; }
    void SetInfoLabel(const QString& text); // repaints and waits 1 ms while shown
    TxLabelPosition LabelPosition() const { return m_labelPosition; }
    void SetLabelPosition(TxLabelPosition pos);
    TCommonAVI CommonAVI() const { return m_commonAvi; }
    void SetCommonAVI(TCommonAVI avi) { m_commonAvi = avi; }
    const QString& AviFile() const { return m_aviFile; }
    void SetAviFile(const QString& file); // while shown, a missing file is dropped
    bool AnimeActive() const;
    void SetAnimeActive(bool on);
    bool CancelBtnShow() const { return m_cancelBtnShow; }
    void SetCancelBtnShow(bool on) { m_cancelBtnShow = on; }
    bool Cancelled() const { return m_cancelled; }

    std::function<void()> OnShow;
    std::function<void()> OnClose;

signals:
    void CancelRequested();

public:
    void Show(QWidget* ownerForm);
    void Close();
    void Refresh(bool active);

    // Geometry of the parts, for tests.
    QWidget* Animation() const;
    QLabel* Label() const { return m_label; }
    QPushButton* CancelButton() const { return m_cancelButton; }

private:
    void layout();
    void placeOverParent();
    void destroyForm();
    void disableParent();
    void enableParent(); // and the focus back where it was when the window disabled it
    void stepAside();
    void stepBack();

    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_focus;
    QString m_caption;
    QString m_infoLabel;
    TxLabelPosition m_labelPosition = xlpRight;
    TCommonAVI m_commonAvi = aviNone;
    QString m_aviFile;
    bool m_cancelBtnShow = true;
    bool m_cancelled = false;
    bool m_shown = false;
    std::unique_ptr<QDialog> m_form;
    std::unique_ptr<WaitModality> m_modality;
    std::optional<BoxStepAside> m_boxes;
    int m_asideDepth = 0;
    bool m_hiddenForBox = false;
    TxBusyIndicator* m_animation = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
