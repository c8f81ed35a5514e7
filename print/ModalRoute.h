#pragma once
// The modal run of the print engine's windows and dialogs: handed to the message route,
// which the application answers by running the dialog and tests answer in its place.

#include <QObject>

#include <vector>

#include "core/MessageHook.h"

inline int RouteModal(QObject* dialog, const QString& text, std::vector<int> results)
{
    TMessage message;
    message.type = TMsgDlgType::mtInformation;
    message.text = text;
    message.results = std::move(results);
    message.dialog = dialog;
    return RouteMessage(message);
}
