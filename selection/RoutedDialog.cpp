/*
 * Hands the dialog to RouteMessage as a message with OK and Cancel results.
 */
#include "selection/RoutedDialog.h"

#include <QDialog>

#include "core/MessageHook.h"

int RunRoutedDialog(QDialog& dialog)
{
    TMessage message;
    message.text = dialog.windowTitle();
    message.results = {mrOk, mrCancel};
    message.dialog = &dialog;
    return RouteMessage(message);
}
