#pragma once
// An up-down control beside an edit: its arrows step a position within a range by an
// increment and write the position, as a plain number, into the associated edit. A step
// starts from the number the edit shows, so that typed values are stepped from.

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget
{
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    void SetAssociate(QLineEdit* edit);
    QLineEdit* Associate() const { return m_associate; }
    void SetRange(int minimum, int maximum);
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetIncrement(int increment) { m_increment = increment; }
    int Increment() const { return m_increment; }
    int Position() const { return m_position; }
    // Limited to the range; the associated edit shows it.
    void SetPosition(int position);
    // One step up (positive) or down (negative).
    void Step(int direction);

private:
    QLineEdit* m_associate = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min = 0;
    int m_max = 100;
    int m_increment = 1;
    int m_position = 0;
};
