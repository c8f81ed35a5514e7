#pragma once
// The data-set information file beside each accounting database (sections DATASTS and
// DATAINFO, Shift_JIS): who uses the data set, whether it is taken out of the shared
// server, and a summary of its company record. Also the operator's use-rights test and
// the copies between the shared server and this computer.
// Documented routines: ClearDataInfo, GetDataInfoFromDB, ReadDataBaseInfo, ReadIniFile,
// ReadDataInfo, WriteIniFile, WriteIniValue, WriteDataStatus, WriteShareStatus,
// RefreshIniFile, UpdateDataInfomation, IsUseData, GetVersionName, GetShareData,
// PutShareData, SetShareStatus.

#include <QString>

#include "core/ShareRelease.h"
#include "core/TSeihinVersionList.h"

struct TDataInfomationRec
{
    quint8 STATUS = 1;       // 0 no information, 1 free, 2 in use, 3 locked, ... 10 damaged
    int OPCODE = 0;          // operator behind STATUS (group * 10000 + code)
    QString OPERATOR;
    quint8 SHARE_STATUS = 1; // 1 not taken out, 2 taken out to a computer; in a working copy 3:
                             // its take-out was released elsewhere, its work is not stored back
    int SHARE_OPCODE = 0;
    QString SHARE_OPERATOR;
    QString SHARE_HOLDER;    // the computer and working copy that hold it (ShareHolder)
    QString SHARE_TIME;      // when it was taken out ("yyyy/MM/dd hh:mm:ss")
    int UPDATE_LOCK = 0;
    QString DATALISTNAME;
    QString CODE;
    int DATAKBN = 0;
    int CODEKBN = 0;
    QString SHOUGOU;
    QString KANA;
    int NENDO = 0;
    QString KISHU;           // "yyyy/MM/dd"
    QString KIMATU;
    int TANTO = 0;
    int SITEN = 0;
    int SITENCNT = 0;
    int BUMON = 0;
    int BUMONCNT = 0;
    int SIWAKE = 0;
    int TOTALSIWAKE = 0;
    int MAJOR = 0;           // MAJOR..MINOR2 are stored together as VERSION1
    int MINOR1 = 0;
    int MINOR2 = 0;
    QString VERSION2;
    quint8 GASSANKBN = 0;
    int USEMYNUMBER = 0;
};

class TDataInfomation
{
public:
    TDataInfomation(); // Mode 0, version list loaded, DataInfo cleared

    quint8 Mode = 0; // 0 local; 1 and 2 shared server (nothing is written into files)
    TDataInfomationRec DataInfo;
    TSeihinVersionList VersionList;

    static QString IniFileName(const QString& folder);

    static void ClearDataInfo(TDataInfomationRec& rec);
    bool GetDataInfoFromDB(TDataInfomationRec& rec);
    bool ReadDataBaseInfo(const QString& folder, TDataInfomationRec& rec);
    bool ReadIniFile(const QString& server, const QString& folder, TDataInfomationRec& rec);
    bool ReadDataInfo(const QString& folder, TDataInfomationRec& rec);
    // Frees the status a gone run left in the folder's information file (and, stand-alone, its
    // half restore), as a read of the file does, reading nothing else: the next start's
    // clean-up of the rows a gone run held. A file that cannot be read is left as it is.
    void ClearEndedRunStatus(const QString& folder);
    // A rebuild's safety copy kept beside the database (TDM::RebuildCopyOf) because its restore
    // replaced the database and failed: from then on the copy is the only whole copy of the data
    // set as it was before that rebuild. Recorded in the folder's information file in every
    // connection mode, through the checked write; false after the box that tells why. A record
    // that cannot be read is Unknown, never taken for "not kept".
    enum class KeptCopy { No, Yes, Unknown };
    static bool RecordKeptRebuildCopy(const QString& folder, bool kept);
    static KeptCopy KeptRebuildCopy(const QString& folder);
    // The writers go through the checked write; false (the old file kept) after a box that
    // names the file and the system's reason. section "DATASTS", "DATAINFO" or empty for both.
    bool WriteIniFile(const QString& folder, const QString& section, const TDataInfomationRec& rec);
    bool WriteIniValue(const QString& folder, const QString& section, bool deleteKey, const QString& value,
                       const QString& key);
    bool WriteDataStatus(const QString& folder, int status);
    // A hold (status 2) written with holderFolder names this computer and that working copy as
    // its holder; without, a hold keeps the holder it had.
    bool WriteShareStatus(const QString& folder, int status, const QString& holderFolder = {});
    void RefreshIniFile(const QString& folder, const QString& section);
    void UpdateDataInfomation(const QString& server, const QString& folder, TDataInfomationRec& rec);
    bool IsUseData(const QString& folder);
    QString GetVersionName(int major, int minor) const;
    // 1 copied, 0 nothing done, -1 refused (damaged, already taken out, or another take-out has
    // its claim now). Under the claim (ShareClaim) the shared copy is marked busy, copied and
    // held for the working copy, then the working copy is marked: a cut at any point leaves the
    // two in a state that SettleShareHold puts right. A working copy that holds work not stored
    // back is never copied over: it is moved aside under a name the operator is told first.
    int GetShareData(const QString& serverFolder, const QString& localFolder, int silent);
    // 1 copied, 0 copy failed, -1 refused: the shared copy is not held by this working copy
    // (DataInfo tells who holds it). The shared copy, its distributed sets with it, is
    // replaced in one swap and only while this working copy holds it; the working copy is
    // marked stored back after the swap.
    int PutShareData(const QString& serverFolder, const QString& localFolder, int silent);
    // Removes what a take-out copied into the working copy's folder that it cannot keep: the data
    // set's files (the shared copy has all of them); what cannot be removed is logged. The caller
    // holds both copies for the take-out.
    static void RemoveTakenOutCopy(const QString& localFolder);
    bool SetShareStatus(const QString& folder, int status);
    // Whether the shared copy's hold (DataInfo) is one an earlier build wrote for this computer
    // and the working copy in localFolder: the holder named by this computer's name alone (and,
    // where named, this working folder), of this group, and the working copy's own record saying
    // taken out with its holder dropped, as that build left it. Only the machine id is unproven.
    bool EarlierBuildHoldHere(const QString& localFolder);
    // Set once the operator confirmed that such a hold is this computer's: PutShareData then
    // stores back over it.
    bool AcceptEarlierBuildHold = false;
    // The operator's release of a hold that cannot be proven gone (another computer's take-out,
    // or one cut there under its claim): the shared copy and its distributed sets are made free
    // (share status 1, a cut take-out's status 7 with them) and the claim is removed. Whatever
    // that computer still works on can no longer be stored back; the release is recorded
    // (ShareRelease) so that it is told. Only the hold the operator was shown is released: named
    // (its SHARE_HOLDER and SHARE_TIME), or the cut take-out's claim run; one changed since is
    // left as it is (HoldChanged).
    enum class Release { Released, HoldChanged, Failed };
    Release ReleaseShareHold(const QString& serverFolder, const TDataInfomationRec& named, const QString& claimRun);

    // Who holds a shared copy taken out into localFolder: this computer (machine id and name,
    // "<machine>/<name>") and that folder; the group is the record's SHARE_OPCODE's.
    static QString ShareHolder(const QString& localFolder);
    // Who an information record says holds it, seen from the working copy in localFolder of this
    // operator's group. The holder is a computer and a group, never one operator: every operator
    // of the group on this computer works on the same working copy.
    enum class Holder {
        None,      // not taken out
        Here,      // this computer (machine id and name), this working copy, this group
        Perhaps,   // this working copy and group, on a computer with this machine id under another
                   // name (this one renamed, or a clone), or an earlier build's holder of this name
        Nobody,    // taken out, naming no holder (an earlier build's record): never this computer's
        Elsewhere, // another computer, working copy or group
    };
    static Holder HolderOf(const TDataInfomationRec& rec, const QString& localFolder);
    // HolderOf is Here.
    static bool HeldBy(const TDataInfomationRec& rec, const QString& localFolder);
    // What a take-out or store-back cut off left, put right from what the two copies say:
    // the held state that the catalogue row is to show (Released: free, a cut take-out's
    // claim given back), or Unknown while the shared copy cannot be read or a take-out
    // works on it. DataInfo holds the shared copy's information. Refused: the working copy
    // lies in a folder another account may write, so it is neither read nor rewritten, and the
    // shared copy's hold disagrees with rowHeld (the row is left as it is).
    // StoredBack: a store-back cut after its swap, finished. TakenAway: this computer's hold
    // was released elsewhere (or the shared copy was freed without this computer's work): the
    // working copy keeps its work, marked not stored back (share status 3); ReleasedBy tells who
    // released it and when when a record says so.
    enum class ShareHold { Unknown, Held, Free, Released, Refused, StoredBack, TakenAway };
    ShareHold SettleShareHold(const QString& serverFolder, const QString& localFolder, bool rowHeld);
    bool ReleaseKnown = false;
    ShareRelease ReleasedBy;

    // Whether the working copy in localFolder, or a distributed set in it, has a database whose work
    // may not be in the shared copy: its record says taken out (2) or released elsewhere (3), or no
    // record tells.
    bool HoldsUnstoredWork(const QString& localFolder);

    // What the data module records when it opens (status 2) or closes (status 1) a data
    // set with recording: the summary of the connected database and the status.
    void RecordDataUse(const QString& folder, int status);

private:
    bool writesFiles(const QString& folder) const { return !folder.isEmpty() && Mode != 1 && Mode != 2; }
    bool readCatalogue(const QString& folder, TDataInfomationRec& rec);
    bool clearEndedRunStatus(const QString& folder, int status, const QString& run);
    // WriteIniFile; with keepShare the share state and its holder stay as the file has them.
    bool writeRecord(const QString& folder, const QString& section, const TDataInfomationRec& given, bool keepShare);
    bool writeStatus(const QString& folder, const char* statusKey, const char* opKey, const char* nameKey,
                     int status, const QString& holderFolder);
    bool writeShareHold(const QString& folder, const QString& localFolder);
    // The working copy's own record says this computer holds it (Here or Perhaps).
    bool workingCopyHeld(const QString& localFolder);
    // Whether the working copy in localFolder may be stored over the shared copy: held Here, or
    // Perhaps while the working copy's own record (on this computer's disk) says it is held.
    bool storesBackTo(const TDataInfomationRec& shared, const QString& localFolder);
    void releaseWorkingCopy(const QString& localFolder);
    bool earlierBuildHold(const TDataInfomationRec& shared, const QString& localFolder);
    // SettleShareHold where the shared copy is free or held elsewhere and this computer held it.
    ShareHold settleLostHold(const QString& serverFolder, const QString& localFolder, Holder holder);
    // Moves the working copy in localFolder aside for a take-out, the operator told where; false
    // (told why) when it cannot be moved.
    bool keepWorkAside(const QString& localFolder);
};
