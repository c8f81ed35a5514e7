#include "platform/db/FbTwoPhaseCommit.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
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
#include <QSet>

#include <firebird/Interface.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"
#include "platform/text/ProcessIdentity.h"

namespace {

// The prepare message: this marker and the run's name.
const QByteArray kMarker = "QXRUN ";
const char kPrepare = 'P';
const char kCommit = 'C';

// "<process>-<msecs>-<n>": unique, and naming the run's process (ProcessIdentity), so that a
// reader proves the run gone by the same rule as every other record of a run.
QString newRunName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(ProcessIdentity::This().Text())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(++counter);
}

// The process a run's name gives; false for a name an earlier build gave ("<computer>-<pid>-
// <msecs>-<n>").
bool processOfRun(const QString& run, ProcessIdentity& process)
{
    const QStringList parts = run.split(u'-');
    return parts.size() == 3 && ProcessIdentity::FromText(parts[0], process);
}

// The runs of this process whose commit is under way: without file locks, the only way this
// process can tell its own live run from one it has given up.
QSet<QString>& runsUnderWay()
{
    static QSet<QString> runs;
    return runs;
}
std::mutex& runsMutex()
{
    static std::mutex m;
    return m;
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

// The line of a record that names the process of its run.
const QByteArray kProcessLine = "process ";

// The run's record, held locked (flock) while the run is alive: its first line is the decision
// (one byte) and the run's name, then the run's process, "process <ProcessIdentity>
// <locked|unlocked>", then one line per side, "<transaction number> <database>". The name ties
// the record to its run's prepare messages whatever the file is called; the numbers find the
// run's transactions again when the engine has lost their prepare message, as a kill inside the
// engine's own commit can leave them. Where the folder's file system gives no locks (ENOLCK, as
// an NFS share without its lock service), the record is written unlocked and says so: its run is
// then alive for as long as the process its name gives is not proven gone.
class RunRecord
{
public:
    RunRecord(const QString& folder, const QString& run, const QList<Side>& sides)
        : m_folder(folder)
        , m_path(recordPath(folder, run))
        , m_run(run)
    {
        if (m_folder.isEmpty())
            throw FbError(QStringLiteral("No folder for the records of two-database commits is set."), 0, 0);
        {
            const std::lock_guard<std::mutex> hold(runsMutex());
            runsUnderWay().insert(m_run);
        }
        QDir().mkpath(m_folder);
        // Written and locked under a name of its own first: a record is never seen unlocked
        // while its run lives.
        const QByteArray temp = QFile::encodeName(m_path + QStringLiteral(".new"));
        m_fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            fail("create", temp);
        bool locked = true;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) { // made just now (O_EXCL): no one else holds it
            if (errno != ENOLCK && errno != EOPNOTSUPP)
                fail("lock", temp);
            locked = false;
        }
        const ProcessIdentity self = ProcessIdentity::This();
        if (!locked && !self.CanBeJudged()) {
            errno = ENOLCK; // neither a lock nor a process a reader could prove gone
            fail("lock", temp);
        }
        QByteArray text(1, kPrepare);
        text += ' ' + run.toLatin1() + '\n';
        text += kProcessLine + self.Text().toLatin1() + (locked ? " locked" : " unlocked") + '\n';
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
        const std::lock_guard<std::mutex> hold(runsMutex());
        runsUnderWay().remove(m_run);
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
        {
            const std::lock_guard<std::mutex> hold(runsMutex());
            runsUnderWay().remove(m_run); // a run that fails here decides nothing any more
        }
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
    QString m_run;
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

// Whether the run's process is proven gone (ProcessIdentity::IsGone). A run of this process is
// gone once its commit is over. A run an earlier build named (without its process's namespace)
// is never proven gone.
bool runGone(const QString& run)
{
    ProcessIdentity process;
    if (!processOfRun(run, process))
        return false;
    if (process.Text() != ProcessIdentity::This().Text())
        return process.IsGone();
    const std::lock_guard<std::mutex> hold(runsMutex());
    return !runsUnderWay().contains(run);
}

// Whether this computer can tell the run's end: it wrote the run, under a name that says so.
bool runOfThisComputer(const QString& run)
{
    ProcessIdentity process;
    return processOfRun(run, process) && !process.Host.isEmpty() && process.OfThisComputer();
}

// What a record says about its run: alive (locked by its process, or written unlocked by a
// process not proven gone), the decision, the databases. A file that is not proven this
// account's own record of the run (a link, another account's file or one others may write, or
// a record of another run under this name) is neither read nor removed: `refusal` says why, in
// the operator's words. A second name (the folder copied with hard links, as `cp -al` does)
// takes nothing from that proof: only this account may write the file and its text names the
// run; its other name stays where it is.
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
    if (fd < 0 || ::fstat(fd, &r.file) != 0 || !SameFile(r.file, named) || !S_ISREG(r.file.st_mode)
        || r.file.st_uid != ::geteuid() || WritableByOthers(r.file, fd) || r.file.st_size > kMaxRecordSize) {
        if (fd >= 0)
            ::close(fd);
        r.refusal = QStringLiteral("リンクか、この利用者のファイルでないか、他の利用者も書き込めるファイルです");
        return r;
    }
    const int lockError = ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
    QByteArray text(kMaxRecordSize, '\0');
    const ssize_t n = ::pread(fd, text.data(), size_t(text.size()), 0);
    ::close(fd);
    text.resize(n > 0 ? int(n) : 0);
    QList<QByteArray> lines = text.split('\n');
    const QByteArray ofRun = ' ' + run.toLatin1();
    if (lines[0] != QByteArray(1, kPrepare) + ofRun && lines[0] != QByteArray(1, kCommit) + ofRun) {
        r.refusal = QStringLiteral("ファイル名が示す実行の記録ではありません");
        return r;
    }
    r.commit = lines[0][0] == kCommit;
    bool writerUnlocked = false;
    if (lines.size() > 1 && lines[1].startsWith(kProcessLine)) {
        writerUnlocked = lines[1].endsWith(" unlocked");
        lines.removeAt(1);
    }
    // Held locked, or (its writer or this reader without locks) its process not proven gone.
    r.alive = lockError == EWOULDBLOCK || ((lockError != 0 || writerUnlocked) && !runGone(run));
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

// Removes the records a run was killed writing ("<run>.2pc.new", before their rename): a run of
// this computer whose process is gone, the file this account's own with one name and no
// longer locked by its writer. The run's transactions are found in limbo without it.
void removeUnfinishedRecords(const QString& folder)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.2pc.new")}, QDir::Files | QDir::Hidden)) {
        if (!runGone(file.chopped(8)))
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

// What the operator is told of a run left in limbo: its rows can be neither read nor written
// until it is ended, why it was not, and what to do.
QString undecidedText(const QString& database, const QString& why, const QString& remedy)
{
    return QStringLiteral("2つのデータベースにまたがる書き込みが中断され、未確定のまま残っています。"
                          "未確定の行は読み書きできません。\r%1\r%2\r%3")
        .arg(database, why, remedy);
}

// Ends the limbo transactions of one run in db; false when the run stays open there, which
// undecided is told.
bool resolveRun(FbDatabase& db, const QString& run, qint64 recorded, bool commit, QStringList& log,
                QStringList& undecided)
{
    bool done = true;
    for (const qint64 id : runTransactions(db, run, recorded)) {
        try {
            endLimbo(db, id, commit);
            log << QStringLiteral("%1: 中断された書き込み %3 のトランザクション %2 を、記録のとおり%4しました。")
                       .arg(db.DatabaseName())
                       .arg(id)
                       .arg(run, commit ? QStringLiteral("確定（コミット）") : QStringLiteral("取り消し（ロールバック）"));
        } catch (const FbError& e) {
            log << QStringLiteral("%1: 中断された書き込み %3 のトランザクション %2 を終えられず、未確定のまま残りました: %4")
                       .arg(db.DatabaseName())
                       .arg(id)
                       .arg(run, e.Message());
            undecided << undecidedText(db.DatabaseName(), e.Message(),
                                       QStringLiteral("データベースを使用できる状態にしてから、データを開き直して下さい。"));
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

QStringList FbTwoPhaseCommit::ResolveLimbo(FbDatabase& db, QStringList* undecidedRuns)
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
    QStringList log, undecided;
    for (const QString& run : runs) {
        const RecordState record = folder.isEmpty() ? RecordState() : readRecord(folder, run);
        if (!record.refusal.isEmpty()) {
            // Whatever stands under the name may be planted: the run is left in limbo, the file
            // where it is, for an administrator.
            const QString path = recordPath(folder, run);
            log << QStringLiteral("%1: %2。そのままにし、実行 %3 は未確定のまま残しました。").arg(path, record.refusal, run);
            if (!runTransactions(db, run, 0).isEmpty())
                undecided << undecidedText(
                    db.DatabaseName(),
                    QStringLiteral("その記録ファイル「%1」は%2。記録が確かめられないため、確定も取り消しも行いませんでした。")
                        .arg(path, record.refusal),
                    QStringLiteral("記録ファイルを、この利用者だけが書き込める、この利用者の通常のファイルに戻して"
                                   "（リンクならその先のファイルをコピーして置き換え、所有者と権限を直して）から、"
                                   "データを開き直して下さい。"));
            continue;
        }
        if (record.alive || (!record.exists && !runGone(run))) {
            // Alive to this computer's eyes, as far as it can tell: a run of another computer
            // (or of this one under a name it had before) that holds rows here is told.
            if (!runOfThisComputer(run) && !runTransactions(db, run, 0).isEmpty()) {
                log << QStringLiteral("%1: 書き込み %2 は、このコンピュータのプログラムのものと確かめられないため、"
                                      "未確定のまま残しました。")
                           .arg(db.DatabaseName(), run);
                undecided << undecidedText(
                    db.DatabaseName(),
                    QStringLiteral("書き込み %1 は別のコンピュータ（または名前を変える前のこのコンピュータ）のプログラムのもので、"
                                   "そのプログラムが終わったかどうかをこのコンピュータからは確かめられないため、"
                                   "確定も取り消しも行いませんでした。")
                        .arg(run),
                    QStringLiteral("書き込んだコンピュータでデータを開き直して下さい。そのプログラムがもうどこでも動いていない場合は、"
                                   "記録ファイル（%1）を添えて管理者に連絡して下さい。")
                        .arg(recordPath(folder, run)));
            }
            continue;
        }
        const bool commit = record.exists && record.commit;
        if (record.exists && record.file.st_nlink > 1)
            log << QStringLiteral("%1: 別の名前（ハードリンク）を持つ記録です。この利用者だけが書き込めるファイルのため、"
                                  "記録のとおりに処理します。別の名前はそのまま残ります。")
                       .arg(recordPath(folder, run));
        qint64 recordedHere = 0;
        for (const Side& side : record.sides)
            if (side.database == db.DatabaseName())
                recordedHere = side.transaction;
        bool done = resolveRun(db, run, recordedHere, commit, log, undecided);
        // The other databases of the run: the same decision there.
        for (const Side& side : record.sides) {
            if (side.database == db.DatabaseName())
                continue;
            FbDatabase other;
            other.SetDatabaseName(side.database);
            other.SetParams(db.Params());
            try {
                other.Open();
                done = resolveRun(other, run, side.transaction, commit, log, undecided) && done;
            } catch (const FbError& e) {
                // A work copy that is gone holds nothing in limbo; one that cannot be reached now may.
                if (!other.Host().isEmpty() || QFileInfo::exists(side.database)) {
                    log << QStringLiteral("%1: 中断された書き込み %2 を終えられません: %3").arg(side.database, run, e.Message());
                    undecided << undecidedText(side.database, e.Message(),
                                               QStringLiteral("このデータベースに接続できる状態にしてから、データを開き直して下さい。"));
                    done = false;
                }
            }
            other.Close();
        }
        // The record goes only once no database it names holds the run in limbo.
        if (done && record.exists)
            removeRecord(folder, run, record);
    }
    if (undecidedRuns)
        *undecidedRuns = undecided;
    return log;
}
