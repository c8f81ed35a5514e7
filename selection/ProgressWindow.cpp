#include "selection/ProgressWindow.h"

#include <QWidget>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"

ProgressWindow::ProgressWindow(TxAnimeProgressDialog*& slot, QWidget* owner, const QString& caption, const QString& line)
    : m_slot(slot)
{
    dialog.SetCaption(caption);
    dialog.SetInfoLabel(line);
    dialog.SetAviFile(JoinPath(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    dialog.SetCancelBtnShow(false);
    dialog.Show(owner);
    m_slot = &dialog;
}

ProgressWindow::~ProgressWindow()
{
    m_slot = nullptr;
    dialog.Close();
}
