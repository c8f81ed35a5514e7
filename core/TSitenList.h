#pragma once
// The entries of the open data set that the signed-on operator may choose: the whole
// company, groups, facilities and, in a medical corporation, business kinds.
// Documented routines: Create, Clear, SetTransaction, GetSCode, Open, Execute, ExecuteMB.
// Callers load the company record first (TDM::fnGetAccInfo), set Kind, then Open.

#include <vector>

#include <QString>
#include <QStringList>

class FbQuery;
class FbTransaction;

struct TSitenListRec
{
    QString SCODE; // facility or group code; " " for whole-company and business entries
    QString SNAME;
    int KIND = 0;  // 0 company, 1 group / business kind, 2 facility, 3 facility with departments, 5 group (medical)
    int JIGYO = 0;
    int BUMEX = 0;
    int COLOR = 0;
    QString Text1; // empty in this system
    QString Text2;
};

class TSitenList
{
public:
    enum KindBit : quint8 { kbCompany = 1, kbGroups = 2, kbFacilities = 4, kbDeptFacilities = 8 };

    TSitenList(); // on the accounting transaction

    std::vector<TSitenListRec> Items;
    QStringList Lines;
    int Count = 0;
    quint8 Kind = 0;
    int OpCode = 0;      // operator of the last run, -1 for all
    int JigyoFilter = 0; // > 0: the medical list takes only facilities of that business kind
    quint8 LineFormat = 0; // 0 plain lines, 1 tab-separated quoted fields
    quint8 Include00 = 1;

    void Clear();
    void SetTransaction(FbTransaction& tr) { m_tr = &tr; }
    QString GetSCode(int index) const;
    // Operator number, or -1 for every facility.
    void Open(int opCode);
    void Execute(int opCode);
    void ExecuteMB(int opCode);

private:
    void run(int opCode, bool medical);
    void build(FbTransaction& tr, bool medical);
    // byLicence: given to an operator because he holds every facility.
    void addCompany(int jigyo, int bumex, bool permitted, bool byLicence);
    void addGroups(FbTransaction& tr, int kind);
    void addBusinessKinds(FbTransaction& tr);
    void addFacilities(FbTransaction& tr, bool medical, bool withDepartments);
    void add(const TSitenListRec& rec, const QString& line);
    bool companyPermitted(FbTransaction& tr);
    QString companyCaption() const;

    FbTransaction* m_tr;
};
