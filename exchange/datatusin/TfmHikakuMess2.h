#pragma once
// The comparison window of the relay transfers: how the relay folder's data differ
// from the open data set (password, trade name, fiscal period), with a question or
// a refusal. A plain window, one at a time; the caller fills, asks and frees it.
// Carries: TfmHikakuMess2 (FormCreate, Button1Click, Button2Click), HikakuAnswer.

#include <QDialog>

#include <initializer_list>
#include <utility>

class QLabel;
class QPushButton;

// The last answer of the comparison window: true for "はい" (or "ＯＫ").
extern bool HikakuAnswer;

class TfmHikakuMess2 : public QDialog
{
    Q_OBJECT
public:
    explicit TfmHikakuMess2(QWidget* parent = nullptr);

    // Label1 .. Label9 by number (1-9).
    QLabel* Label(int number) const;
    QPushButton* Button1;
    QPushButton* Button2;

    // Shows the listed labels (number, top) and hides the others; buttons' top and the
    // window's height; all at 96 dots per inch, scaled to the window's.
    void Arrange(std::initializer_list<std::pair<int, int>> labels, int buttonTop, int height);
    // A refusal: one "ＯＫ" button at left 190, the "いいえ" button hidden.
    void MakeRefusal();
    // Shows the window modally through the message route and answers HikakuAnswer.
    // The window's own close (it has no close button) answers No.
    bool Ask();

    int Scaled(int value) const;

private:
    void Button1Click();
    void Button2Click();

    QLabel* m_labels[9];
};
