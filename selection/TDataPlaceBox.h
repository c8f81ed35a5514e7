#pragma once
// The data places of the catalogue in the server connection modes: the operator names a
// free place (its folder and its catalogue block are made), renames a place, frees one
// that holds no data (never the standard place) and orders them.
// Documented routines: Setup, the key captions, New (F2), Rename (F3), Free (F5), Up and
// Down, the save, and the services GetPlaceNames, GetPlaceRec, GetPlacePath,
// FindPlaceIndex, FindPlacePath (through Table()).

#include "core/TDataPlaceTable.h"
#include "ui/dialogs/TBSDI.h"

class QPushButton;
class TInputDlgBox;
class TPerfectGrid;
class TxPlButton;

class TDataPlaceBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TDataPlaceBox(QWidget* parent = nullptr);
    ~TDataPlaceBox() override;

    // Loads all places and shows them, the operator's current place focused.
    void Setup(int flag);
    int ShowModal();
    TDataPlaceTable& Table() { return m_table; }

    void NewPlace();    // F2
    void RenamePlace(); // F3
    void FreePlace();   // F5
    void MoveUp();
    void MoveDown();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshKeyCaptions();
    int currentRow() const;
    // The input dialog's entry, empty after cancel; cancelled tells which.
    QString askName(const QString& title, const QString& prompt, const QString& value, const QString& hint, bool& cancelled);
    void move(int step);
    bool save();
    bool keyBlank(const QPushButton* key, const QString& label) const;

    TDataPlaceTable m_table;
    TInputDlgBox* m_input;
    TPerfectGrid* PerfectGrid1;
    QPushButton* F1;
    QPushButton* F2;
    QPushButton* F3;
    QPushButton* F5;
    QPushButton* F6; // "上へ"
    QPushButton* F7; // "下へ"
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
    int m_flag = 0;
};
