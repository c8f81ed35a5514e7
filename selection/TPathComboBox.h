#pragma once
// A folder choice whose folders share their beginning (the documents folder, a mount point):
// a path too long for the box loses its middle, keeping the end that tells the folders apart,
// in the box and in its list; hovering over the box shows the chosen path whole, followed by
// the box's own hint.

#include <QComboBox>

class TPathComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TPathComboBox(QWidget* parent = nullptr);

    // The chosen path as the box shows it.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;
};
