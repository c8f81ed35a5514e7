#pragma once
// The details of one data set (a catalogue row or a shared-server area): its state, folder
// and company summary; the operator may change its display name, clear a stuck state,
// forbid updates and rebuild its database. The caller applies the results.
// Documented routines: Setup, the OK check, the F-key handler with the rebuild (F7).

#include <QString>

#include <cstdint>

#include "core/DataSetGate.h"
#include "core/TDataInfomation.h"
#include "ui/dialogs/TBSDI.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TxEdit;
class TxPlButton;
struct TDataListRec;

class TDataSyosaiInfoBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TDataSyosaiInfoBox(QWidget* parent = nullptr);
    ~TDataSyosaiInfoBox() override;

    // ---- set by the caller before Setup ----
    int32_t ServerMode = 0;            // 0 a local catalogue row, 1 a shared-server area
    const TDataListRec* ListRow = nullptr;
    QString DataFolder;
    QString ListName;                  // result: the name entered
    uint8_t UpdateLock = 0;            // result: 1 when updates are forbidden
    uint8_t ReadOnly = 0;
    int32_t DataPlace = 0;             // the catalogue's data place of a local row
    QString SharedArea;                // the shared root's area the set belongs to (ServerMode 1)

    // ---- results ----
    uint8_t ClearStatus = 0;           // the state-clear box was ticked
    uint8_t Rebuilt = 0;               // a rebuild succeeded

    // Reads the data set and lays the dialog out.
    void Setup(int flag);
    // Runs the dialog modally through the message route: 1 OK, 2 cancel.
    int ShowModal();

    // The text of the data kind of a (DATATYPE, CODETYPE) pair; "設定なし" for others.
    static QString DataKindText(int dataType, int codeType);

    // For tests: the state the last Setup decided.
    bool IsClearVisible() const { return ClearVisible != 0; }
    bool IsRebuildAllowed() const { return RebuildAllowed != 0; }
    const TDataInfomationRec& InfoRec() const { return m_infoRec; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void showData();          // the display steps of Setup
    void loadHints();
    void refreshKeyCaptions();
    void btnOKClick();
    void fKeyClick(int key);
    // The rebuild behind F7: backs the database up and restores it in place.
    void rebuild();
    // What refuses a shared area's rebuild by the shared list's folder rule; empty when it may go ahead.
    QString sharedAreaRefusal() const;
    // Whether the shared area is taken out to a computer now.
    bool takenOut();
    void showHoldRefusal(DataSetGate::Refusal refusal, const QString& reason, const QString& refusedFolder);
    bool rebuildBody(TDataSentakuListCtl& list, const QString& database, const QString& safetyCopy, const QString& backup);
    bool putBackUnderHold(TDataSentakuListCtl& list, const QString& safetyCopy, const QString& database);

    uint8_t ClearVisible = 0;
    uint8_t RebuildAllowed = 0;
    bool m_composing = false;  // the name edit is in input-method composition
    TDataInfomation m_info;
    TDataInfomationRec m_infoRec;

    QLabel* lblStatus;
    QCheckBox* cboxStatusClear;
    QPlainTextEdit* txtDataPath;
    QCheckBox* cboxDataUpdateLock;
    QLabel* Image1;
    QLabel* lblDataSeigenMessage;
    QLabel* lblCode;
    QLabel* lblDataKbn;
    QLabel* lblName;
    QLabel* lblKana;
    TxEdit* txtListName;
    QLabel* lblNendo;
    QLabel* lblKikan;
    QLabel* lblTanto;
    QLabel* lblBumonKanri;
    QLabel* lblSitenKanri;
    QLabel* lblSiwakeKensu;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
    QLabel* HintArea;
    QPushButton* m_keys[7]; // F1 .. F7
};
