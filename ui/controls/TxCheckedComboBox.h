#pragma once
// A combo box that drops down a list of check boxes, so that one or (MultiSelect)
// several items are chosen. The closed control shows the number chosen
// (dsKensu, "%d件選択"), or the chosen items (dsItems), or EmptyValue when none is;
// the list's menu checks or clears every item. F4 or the drop-down button opens
// the list; Enter moves on. The chosen items read as SelectedText ("," between).

#include <QFrame>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class CheckedComboDropDown;

class TxCheckedComboBox : public QFrame
{
    Q_OBJECT
public:
    enum TCHBDispStyle { dsKensu, dsItems };
    enum TCHBQuoteStyle { qsNone, qsSingle, qsDouble };

    explicit TxCheckedComboBox(QWidget* parent = nullptr);
    ~TxCheckedComboBox() override;

    const QStringList& Items() const { return m_items; }
    // Copies the items, refills the list and clears the choice.
    void SetItems(const QStringList& items);
    QString CapSelectAll() const { return m_capSelectAll; }
    void SetCapSelectAll(const QString& caption) { m_capSelectAll = caption; }
    QString CapDeSelectAll() const { return m_capDeSelectAll; }
    void SetCapDeSelectAll(const QString& caption) { m_capDeSelectAll = caption; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool on);
    TCHBQuoteStyle QuoteStyle() const { return m_quoteStyle; }
    void SetQuoteStyle(TCHBQuoteStyle style) { m_quoteStyle = style; }
    int Columns() const { return m_columns; }
    void SetColumns(int columns);
    int DropDownLines() const { return m_dropDownLines; }
    void SetDropDownLines(int lines); // only 1-20 are taken
    QString EmptyValue() const { return m_emptyValue; }
    void SetEmptyValue(const QString& text);
    bool SortDisplay() const { return m_sortDisplay; }
    void SetSortDisplay(bool on);
    int DropDownWidth() const { return m_dropDownWidth; }
    void SetDropDownWidth(int width) { m_dropDownWidth = width; }
    TCHBDispStyle DispStyle() const { return m_dispStyle; }
    void SetDispStyle(TCHBDispStyle style);
    QString KensuValueFormat() const { return m_kensuValueFormat; }
    void SetKensuValueFormat(const QString& format);
    bool KeyUse() const { return m_keyUse; }
    void SetKeyUse(bool on) { m_keyUse = on; }
    int KeyLength() const { return m_keyLength; }
    void SetKeyLength(int length) { m_keyLength = length; }
    QString KeyDelimiter() const { return m_keyDelimiter; }
    void SetKeyDelimiter(const QString& delimiter) { m_keyDelimiter = delimiter; }
    QString Version() const { return QStringLiteral("1.0.3"); }
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);

    QString SelectedText() const { return m_selected.join(QLatin1Char(',')); }
    int CheckedCount() const { return m_checkedCount; }
    QString DisplayText() const;
    bool DroppedDown() const;
    // Lines of the last drop-down.
    int DropDownLineCount() const { return m_lastLines; }

signals:
    void Change();
    void CloseUp();
    void ClickCheck();
    void PanelClick();
    void ButtonClick();
    void Click();
    void MouseEnter();
    void MouseLeave();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CheckedComboDropDown;
    void refill();
    void refreshDisplay();
    void layoutParts();
    void setButtonPicture(const char* name);
    void dropDown();
    void closeUp();
    void itemChecked(QListWidgetItem* item);
    void checkAll();
    void clearAll();
    void setChecks(bool checked);
    bool listKey(QKeyEvent* event);

    QString m_capSelectAll;
    QString m_capDeSelectAll;
    QLabel* m_textPanel;
    QLabel* m_button;
    QStringList m_items;
    CheckedComboDropDown* m_dropDown;
    QListWidget* m_checkList;
    QMenu* m_menu;
    QAction* m_selectAllItem;
    QAction* m_deSelectAllItem;
    bool m_sorted = false;
    TCHBQuoteStyle m_quoteStyle = qsNone;
    int m_checkedCount = 0;
    int m_columns = 0;
    bool m_sortDisplay = false;
    int m_dropDownLines = 15;
    int m_lastLines = 0;
    int m_dropDownWidth;
    QString m_emptyValue;
    QStringList m_selected;
    TCHBDispStyle m_dispStyle = dsKensu;
    QString m_kensuValueFormat;
    bool m_keyUse = false;
    int m_keyLength = 0;
    QString m_keyDelimiter = QStringLiteral(":");
    bool m_multiSelect = true;
    bool m_filling = false;     // the list is being changed by the control itself
    bool m_destroying = false;
};
