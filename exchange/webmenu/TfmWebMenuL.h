#pragma once
// The module "WebMenuL": the operators of the other log-on records of the system
// database, so that a version-up can tell who still works in the suite. When nobody
// else is logged on the dialog closes before it is seen.
// Documented routines: SetParams, Run, Prepare, fnDBConect_OP, the keys, closing.

#include <QStringList>

#include <vector>

#include "core/IModuleForm.h"
#include "ui/dialogs/TBSDI.h"

class QPlainTextEdit;
class QPushButton;
class TPerfectGrid;

struct TLoggedUserRec
{
    int OperatorCode = 0; // OPERATORCODE of LOGONUSERLIST
    int GroupId = 0;
    QString OpName;       // empty when no OPERATOR row matches
};

class TfmWebMenuL : public TBSDI, public IModuleForm
{
    Q_OBJECT
public:
    // Reads the list; a database error is logged and raised again (no form).
    explicit TfmWebMenuL(QWidget* parent = nullptr);
    ~TfmWebMenuL() override;

    void SetParams(const QStringList& params) override;
    int Run(int mode) override;
    virtual void Prepare(bool flag);

    // The number of other log-on rows read by the last form made.
    static int LoggedUserCount;

    QStringList FParams;
    std::vector<TLoggedUserRec> FUsers;
    int SyoriType = -1;
    int FormStyleValue = 0;
    bool Prepared = false;

    bool fnDBConect_OP();

    TPerfectGrid* PerfectGrid1;
    QPlainTextEdit* HintArea;
    QPushButton* F12;

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void setupGrid();
    bool m_cancel = false;
};
