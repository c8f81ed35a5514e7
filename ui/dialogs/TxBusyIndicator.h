#pragma once
// The "working" animation of the progress window: a ring of dots, one of them
// highlighted, turning while Active.

#include <QTimer>
#include <QWidget>

class TxBusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TxBusyIndicator(QWidget* parent = nullptr);

    bool Active() const { return m_timer.isActive(); }
    void SetActive(bool on);
    int Step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
