#pragma once
// The script one update step writes for isql, and its run: the frame every step shares
// (header, connection, optional SET NAMES, body, version stamp, EXIT) and the shipped
// files of the step's version folder.
// Documented routines: ExecIsqlScript (through Run), AppendErrDataupLog (IsqlRunner).
//
// The script names no database user or password: isql gets them in its environment.
// It lives in a private folder of its own, removed with the script object.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

class FbTransaction;

// Step result codes.
enum : int {
    dbuDone = 1,           // isql ran and reported no failure
    dbuIsqlFailed = 16,    // isql reported a failure, or the stamp did not arrive
    dbuIsqlNotStarted = 17,
    dbuFileMissing = 18,   // the written script or a required shipped file is missing
    dbuConversionFailed = 19,
};

// Called when a script without its stamp has run and the step's own work is still to
// come: the one point where a run can be cut off between the two (a test seam).
inline std::function<void(const QString& versionText)> StepScriptDoneHook;

// Called with the saved script just before isql starts on it: lets a measurement keep the
// script to run it again elsewhere (a seam; nothing in the program sets it).
inline std::function<void(const QString& scriptPath)> StepScriptWrittenHook;

// A text as an SQL string literal: quotes doubled. Throws std::invalid_argument for a
// control character, which no value pasted into a script may carry.
QString sqlQuote(const QString& text);

class TDbUpdateScript
{
public:
    enum Kind { System = 0, Accounting = 1 };

    // Builds the header, the connection line and, when setNames, "SET NAMES SJIS_0208;".
    // The database is the system database (kind System) or the chosen data set's
    // accounting database, as the environment record names them.
    TDbUpdateScript(Kind kind, int major, int minor1, int minor2, bool setNames);
    TDbUpdateScript(const TDbUpdateScript&) = delete;
    TDbUpdateScript& operator=(const TDbUpdateScript&) = delete;

    // One entry of the body; an entry of several lines keeps its inner line breaks as CR LF.
    void Add(const QString& entry);
    // The fixed statements of a resource (Shift_JIS lines), empty lines included.
    void AddResource(const QString& resourcePath);
    // The lines of a shipped file of the step's version folder, byte for byte, empty lines
    // dropped. False (nothing added) when the file does not exist.
    bool AddShippedFile(const QString& name);

    // Adds the stamp and "EXIT;", saves the script and runs isql on it: the step's result.
    int Run();

    // For a step with work of its own after the script: the script goes without the stamp,
    // and the step writes it with WriteStamp in the transaction of that work. A run cut
    // off between the two leaves the old version, so the next run does both again.
    void StampAfterWork() { m_stampInScript = false; }
    // The step's version row, written in `tr`; the caller commits it with its work.
    void WriteStamp(FbTransaction& tr) const;

    // The script as it would be saved (the stamp and EXIT included); for checks.
    QByteArray Text() const;
    QString VersionText() const; // "%d.%d.%d"
    QString VersionFolder() const; // sql folder + the version's digits
    // The database the script connects, as the connection line names it.
    QString DatabaseName() const;

private:
    QByteArray stampLines() const;
    // After the stamp's COMMIT, isql reads the version back over its own connection: its
    // newest VERSION row, or ACCVERSION row 1.
    QByteArray readBackLines() const;
    // Whether isql's output shows the database at the step's version.
    bool stampArrived(const QByteArrayList& output) const;

    Kind m_kind;
    bool m_stampInScript = true;
    int m_major, m_minor1, m_minor2;
    QString m_stampTime;
    std::vector<QByteArray> m_lines;
};
