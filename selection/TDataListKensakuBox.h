#pragma once
// The search conditions dialog of the data-set lists. It edits the condition record the
// owner copies in (Rec) and owns the table routines of the operator's conditions.
// Documented routines: set-up (Setup), btnOKClick; SelectRecord, UpdateRecord,
// UpdateRecordSortField and the reset through Table().

#include <memory>

#include "selection/TDataKensakuRec.h"
#include "selection/TKensakuJyokenTable.h"
#include "ui/dialogs/TBSDI.h"

class QLabel;
class TSeihinVersionList;
class TUserList;
class TxCheckBox;
class TxComboBox;
class TxEdit;
class TxPlButton;

class TDataListKensakuBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TDataListKensakuBox(QWidget* parent = nullptr);
    ~TDataListKensakuBox() override;

    TDataKensakuRec Rec; // the conditions being edited
    TKensakuJyokenTable& Table() { return m_table; }

    // Fills the controls from Rec; the owner then runs the dialog (1 after OK).
    void Setup(int mode);

    // The data and code types of an entry of the data-type list, and the entry of a pair.
    static void EntryTypes(int entry, int& dataType, int& codeType);
    static int EntryOfTypes(int dataType, int codeType);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnOKClick();
    void loadHints();

    TKensakuJyokenTable m_table;
    std::unique_ptr<TUserList> m_userList;
    std::unique_ptr<TSeihinVersionList> m_versionList;
    TxEdit* txtCode;
    TxComboBox* cmbDataKbn;
    TxEdit* txtListName;
    TxComboBox* cmbTanto;
    TxComboBox* cmbDataVer;
    TxCheckBox* cboxYukou;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
    QLabel* HintArea;
};
