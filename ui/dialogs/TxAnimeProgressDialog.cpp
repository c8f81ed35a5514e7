#include "ui/dialogs/TxAnimeProgressDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>

#include "ui/dialogs/TxBusyIndicator.h"
#include "ui/dialogs/WaitModality.h"

namespace {
constexpr int kProgressClientWidth = 380;
constexpr int kProgressClientHeight = 100;

// Waits without processing events, as the information line's redraw needs.
void waitMs(int ms)
{
    QThread::msleep(ulong(ms));
}

// Esc presses the Cancel button where the window has one, instead of closing the window
// under its running work.
class ProgressForm : public QDialog
{
public:
    QPushButton* cancel = nullptr;

protected:
    void reject() override
    {
        if (cancel)
            cancel->click();
        else
            QDialog::reject();
    }
};
} // namespace

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject* parent) : QObject(parent) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog()
{
    enableParent();
    destroyForm();
}

QDialog* TxAnimeProgressDialog::Handle() const
{
    return m_form.get();
}

QWidget* TxAnimeProgressDialog::Animation() const
{
    return m_animation;
}

void TxAnimeProgressDialog::SetCaption(const QString& text)
{
    m_caption = text;
    if (m_form)
        m_form->setWindowTitle(text);
}

void TxAnimeProgressDialog::SetInfoLabel(const QString& text)
{
    m_infoLabel = text;
    if (m_form) {
        m_label->setText(text);
        m_form->repaint();
        waitMs(1);
    }
}

void TxAnimeProgressDialog::SetLabelPosition(TxLabelPosition pos)
{
    m_labelPosition = pos;
    if (m_form)
        layout();
}

void TxAnimeProgressDialog::SetAviFile(const QString& file)
{
    m_aviFile = file;
    if (m_form && !m_aviFile.isEmpty() && !QFileInfo::exists(m_aviFile))
        m_aviFile.clear();
}

bool TxAnimeProgressDialog::AnimeActive() const
{
    return m_animation && m_animation->Active();
}

void TxAnimeProgressDialog::SetAnimeActive(bool on)
{
    if (m_animation)
        m_animation->SetActive(on);
}

void TxAnimeProgressDialog::Refresh(bool active)
{
    if (!m_form)
        return;
    // The drawn indicator is the built-in animation: it turns whether or not an
    // animation file was found, so every long step shows that work goes on.
    m_animation->SetActive(active);
    m_form->repaint();
}

void TxAnimeProgressDialog::layout()
{
    m_animation->setGeometry(20, 16, 32, 32);
    const int textHeight = m_label->fontMetrics().height(); // of "Wq"
    if (m_labelPosition == xlpRight)
        m_label->setGeometry(60, 24, 300, textHeight);
    else
        m_label->setGeometry(20, 52, 300, textHeight);
    if (!m_cancelButton) { // no button: centred in the height
        const int h = kProgressClientHeight / 2;
        m_animation->move(m_animation->x(), h - 20);
        m_label->move(m_label->x(), m_labelPosition == xlpRight ? h - 8 : h + 20);
    }
    m_form->repaint();
}

void TxAnimeProgressDialog::Show(QWidget* ownerForm)
{
    m_owner = ownerForm;
    if (ownerForm)
        m_parent = ownerForm->window();
    if (!m_form)
        m_form = std::make_unique<ProgressForm>();
    QDialog* form = m_form.get();
    form->setObjectName(QStringLiteral("TxProgressForm"));
    if (ownerForm)
        form->setFont(ownerForm->font());
    form->setWindowTitle(m_caption);
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    form->setFixedSize(kProgressClientWidth, kProgressClientHeight);
    connect(form, &QDialog::finished, this, [this] {
        if (OnClose)
            OnClose();
    });
    m_animation = new TxBusyIndicator(form);
    m_animation->setObjectName(QStringLiteral("Animate1"));
    SetAviFile(m_aviFile);
    m_label = new QLabel(m_infoLabel, form);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_cancelled = false;
    m_cancelButton = nullptr;
    if (m_cancelBtnShow) {
        m_cancelButton = new QPushButton(QStringLiteral("キャンセル"), form);
        m_cancelButton->setObjectName(QStringLiteral("btnCancel"));
        m_cancelButton->setGeometry(152, 67, 76, 23);
        m_cancelButton->setAutoDefault(false);
        connect(m_cancelButton, &QPushButton::clicked, this, [this] {
            m_cancelled = true;
            emit CancelRequested();
        });
    }
    static_cast<ProgressForm*>(form)->cancel = m_cancelButton;
    layout();
    m_shown = true;
    Refresh(true);
    if (OnShow) {
        std::exception_ptr kept;
        QTimer::singleShot(0, form, [this, form, &kept] {
            try {
                OnShow();
            } catch (...) {
                kept = std::current_exception();
            }
            form->done(QDialog::Accepted);
        });
        form->move(form->screen()->availableGeometry().center() - form->rect().center());
        m_modality = std::make_unique<WaitModality>(form);
        form->exec();
        destroyForm();
        if (kept)
            std::rethrow_exception(kept);
        return;
    }
    // Modal itself: over a dialog run modally (a module under exec) a window that is not would
    // be blocked, its Cancel taking no press.
    form->setWindowModality(Qt::ApplicationModal);
    if (m_parent) {
        placeOverParent();
        disableParent();
    } else {
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        form->move(form->screen()->availableGeometry().center() - form->rect().center());
    }
    m_modality = std::make_unique<WaitModality>(form);
    form->show();
    m_boxes.emplace([this] { stepAside(); }, [this] { stepBack(); });
    QCoreApplication::processEvents();
    waitMs(50);
}

void TxAnimeProgressDialog::placeOverParent()
{
    QDialog* form = m_form.get();
    const QRect r = m_parent->frameGeometry();
    if (r.width() <= 1 && r.height() <= 1) { // an empty rectangle: centred and on top
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        form->move(form->screen()->availableGeometry().center() - form->rect().center());
        return;
    }
    form->move(r.left() + (r.width() - form->width()) / 2, r.top() + (r.height() - form->height()) / 2);
}

void TxAnimeProgressDialog::destroyForm()
{
    m_boxes.reset();
    m_asideDepth = 0;
    m_hiddenForBox = false;
    m_modality.reset();
    m_animation = nullptr;
    m_label = nullptr;
    m_cancelButton = nullptr;
    m_form.reset();
}

void TxAnimeProgressDialog::disableParent()
{
    if (!m_parent)
        return;
    // Disabling a window takes the focus from its control; it is given back on enabling,
    // so that what follows the focus (a list's key captions) follows the same control.
    m_focus = m_parent->focusWidget();
    m_parent->setEnabled(false);
}

void TxAnimeProgressDialog::stepAside()
{
    // A box inside a box finds the window aside already.
    if (m_asideDepth++ > 0 || !m_form || !m_form->isVisible())
        return;
    m_hiddenForBox = true;
    m_form->hide();
    enableParent(); // a box owned by the window under it is not greyed with it
}

void TxAnimeProgressDialog::stepBack()
{
    if (m_asideDepth == 0 || --m_asideDepth > 0 || !std::exchange(m_hiddenForBox, false) || !m_form)
        return;
    disableParent();
    m_form->show();
}

void TxAnimeProgressDialog::enableParent()
{
    if (!m_parent)
        return;
    m_parent->setEnabled(true);
    if (m_focus && m_focus->window() == m_parent && m_focus->isEnabled())
        m_focus->setFocus();
    m_focus = nullptr;
}

void TxAnimeProgressDialog::Close()
{
    enableParent();
    m_shown = false;
    if (m_form && m_form->isVisible())
        m_form->done(QDialog::Accepted);
    destroyForm();
}
