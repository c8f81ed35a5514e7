/*
 * Fills one message box record with the caller's lines and shows it. Lines past the tenth are
 * dropped, and only ConfirmBox looks at which button closed the box.
 */
#include "selection/ConfirmBox.h"

#include "ui/dialogs/TMessageBox2.h"

namespace {

int showLines(int kind, std::initializer_list<QString> lines)
{
    TMessageBox2Rec box;
    InitMessageBox2Rec(kind, box);
    int i = 0;
    for (const QString& line : lines)
        if (i < 10)
            box.Lines[i++].Text = line;
    return ShowMessageBox2(box);
}

} // namespace

bool ConfirmBox(std::initializer_list<QString> lines)
{
    return showLines(3, lines) == MessageBox2ButtonResult(2);
}

void InfoBox(std::initializer_list<QString> lines)
{
    showLines(2, lines);
}
