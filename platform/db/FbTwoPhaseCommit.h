#pragma once
// The commit of a transaction over two databases in two phases, with a record of the run
// that outlives the process: the record is written ("prepare"), both sides are prepared
// with a message naming the run, the record then says "commit", both sides commit, and the
// record goes. A run killed on the way leaves prepared (limbo) transactions, which block
// every reader of the rows they touched; ResolveLimbo ends them as the run's record says:
// committed when both sides were prepared and the record says commit, else rolled back.
// The record holds the run's transaction number on each side: a kill inside the engine's
// own commit can leave a transaction in limbo whose prepare message is already gone.

#include <QString>
#include <QStringList>

namespace Firebird { class ITransaction; }
class FbDatabase;

class FbTwoPhaseCommit
{
public:
    // Commits a (started on first) and b (started on second) together, the run's record in
    // the record folder of first (of second when first names none); both are released
    // (set to nullptr) on every way out. Throws FbError; a failure before the decision rolls
    // both back, one after it leaves the rest to ResolveLimbo.
    static void Commit(Firebird::ITransaction*& a, FbDatabase& first, Firebird::ITransaction*& b,
                       FbDatabase& second);

    // For a connected database: ends the limbo transactions of this computer's two-database
    // runs as their records in db's record folder say, on every database a record names
    // (reconnected with db's account). The transactions in limbo come from each database's
    // own limbo information, matched to a run by its prepare message or by the number its
    // record holds; a record goes only once no database it names holds its run in limbo.
    // A run still alive is left alone: its record locked, or, where the record folder gives no
    // locks, the process the record names not proven gone. Only a record proven this account's
    // own record of its run is read or removed (no link, writable by no other account, naming
    // the run its file name gives; a second name of it stays); any other file under a run's
    // name is left in place, its run left undecided, and named in the log. A record a killed
    // run left half made ("<run>.2pc.new", before its rename; the run prepared nothing) is
    // removed first when it is this account's own file of a run of this computer whose
    // process is gone and nothing holds it locked.
    // One Japanese line per transaction ended or left, for the caller's log; undecided (when
    // given) gets, per run this database or one its record names is left in limbo by, what the
    // operator is to be told: what is wrong and how to put it right.
    static QStringList ResolveLimbo(FbDatabase& db, QStringList* undecided = nullptr);
};
