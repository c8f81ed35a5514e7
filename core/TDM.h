#pragma once
// The data module: owns the connections to the system, accounting and file-manager
// databases with their transactions, and the operations on them that every part uses.
// Documented routines: fnAccDefConnected, fnFileManConnected, fnAccDatConnected,
// AccDatDisconnect, AccDatInConnection, AccDatDropDatabase, DeleteLogonInfo, the
// SYSREG settings, fnGetSysDef/fnPutSysDef, schema tests, journal counts and system rows.
// Statements run on FbQuery objects made per operation on the named transactions; there
// are no long-lived shared query objects, so no statement outlives its operation.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "core/TSystemIniRec.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbTransaction.h"

class TDM
{
public:
    TDM();  // becomes the process's one instance (dm())
    ~TDM(); // closes every connection
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The settings' name that reaches the local engine even in the modes that go through a server.
    static constexpr char kLocalServer[] = "127.0.0.1";
    // Which road a run named for `server` takes (a backup, a restore, a validation, the
    // services): true for the local engine in this process (no name, or exactly "127.0.0.1"),
    // false for the server process. Every other name, "localhost" and this computer's own among
    // them, goes through the server: the connections of that set-up do, and the local engine
    // would open files the server holds. A connection's name (DatabaseName) follows the same
    // rule, and stand-alone always opens the files itself. Whether the files lie on this
    // computer's disk is FilesOnThisComputer's.
    static bool OnLocalEngine(const QString& server);
    // Whether this process judges the database's files on the disk and gives them this
    // account's modes: stand-alone, where they are this computer's whatever name the settings
    // give, or on the local engine's road; through a server its own account writes them and its
    // file routines judge them.
    static bool FilesHandledHere(const QString& server);
    // Whether the files of a database named on `server` lie on this computer's disk, whichever
    // road reaches them: stand-alone, or a name of this computer (HostIsThisComputer).
    static bool FilesOnThisComputer(const QString& server);

    // System database: operators, catalogue, shared settings.
    FbDatabase IBDatabaseDEF;
    FbTransaction IBTransactionDEF{IBDatabaseDEF, FbTransaction::ReadCommitted};
    // Accounting database of the one open data set.
    FbDatabase IBDatabaseDAT;
    FbTransaction IBTransactionDAT{IBDatabaseDAT, FbTransaction::ReadCommitted};
    FbTransaction IBTransactionDATSS{IBDatabaseDAT, FbTransaction::Concurrency};
    FbTransaction IBTransactionDATStable{IBDatabaseDAT, FbTransaction::Consistency};
    // File-manager database beside the system database.
    FbDatabase IBFileMan;
    FbTransaction IBTransFileMan{IBFileMan, FbTransaction::ReadCommitted};

    // --- connections ---
    // Database name for a connection: "/folder/file" (embedded) stand-alone or on the local
    // engine's road (OnLocalEngine), "host:/folder/file" otherwise.
    static QString DatabaseName(const QString& server, const QString& folder, const QString& file);
    bool fnAccDefConnected(const QString& Server, bool ShowError = true);
    bool fnFileManConnected(const QString& Server);
    bool fnAccDatConnected(const QString& Server, const QString& DataPath, bool RecordUse);
    bool AccDatDisconnect(const QString& DataPath, bool WriteInfo, bool UpdateList);
    // Kind 0 system database, 1 accounting database. When it cannot be told, the failure is
    // reported and the answer is true: nothing is replaced under a user.
    bool AccDatInConnection(int Kind, const QString& Server, const QString& Folder, bool KeepConnection);
    bool AccDatDropDatabase(const QString& Server, const QString& DataPath);
    // What a database tells of the attachments to it other than the one made to ask it:
    // its monitoring table sees those of every process (another program on this computer
    // as well as on the server). Unknown when it cannot be told (the database cannot be
    // attached, or the account is neither its owner nor the administrator).
    enum class Attachments { None, Others, Unknown };
    // The data set's database asked so, this process's own open connection counting as
    // another; Unknown is reported to the operator.
    Attachments AccDatAttachedElsewhere(const QString& Server, const QString& DataPath);
    // AccDatInConnection's question with its three answers, so that a caller refused for
    // Unknown (already reported with its reason) does not blame another operator.
    Attachments AccDatAttachments(int Kind, const QString& Server, const QString& Folder, bool KeepConnection);
    void DeleteLogonInfo();

    // --- backup, restore and validation (core/TDMBackup.cpp, core/TDMValidate.cpp) ---
    // Protocol 3 is the local engine (no server name), 0 the named server. Paths are paths
    // on the machine that holds the database.
    // Backup through the services; not direct: through the work file "qxacc.fb_" beside the
    // database, moved over the backup file afterwards.
    bool BackupFDB(int protocol, const QString& server, const QString& databaseFile,
                   const QString& backupFile, bool direct);
    // Set by every BackupFDB and GbakBackup, and by the worker's fetch of a backup the server
    // wrote: the system error that refused writing the backup (ENOSPC for a full disk, the
    // engine's or the tool's report of one included; the move of the work file over the backup
    // file on this computer), with the folder it was to go into; 0 and empty otherwise.
    int LastBackupWriteError = 0;
    QString LastBackupWriteFolder;
    // Tells a backup that the folder's disk had no room for (NoRoomText), once, and keeps it as
    // the last backup's write error.
    void TellBackupFolderFull(const QString& folder);
    // Restore through the services into a work file beside the database, validated, then put
    // in the live database's place while that is shut down (refused while anyone is
    // attached); a failure leaves the live database as it was. An accounting database
    // loses its process history (OPINF) afterwards. `pageSize` 0 keeps the backup's own.
    static constexpr int kRestorePageSize = 16384;
    bool RestoreFDB(int protocol, const QString& server, const QString& databaseFile,
                    const QString& backupFile, bool indexesActive, int pageSize = kRestorePageSize);
    // Why a restore into databaseFile (host: the server as RestoreFDB is given it, empty for
    // the local engine) would be refused before it writes anything, with the folder or file
    // named and what to change; empty when it would go on. A road that changes the data set
    // before its restore (a status, a folder) asks this first, so a refusal comes before any
    // change. A folder not made yet is judged when the restore runs.
    QString RestoreRefusal(const QString& host, const QString& databaseFile);
    // RestoreRefusal told to the operator (nothing was restored, and why); true when refused.
    bool RefuseRestore(const QString& host, const QString& databaseFile);
    // For a database found in full shutdown (its name as connected): when a restore was
    // killed with its validated work file beside it and the restore's record vouches for
    // that file, puts it in place (or, when it cannot be moved, brings the old database
    // online), logs and tells the operator. False when there is no such restore to finish.
    bool FinishCutRestore(const QString& databaseName);
    // For a database just connected: a restore's validated work file beside it is set aside
    // under another name, and the operator told (see TDMBackup.cpp).
    void SetAsideRestoreCopy(const QString& databaseName);
    // For a data set just connected on this computer: the work backup beside its database that
    // a killed backup left (no backup holds it) is removed.
    void RemoveAbandonedWorkBackup(const QString& databaseFile);
    // Removes the restore work file (".fr_") beside databaseFile, by the connection mode's
    // file routines. Only for a row or data set whose restoring run is proven gone: that file
    // is never put in place, so what such a run left of it is half a restore. A validated copy
    // (".fv_") the run left means it was cut between shutting the database down and putting the
    // copy in its place: the database is brought online again and the copy removed. A cut
    // rebuild's safety copy (RebuildCopyOf) goes too: the database is whole whatever step the
    // rebuild reached (each swap is a rename or a whole-file copy), and so are the temporary
    // files of a whole-file copy the run was writing into the folder.
    void RemoveCutRestoreWork(const QString& databaseFile);
    // The safety copy a rebuild makes beside databaseFile before it replaces it (".fd_").
    static QString RebuildCopyOf(const QString& databaseFile);
    // Set by every restore of RestoreFDB and GbakRestore: whether it put its restored file
    // in the live database's place (a restore that failed before that left it untouched).
    bool LastRestoreReplaced = false;
    // Set by the same: whether the restore stopped because the engine refused to shut the live
    // database down, another program being attached to it (one that attached after the
    // caller's own check). Nothing was changed then, and no box was shown: the caller tells it
    // as it tells the in-use refusal of its check.
    bool LastRestoreInUse = false;
    // The same through the gbak tool in the program folder, for a named server; a server on
    // the local engine's road (OnLocalEngine) goes to BackupFDB/RestoreFDB with protocol 3.
    // GbakBackup throws std::runtime_error with the tool's message on failure; a disk with no
    // room for the backup is told (TellBackupFolderFull) and gives false.
    bool GbakBackup(int protocol, const QString& server, const QString& databaseFile,
                    const QString& backupFile, bool flag);
    bool GbakRestore(int protocol, const QString& server, const QString& databaseFile,
                     const QString& backupFile, bool flag, int pageSize = kRestorePageSize);
    // Full validation: 1 when it reports nothing, else 0; kValidationNotMade when the services
    // cannot read the file (bad parameters, I/O error) or the account may not validate, which is
    // logged; kValidationShutDown when the database is shut down, kValidationInUse when it is
    // held by another attachment: in those no validation could run, and no verdict is given;
    // kValidationLost when the connection to the server was lost (then tried again, or the lost
    // connection told). The accounting database is closed for the run and reopened on every way
    // out when it was open.
    static constexpr int kValidationInUse = -1;
    static constexpr int kValidationShutDown = -2;
    static constexpr int kValidationNotMade = -3;
    static constexpr int kValidationLost = -4;
    int fnValidateDatabase(int protocol, const QString& server, const QString& databaseFile);

    // --- file operations here or on the database server (core/TDMFileOps.cpp) ---
    // Runs FILEOPERATION ("FEXIST", "FCOPY", "FDEL") or DIRECTORYTEST ("DEXIST", "MKDIR",
    // "RMDIR") of the system database; the mode in any case.
    bool ServerFileOperation(const QString& mode, const QString& path1, const QString& path2);
    // The same FILEOPERATION modes through the file-manager database, for when the system
    // database cannot serve them (while it is itself being restored).
    bool FileManFileOperation(const QString& mode, const QString& path1, const QString& path2);
    void ServerLongToShortFileName(const QString& longName, QString& shortName);
    // Mode is the connection mode: 0 this computer, 1 and 2 the database server, others false.
    bool DExist(const QString& folder, int mode);
    bool MkDir(const QString& folder, int mode);
    bool RmDir(const QString& folder, int mode, bool toRecycleBin);
    bool FExist(const QString& file, int mode);
    bool FDel(const QString& file, int mode, bool toRecycleBin);
    bool FMove(const QString& source, const QString& target, int mode);
    bool FCopy(const QString& source, const QString& target, int mode);
    void LongToShortFileName(const QString& path, int mode, QString& shortName);

    // --- typed settings of an operator (SYSREG) ---
    QVariant funcGetSysReg(const QString& key, const QString& typeName, const QString& defaultText,
                           int opCode);
    QVariant GetSysReg(const QString& key, const QString& typeName, const QString& defaultText);
    bool funcPutSysReg(const QString& key, const QString& typeName, int opCode, const QVariant& value);
    bool PutSysReg(const QString& key, const QString& typeName, const QVariant& value);
    static bool StrToBool(const QString& text);   // true only for exactly "TRUE"
    static QString BoolToStr(bool value);         // "TRUE" / "FALSE"

    // --- operator settings (SYSDEF) ---
    bool fnGetSysDef();
    bool fnPutSysDef();

    // --- schema tests, system account codes, journal counts (accounting database) ---
    bool fnExistence_Table(const QString& tableName);
    bool fnExistence_Field(const QString& tableName, const QString& fieldName);
    void SetSystemCode(const QString& name, QString& kCode, QString& userCode);
    void GetKamokuUserCode(const QString& kCode, QString& userCode);
    int GetYukouSiwakeCount(const QString& sisetuCode);
    int GetUpDelSiwakeCount(const QString& sisetuCode);
    int GetSiwakeCount(const QString& sisetuCode, int& yukou, int& upDel);
    int GetSiwakeCountTotal(const QString& sisetuCode);

    // --- system rows, communication ids, eras, catalogue numbers, style rows ---
    bool GetSysIni(TSystemIniRec& rec);
    bool SetSysIni(const TSystemIniRec& rec);
    void GetTusinId(int rec, int slot);
    // Loads the era table from GENGO; the built-in eras when it gives no rows.
    bool fnGetGengoTable();
    bool fnGetDataListRec(const QString& dataPath, int& listNo, int& subNo);
    bool GetStyleColor(int opCode, const QString& styleName, QString& text);
    bool PutStyleColor(int opCode, const QString& styleName, const QString& text);
    static int fnGetKubunValue(int value, int ignored) { (void)ignored; return value; }
    static int fnGetKubunValue2(int value, int ignored) { (void)ignored; return value; }
    static void GetXstrValue(const QString& text, const QString& name, QString& value);

    // --- two one-shot timers: interval 100 ms, disabled; nothing in this program enables them ---
    QTimer TimerFormClose;
    QTimer TimerSyoriKidou;
    QPointer<QObject> TimerFormCloseTag; // the window TimerFormClose closes
    QString SyoriKidouModuleId;          // the start TimerSyoriKidou makes
    int SyoriKidouMode = 0;
    QString SyoriKidouParam;
    // Stops its timer; posts a close to the window in the tag, which it clears.
    void TimerFormCloseTimer();
    // Stops its timer; starts the stored module through StartModuleHook, then clears it.
    void TimerSyoriKidouTimer();

    // ===== company information and lookups (maintained with the company record) =====
    // Fills AccInf() from the open accounting database; on failure AccInf() keeps the
    // previous data set's values.
    bool fnGetAccInfo();
    // Text of a column (KOUMOKU, PLUSNAME or MINUSNAME) of the ACCTOTALNAME row of the group.
    void fnGetAccTotalName(const QString& group, const QString& column, QString& name);
    // Display texts of a data type and code type; types this system cannot process throw
    // std::runtime_error with the refusal message.
    static QString GetDataTypeName(int dataType);
    static QString GetCodeTypeName(int dataType, int codeType, bool withDataType);
    // A medical corporation: data type 3 with code type 1.
    static bool IsMedicalData(int dataType, int codeType);
    // Chooses the report tables; true for a medical corporation.
    static bool fnSetReportTables(int dataType, int codeType);
    bool fnSetReportTablesFromAccInf();
    // Whether the signed-on operator may work with the open data set.
    bool fnGetExistsOpeDefSisetu();
    // The operator's default facility: sets the facility fields of SystemDef(), returns the name.
    void GetOpeDefSisetu(QString& name);
    // An item of a facility's XSTR text; "COLOR" as an int (never 0 or less).
    static QVariant GetXstrItem(const QString& text, const QString& itemName);
    // "%d.%d.%d" of ACCVERSION row 1, "0.0.0" when it cannot be read; own transaction.
    void fnGetDataBaseVer(QString& version);
    // ===== end of company information and lookups =====

private:
    // Attaches db with the settings' account; two-database commits over it keep their
    // records in the data root's "twophase" folder (beside the data set's folder in a run
    // that names no data root).
    void connect(FbDatabase& db, const QString& name);
    // The one probe behind the in-use checks: a fresh attachment to the named database asks
    // it; Unknown is logged and shown with the context.
    Attachments attachmentsOf(const QString& databaseName, const QString& context);
    // Ends, as their records say, the limbo transactions that killed two-database runs
    // left in the connected data set, and logs what it did.
    void resolveLimbo();
    // Records the use of a data set on connect (status 2) and close (status 1): the status
    // in its information file (writeInfo) and its catalogue row refreshed from the open
    // database (updateList). Failures pass to the caller.
    void recordDataUse(const QString& dataPath, int status, bool writeInfo, bool updateList);
};

// The process's data module; valid between its construction and destruction.
TDM& dm();
bool dmExists();
