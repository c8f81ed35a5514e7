/*
 * Keeps a progress dialog on screen for the object's lifetime and its address in the caller's
 * slot, with an optional cancel run.
 */
#include "selection/ProgressWindow.h"

#include <QPushButton>
#include <QWidget>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"

ProgressWindow::ProgressWindow(TxAnimeProgressDialog*& slot, QWidget* owner, const QString& caption, const QString& line,
                               bool cancellable)
    : m_slot(slot)
{
    dialog.SetCaption(caption);
    dialog.SetInfoLabel(line);
    dialog.SetAviFile(JoinPath(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    dialog.SetCancelBtnShow(cancellable);
    if (cancellable) {
        run.emplace();
        // An empty answer means the request was taken; other text replaces the info line and
        // leaves the button usable.
        QObject::connect(&dialog, &TxAnimeProgressDialog::CancelRequested, &dialog, [this] {
            const QString held = ServerWait::Cancel();
            if (!held.isEmpty())
                dialog.SetInfoLabel(held);
            else if (dialog.CancelButton())
                dialog.CancelButton()->setEnabled(false); // taken once; the run is ending
        });
    }
    dialog.Show(owner);
    m_slot = &dialog;
}

ProgressWindow::~ProgressWindow()
{
    // Cleared before closing, so the slot never leads to a closed dialog.
    m_slot = nullptr;
    dialog.Close();
}
