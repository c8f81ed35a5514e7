#include "selection/ConfirmBox.h"

#include "ui/dialogs/TMessageBox2.h"

bool ConfirmBox(std::initializer_list<QString> lines)
{
    TMessageBox2Rec ask;
    InitMessageBox2Rec(3, ask);
    int i = 0;
    for (const QString& line : lines)
        if (i < 10)
            ask.Lines[i++].Text = line;
    return ShowMessageBox2(ask) == MessageBox2ButtonResult(2);
}

void ShowYesBox(TMsgDlgType type, const QString& text)
{
    TMessage message;
    message.type = type;
    message.text = text;
    message.results = {mrYes};
    RouteMessage(message);
}
