#include "platform/db/FbTwoPhaseCommit.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <firebird/Interface.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

namespace {

// The prepare message: this marker and the run's name.
const QByteArray kMarker = "QXRUN ";
const char kPrepare = 'P';
const char kCommit = 'C';

// This computer's name as a run name carries it: letters, digits, "_" and "." only.
QString hostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    QString host = QString::fromLocal8Bit(name);
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]")), QStringLiteral("_"));
    return host;
}

// "<host>-<pid>-<msecs>-<n>": unique on this computer and telling whose run it was.
QString newRunName()
{
    static std::atomic<int> counter{0};
    const QString host = hostName();
    return QStringLiteral("%1-%2-%3-%4")
        .arg(host)
        .arg(::getpid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(++counter);
}

QString recordPath(const QString& folder, const QString& run)
{
    return QDir(folder).filePath(run + QStringLiteral(".2pc"));
}

// One side of a run: the database as its connection names it and the run's transaction there.
struct Side
{
    QString database;
    qint64 transaction = 0;
};

// The run's record, held locked (flock) while the run is alive: its first line is the decision
// (one byte) and the run's name, then one line per side, "<transaction number> <database>". The
// name ties the record to its run's prepare messages whatever the file is called; the numbers
// find the run's transactions again when the engine has lost their prepare message, as a kill
// inside the engine's own commit can leave them.
class RunRecord
{
public:
    RunRecord(const QString& folder, const QString& run, const QList<Side>& sides)
        : m_folder(folder)
        , m_path(recordPath(folder, run))
    {
        if (m_folder.isEmpty())
            throw FbError(QStringLiteral("No folder for the records of two-database commits is set."), 0, 0);
        QDir().mkpath(m_folder);
        // Written and locked under a name of its own first: a record is never seen unlocked
        // while its run lives.
        const QByteArray temp = QFile::encodeName(m_path + QStringLiteral(".new"));
        m_fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            fail("create", temp);
        QByteArray text(1, kPrepare);
        text += ' ' + run.toLatin1() + '\n';
        for (const Side& side : sides)
            text += QByteArray::number(side.transaction) + ' ' + QFile::encodeName(side.database) + '\n';
        if (::write(m_fd, text.constData(), size_t(text.size())) != text.size() || ::fsync(m_fd) != 0)
            fail("write", temp);
        FaultPoint("two-phase-record-written");
        if (::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0)
            fail("create", temp);
        syncFolder();
    }
    ~RunRecord()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // One byte at the start, made durable before either side commits.
    void DecideCommit()
    {
        if (::pwrite(m_fd, &kCommit, 1, 0) != 1 || ::fdatasync(m_fd) != 0)
            fail("write", QFile::encodeName(m_path));
    }
    void Remove()
    {
        ::unlink(QFile::encodeName(m_path).constData());
        syncFolder();
    }

private:
    [[noreturn]] void fail(const char* step, const QByteArray& file)
    {
        const int err = errno;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
            ::unlink(file.constData());
        }
        throw FbError(QStringLiteral("Cannot %1 the record of a two-database commit %2: %3")
                          .arg(QLatin1String(step), m_path, QString::fromLocal8Bit(strerror(err))),
                      0, 0);
    }
    void syncFolder()
    {
        const int dir = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

    QString m_folder;
    QString m_path;
    int m_fd = -1;
};

void release(Firebird::ITransaction*& t)
{
    if (t) {
        t->release();
        t = nullptr;
    }
}

// Ends a transaction with commit or rollback; the interface is gone afterwards either way.
void finish(Firebird::ITransaction*& t, bool commit)
{
    if (!t)
        return;
    FbApi::Status st;
    try {
        FbApi::Call([&] {
            if (commit)
                t->commit(&st);
            else
                t->rollback(&st);
        });
        t = nullptr; // released by a successful end
    } catch (const FbError&) {
        release(t);
        throw;
    }
}

// What a record says about its run: alive (locked by its process), the decision, the databases.
// A file that is not proven this account's own record of the run (a link, a second name, another
// account's file or one others may write, or a record of another run under this name) is
// neither read nor removed: `refusal` says why, for the log.
struct RecordState
{
    bool exists = false;
    QString refusal;
    bool alive = false;
    bool commit = false;
    QList<Side> sides;
    struct stat file {};
};

// The largest record read: a run's name and two databases' names.
constexpr qsizetype kMaxRecordSize = 16384;

RecordState readRecord(const QString& folder, const QString& run)
{
    RecordState r;
    const QByteArray name = QFile::encodeName(recordPath(folder, run));
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0)
        return r;
    r.exists = true;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &r.file) != 0 || !SameFile(r.file, named) || !IsOwnPlainFile(r.file)
        || WritableByOthers(r.file) || r.file.st_size > kMaxRecordSize) {
        if (fd >= 0)
            ::close(fd);
        r.refusal = QStringLiteral("not a file of this account's own with one name that only it may write");
        return r;
    }
    r.alive = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    QByteArray text(kMaxRecordSize, '\0');
    const ssize_t n = ::pread(fd, text.data(), size_t(text.size()), 0);
    ::close(fd);
    text.resize(n > 0 ? int(n) : 0);
    const QList<QByteArray> lines = text.split('\n');
    const QByteArray ofRun = ' ' + run.toLatin1();
    if (lines[0] != QByteArray(1, kPrepare) + ofRun && lines[0] != QByteArray(1, kCommit) + ofRun) {
        r.refusal = QStringLiteral("not the record of the run its name gives");
        return r;
    }
    r.commit = lines[0][0] == kCommit;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        if (space > 0)
            r.sides.append({QFile::decodeName(lines[i].mid(space + 1)), lines[i].left(space).toLongLong()});
    }
    return r;
}

// Removes a record read as proven, while its name still stands for that file.
void removeRecord(const QString& folder, const QString& run, const RecordState& record)
{
    const QByteArray name = QFile::encodeName(recordPath(folder, run));
    struct stat named {};
    if (::lstat(name.constData(), &named) == 0 && SameFile(named, record.file))
        ::unlink(name.constData());
}

// A run of another computer, or of a process of this one that still lives, is not ours to end.
bool ownDeadRun(const QString& run)
{
    const QStringList parts = run.split(u'-');
    if (parts.size() < 4)
        return false;
    if (parts.mid(0, parts.size() - 3).join(u'-') != hostName())
        return false;
    const pid_t pid = parts[parts.size() - 3].toInt();
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the records a run was killed writing ("<run>.2pc.new", before their rename): a run of
// this computer whose process is gone, the file this account's own with one name and no
// longer locked by its writer. The run's transactions are found in limbo without it.
void removeUnfinishedRecords(const QString& folder)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.2pc.new")}, QDir::Files | QDir::Hidden)) {
        if (!ownDeadRun(file.chopped(8)))
            continue;
        RemoveIfWriterGone(dirFd, QFile::encodeName(file).constData());
    }
    ::close(dirFd);
}

// The transactions in limbo in db, from the engine's own account of transaction states
// (what gfix -list reads): a transaction cut inside its commit may be in limbo there with
// its prepare message already gone.
QSet<qint64> limboTransactions(FbDatabase& db)
{
    const unsigned char items[] = {isc_info_limbo, isc_info_end};
    for (unsigned size = 4096;; size *= 4) {
        std::vector<unsigned char> reply(size);
        FbApi::Status st;
        FbApi::Call([&] { db.Attachment()->getInfo(&st, sizeof items, items, size, reply.data()); });
        QSet<qint64> ids;
        bool truncated = false;
        for (unsigned p = 0; p + 3 <= size && reply[p] != isc_info_end;) {
            if (reply[p] == isc_info_truncated) {
                truncated = true;
                break;
            }
            const unsigned length = reply[p + 1] | (unsigned(reply[p + 2]) << 8);
            if (p + 3 + length > size || length > 8) {
                truncated = true;
                break;
            }
            if (reply[p] == isc_info_limbo) {
                quint64 id = 0;
                for (unsigned i = 0; i < length; ++i)
                    id |= quint64(reply[p + 3 + i]) << (8 * i);
                ids.insert(qint64(id));
            }
            p += 3 + length;
        }
        if (!truncated)
            return ids;
        if (size >= (1u << 24))
            throw FbError(QStringLiteral("The list of transactions in limbo of %1 is too long.").arg(db.DatabaseName()), 0, 0);
    }
}

// The prepare messages kept in db, by transaction: the run's name for this program's runs,
// empty for another program's.
QHash<qint64, QString> prepareMessages(FbDatabase& db)
{
    QHash<qint64, QString> runs;
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT RDB$TRANSACTION_ID, RDB$TRANSACTION_DESCRIPTION FROM RDB$TRANSACTIONS "
                                 "WHERE RDB$TRANSACTION_STATE = 1"));
    for (q.Open(); !q.Eof(); q.Next()) {
        const QByteArray message = q.Field(1).AsBytes();
        runs.insert(q.Field(0).AsInt64(), message.startsWith(kMarker)
                                              ? QString::fromLatin1(message.mid(kMarker.size()).trimmed())
                                              : QString());
    }
    q.Close();
    tr.Commit();
    return runs;
}

// The transactions of run in limbo in db: those whose prepare message names it, and the one
// its record names there (recorded, 0 for none) when that has lost its message.
QList<qint64> runTransactions(FbDatabase& db, const QString& run, qint64 recorded)
{
    const QSet<qint64> limbo = limboTransactions(db);
    const QHash<qint64, QString> messages = prepareMessages(db);
    QList<qint64> ids;
    for (auto it = messages.begin(); it != messages.end(); ++it)
        if (it.value() == run && limbo.contains(it.key()))
            ids << it.key();
    if (recorded > 0 && limbo.contains(recorded) && !messages.contains(recorded))
        ids << recorded;
    return ids;
}

// Ends one limbo transaction of db: reconnected by its number, then committed or rolled back.
// (The services' limbo repair reads the prepare message as the engine's own description of a
// distributed transaction and refuses the run's name.)
void endLimbo(FbDatabase& db, qint64 id, bool commit)
{
    unsigned char number[8];
    for (int i = 0; i < 8; ++i)
        number[i] = static_cast<unsigned char>(quint64(id) >> (8 * i));
    const unsigned length = quint64(id) > 0xFFFFFFFFu ? 8 : 4;
    FbApi::Status st;
    Firebird::ITransaction* t = nullptr;
    FbApi::Call([&] { t = db.Attachment()->reconnectTransaction(&st, length, number); });
    finish(t, commit);
}

// Ends the limbo transactions of one run in db; false when the run stays open there.
bool resolveRun(FbDatabase& db, const QString& run, qint64 recorded, bool commit, QStringList& log)
{
    bool done = true;
    for (const qint64 id : runTransactions(db, run, recorded)) {
        try {
            endLimbo(db, id, commit);
            log << QStringLiteral("%1: transaction %2 of run %3 %4")
                       .arg(db.DatabaseName())
                       .arg(id)
                       .arg(run, commit ? QStringLiteral("committed") : QStringLiteral("rolled back"));
        } catch (const FbError& e) {
            log << QStringLiteral("%1: transaction %2 of run %3 left in limbo: %4")
                       .arg(db.DatabaseName())
                       .arg(id)
                       .arg(run, e.Message());
            done = false;
        }
    }
    return done;
}

// The number a transaction has in its database.
qint64 transactionNumber(Firebird::ITransaction* t)
{
    const unsigned char items[] = {isc_info_tra_id};
    unsigned char reply[16] = {};
    FbApi::Status st;
    FbApi::Call([&] { t->getInfo(&st, sizeof items, items, sizeof reply, reply); });
    if (reply[0] != isc_info_tra_id)
        throw FbError(QStringLiteral("The engine did not tell a transaction's number."), 0, 0);
    const unsigned length = reply[1] | (unsigned(reply[2]) << 8);
    quint64 id = 0;
    for (unsigned i = 0; i < length && i < 8; ++i)
        id |= quint64(reply[3 + i]) << (8 * i);
    return qint64(id);
}

} // namespace

void FbTwoPhaseCommit::Commit(Firebird::ITransaction*& a, FbDatabase& first, Firebird::ITransaction*& b,
                              FbDatabase& second)
{
    const QString run = newRunName();
    std::unique_ptr<RunRecord> record;
    try {
        const QString& folder = !first.TwoPhaseRecordFolder().isEmpty() ? first.TwoPhaseRecordFolder()
                                                                         : second.TwoPhaseRecordFolder();
        record = std::make_unique<RunRecord>(folder, run,
                                             QList<Side>{{first.DatabaseName(), transactionNumber(a)},
                                                         {second.DatabaseName(), transactionNumber(b)}});
        const QByteArray message = kMarker + run.toLatin1();
        const auto* bytes = reinterpret_cast<const unsigned char*>(message.constData());
        FbApi::Status st;
        FbApi::Call([&] { a->prepare(&st, unsigned(message.size()), bytes); });
        FaultPoint("two-phase-first-prepared");
        FbApi::Call([&] { b->prepare(&st, unsigned(message.size()), bytes); });
        FaultPoint("two-phase-prepared");
        record->DecideCommit();
    } catch (const FbError&) {
        // Nothing was decided: both sides go back, prepared or not. A side that cannot is
        // released; a prepared one is rolled back by the next resolution, as no record says commit.
        for (Firebird::ITransaction** side : {&a, &b}) {
            try {
                finish(*side, false);
            } catch (const FbError&) {
                // the failure reported is the one that stopped the commit
            }
        }
        if (record)
            record->Remove();
        throw;
    }
    FaultPoint("two-phase-decided");
    try {
        finish(a, true);
        FaultPoint("two-phase-first-committed");
        finish(b, true);
    } catch (const FbError&) {
        release(b); // the record says commit: the next resolution finishes what is left
        throw;
    }
    record->Remove();
}

QStringList FbTwoPhaseCommit::ResolveLimbo(FbDatabase& db)
{
    // The runs in limbo here and the runs whose records are left: a run may have left its
    // limbo on the other database only, or with no prepare message at all.
    const QString& folder = db.TwoPhaseRecordFolder();
    if (!folder.isEmpty())
        removeUnfinishedRecords(folder);
    QStringList runs;
    for (const QString& run : prepareMessages(db))
        if (!run.isEmpty() && !runs.contains(run))
            runs << run;
    if (!folder.isEmpty())
        for (const QString& file : QDir(folder).entryList({QStringLiteral("*.2pc")},
                                                          QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
            if (const QString run = file.chopped(4); !runs.contains(run))
                runs << run;
    QStringList log;
    for (const QString& run : runs) {
        const RecordState record = folder.isEmpty() ? RecordState() : readRecord(folder, run);
        if (!record.refusal.isEmpty()) {
            // Whatever stands under the name may be planted: the run is left in limbo, the file
            // where it is, for an administrator.
            log << QStringLiteral("%1: %2; left in place, and run %3 left undecided")
                       .arg(recordPath(folder, run), record.refusal, run);
            continue;
        }
        if (record.alive || (!record.exists && !ownDeadRun(run)))
            continue;
        const bool commit = record.exists && record.commit;
        qint64 recordedHere = 0;
        for (const Side& side : record.sides)
            if (side.database == db.DatabaseName())
                recordedHere = side.transaction;
        bool done = resolveRun(db, run, recordedHere, commit, log);
        // The other databases of the run: the same decision there.
        for (const Side& side : record.sides) {
            if (side.database == db.DatabaseName())
                continue;
            FbDatabase other;
            other.SetDatabaseName(side.database);
            other.SetParams(db.Params());
            try {
                other.Open();
                done = resolveRun(other, run, side.transaction, commit, log) && done;
            } catch (const FbError& e) {
                // A work copy that is gone holds nothing in limbo; one that cannot be reached now may.
                if (!other.Host().isEmpty() || QFileInfo::exists(side.database)) {
                    log << QStringLiteral("%1: run %2 not resolved: %3").arg(side.database, run, e.Message());
                    done = false;
                }
            }
            other.Close();
        }
        // The record goes only once no database it names holds the run in limbo.
        if (done && record.exists)
            removeRecord(folder, run, record);
    }
    return log;
}
