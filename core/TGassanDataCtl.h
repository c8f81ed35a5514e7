#pragma once
// Consolidated data sets and their distributed copies (stand-alone catalogue only): which
// distributed folders a consolidated set has, making a new distributed copy with its child
// row, and the consolidation settings the consolidated set keeps about itself.
// Documented routines: SetParentPath, SetParentRec, SetPrepared, ReadGassanInfo, IndexOfPath,
// NextChildNo, GetNextFolderName, MakeBunsanData, AccDataSyokika, WriteGassanReg.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/TDataInfomation.h"
#include "core/TDataListRec.h"

class TDataSentakuListCtl;

struct TGassanInfo
{
    int32_t REC = 0;
    QString Folder;    // the consolidated set's data folder
    int32_t SITEN = 0; // 1: the company keeps branch accounting
};

// One existing distributed folder of the consolidated set.
struct TGassanChildFolder
{
    int32_t REC = 0;     // the consolidated set's catalogue row
    int32_t ROWNO = 0;   // child number in the catalogue, 0 when it has no child row
    QString Name;        // facility code with branch accounting, else empty
    QString Folder;
};

class TGassanDataCtl
{
public:
    TGassanDataCtl();
    ~TGassanDataCtl();

    // Store when different; a change clears the prepared state.
    void SetParentPath(const QString& path);
    void SetParentRec(int32_t rec);
    // 1 reads the consolidated set again (every call with 1).
    void SetPrepared(int flag);
    bool Prepared() const { return FPrepared != 0; }

    void ReadGassanInfo();
    int IndexOfPath(const QString& folder) const;
    int32_t NextChildNo(int add) const;
    // The next free three-digit name below parent (empty for a missing parent); a number
    // above 999 throws std::runtime_error "作成できるフォルダ名は[999]までです。".
    static void GetNextFolderName(const QString& parent, int add, QString& name);
    // Makes one distributed copy in a sub-folder and its child row; an empty name takes the
    // next free number. The row is held by this run's lock for the whole act. False, with
    // nothing left behind, when it could not be made; throws std::runtime_error with the
    // operator's message when the consolidated set is in use.
    bool MakeBunsanData(const QString& name);
    // At the next start, for the row whose run was cut while making a distributed set: removes
    // the run's work folder in parentFolder and the child row it listed for it, so that nothing
    // of the cut act stays and the count of sets is as it was.
    static void UndoCutBunsanData(TDataSentakuListCtl& list, int32_t rec, const QString& parentFolder);
    // Empties the database of NewPath as a fresh distributed copy; throws after reporting.
    void AccDataSyokika();
    // The consolidated set's "合算データ区分" and "合算データ数" (0 for the kinds 0 and 10).
    bool WriteGassanReg(int kind, int count);

    const QString& ParentPath() const { return m_parentPath; }
    int32_t ParentRec() const { return m_parentRec; }
    const TGassanInfo& GassanInfo() const { return m_gassanInfo; }
    const std::vector<TGassanChildFolder>& ChildFolders() const { return m_childFolders; }

private:
    // Connects the accounting database of folder and reads the company kind, branch flag and
    // whether it is a facility-kind data set (data type 3 with code type 1).
    struct CompanyFacts { int kind = 0; int siten = 0; bool facilityKind = false; };
    CompanyFacts readCompany(const QString& folder);
    void readChildRows(int kind);
    void removeNewFolder();
    bool makeInWorkFolder(const QString& folderName, const QString& finalPath, const QString& inUse);

    uint8_t FPrepared = 0;
    QString m_parentPath;
    QString NewPath;
    QString NewName;
    int32_t ParentNetDrive = 0;
    QString ParentPasName;
    int32_t m_parentRec = 0;
    TGassanInfo m_gassanInfo;
    std::vector<TGassanChildFolder> m_childFolders;
    bool m_facilityKind = false;
    std::unique_ptr<TDataSentakuListCtl> ListCtl;
    TDataInfomation DataInfo;
    TDataListRec WorkRow;
    TDataInfomationRec WorkInfo;
};
