// The data-set information file, the catalogue lock read and the saved screen values.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TDataInfomation.h"
#include "core/TGamenKeyValue.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"

namespace {

using DataInfomationTest = DmTest;

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray("<none>");
}

// One record shared by the tests, with values that differ from a fresh record so that a key lost
// on the way is noticed. TANTO, BUMON, BUMONCNT, SHARE_STATUS and UPDATE_LOCK keep their defaults,
// which the whole-file test expects as 0, 0, 0, 1 and 0. The names use 髙 and ①, which code page
// 932 has but plain JIS X 0208 does not, so a converter for the narrower set would lose them.
TDataInfomationRec sampleRecord()
{
    TDataInfomationRec r;
    r.STATUS = 2;
    r.OPCODE = 100010;
    r.OPERATOR = QStringLiteral("山田太郎");
    r.DATALISTNAME = QStringLiteral("髙橋商店①");
    r.CODE = QStringLiteral("D0001");
    r.DATAKBN = 2;
    r.CODEKBN = 3;
    r.SHOUGOU = QStringLiteral("株式会社髙橋商店");
    r.KANA = QStringLiteral("ﾀｶﾊｼ");
    r.NENDO = 2019;
    r.KISHU = QStringLiteral("2019/04/01");
    r.KIMATU = QStringLiteral("2020/03/31");
    r.SITEN = 1;
    r.SITENCNT = 3;
    r.SIWAKE = 12;
    r.TOTALSIWAKE = 15;
    r.MAJOR = 10;
    r.MINOR1 = 1;
    r.MINOR2 = 2;
    r.VERSION2 = QStringLiteral("10版");
    r.GASSANKBN = 1;
    r.USEMYNUMBER = 1;
    return r;
}

TEST_F(DataInfomationTest, RoundTripWithJapaneseText)
{
    const QString dir = folder.Root() + QStringLiteral("/set");
    QDir().mkpath(dir);
    TDataInfomation info;
    const TDataInfomationRec written = sampleRecord();
    info.WriteIniFile(dir, QString(), written);

    // Shift_JIS on disk.
    QFile f(TDataInfomation::IniFileName(dir));
    // The raw bytes are checked before the file is read back: a wrong encoding used alike for
    // writing and reading would still pass the round trip.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(Cp932::FromUnicode(QStringLiteral("髙橋商店①"))));
    // Three fields share one key: MAJOR 10, MINOR1 1 and MINOR2 2 are joined by dots, and the read
    // below has to split them again.
    EXPECT_TRUE(bytes.contains("VERSION1=10.1.2"));

    // A fresh record, so each value checked below can only come from the file.
    TDataInfomationRec read;
    ASSERT_TRUE(info.ReadIniFile(QString(), dir, read));
    EXPECT_EQ(read.STATUS, 2);
    EXPECT_EQ(read.OPCODE, 100010);
    EXPECT_EQ(read.OPERATOR, written.OPERATOR);
    EXPECT_EQ(read.DATALISTNAME, written.DATALISTNAME);
    EXPECT_EQ(read.SHOUGOU, written.SHOUGOU);
    EXPECT_EQ(read.KANA, written.KANA);
    EXPECT_EQ(read.KISHU, written.KISHU);
    EXPECT_EQ(read.CODEKBN, 3);
    EXPECT_EQ(read.SITENCNT, 3);
    EXPECT_EQ(read.TOTALSIWAKE, 15);
    EXPECT_EQ(read.MAJOR, 10);
    EXPECT_EQ(read.MINOR1, 1);
    EXPECT_EQ(read.MINOR2, 2);
    EXPECT_EQ(read.VERSION2, written.VERSION2);
    EXPECT_EQ(read.GASSANKBN, 1);
    EXPECT_EQ(read.USEMYNUMBER, 1);
}

// The file as written by hand from the table of keys: the status section, then the
// summary, each erased and written anew after what the file holds besides them.
TEST_F(DataInfomationTest, WholeFileIsWrittenInTheOrderOfItsKeys)
{
    const QString dir = folder.Root() + QStringLiteral("/set");
    QDir().mkpath(dir);
    {
        QFile old(TDataInfomation::IniFileName(dir));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // STATUS=9, STRAY=1 and CODE=X sit in the two sections that get erased and must be gone
        // afterwards, even STRAY, which no field of the record maps to. The comment line and
        // [OTHER] must survive, and since the rewritten sections are appended, [OTHER] ends up in
        // front of [DATASTS] although it stood after it here.
        old.write("; kept\r\n[DATASTS]\r\nSTATUS=9\r\nSTRAY=1\r\n[OTHER]\r\nK=v\r\n[DATAINFO]\r\nCODE=X\r\n");
    }
    TDataInfomation info;
    ASSERT_TRUE(info.WriteIniFile(dir, QString(), sampleRecord()));
    // This process: its computer's machine id and name, its boot, process-id namespace, pid and
    // start time, read by hand.
    const auto line = [](const char* path) {
        // These files hold their value in the first line; trimming removes the line end, which
        // would otherwise land inside the expected RUN value. A file that does not open gives an
        // empty part.
        QFile f(QString::fromLatin1(path));
        return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray();
    };
    const QByteArray stat = line("/proc/self/stat");
    // The inode number of the namespace link identifies the process-id namespace; a pid alone
    // means nothing outside the namespace that issued it.
    struct stat pidSpace {};
    ASSERT_EQ(::stat("/proc/self/ns/pid", &pidSpace), 0);
    // Six parts joined by dots. The process name in the stat line stands in parentheses and may
    // itself hold blanks or parentheses, so the split starts two characters after the last one, at
    // field 3, the state. Index 19 from there is field 22, the start time. The first three values
    // go in with a single call, so nothing inside one of them is taken for a placeholder of
    // another.
    const QString run = QStringLiteral("%1.%2.%3.%4.%5.%6")
                            .arg(QString::fromLatin1(line("/etc/machine-id")),
                                 QSysInfo::machineHostName().replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_")),
                                 QString::fromLatin1(line("/proc/sys/kernel/random/boot_id")).remove(u'-'))
                            .arg(pidSpace.st_ino)
                            .arg(QCoreApplication::applicationPid())
                            .arg(QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19)));
    // RUN stands between STATUS and OPCODE, and fields left at their defaults are written too,
    // such as TANTO=0 and SHARE_STATUS=1. Lines end in CR LF, the last one included. A new key or
    // a changed order in the writer has to be repeated here.
    const QString expected = QStringLiteral("; kept\r\n[OTHER]\r\nK=v\r\n"
                                            "[DATASTS]\r\nSTATUS=2\r\nRUN=%1\r\nOPCODE=100010\r\nOPERATOR=山田太郎\r\n"
                                            "SHARE_STATUS=1\r\nUPDATE_LOCK=0\r\n"
                                            "[DATAINFO]\r\nDATALISTNAME=髙橋商店①\r\nCODE=D0001\r\nDATAKBN=2\r\nCODEKBN=3\r\n"
                                            "SHOUGOU=株式会社髙橋商店\r\nKANA=ﾀｶﾊｼ\r\nNENDO=2019\r\nKISHU=2019/04/01\r\n"
                                            "KIMATU=2020/03/31\r\nTANTO=0\r\nSITEN=1\r\nSITENCNT=3\r\nBUMON=0\r\nBUMONCNT=0\r\n"
                                            "SIWAKE=12\r\nTOTALSIWAKE=15\r\nVERSION1=10.1.2\r\nVERSION2=10版\r\nGASSANKBN=1\r\n"
                                            "USEMYNUMBER=1\r\n")
                                 .arg(run);
    QFile f(TDataInfomation::IniFileName(dir));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, so order, line ends and encoding are all held at once.
    EXPECT_EQ(f.readAll(), Cp932::FromUnicode(expected));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("qxacc.ini")}); // no temporary file left
}

TEST_F(DataInfomationTest, WritersOfStatusAndOperator)
{
    const QString dir = folder.Root() + QStringLiteral("/set");
    QDir().mkpath(dir);
    TDataInfomation info;
    TDataInfomationRec rec = sampleRecord();
    // Operator code 0 means nobody is using the data set. The record still carries a name, yet
    // neither OPCODE nor OPERATOR may be written.
    rec.OPCODE = 0;
    // A section name limits the write to that section, so DATAINFO does not appear; the empty name
    // used by the other tests writes both.
    info.WriteIniFile(dir, QStringLiteral("DATASTS"), rec);
    // This one reader serves the whole test: the values expected further down were written after
    // it was made, so its reads have to follow the file.
    const TIniFile ini(TDataInfomation::IniFileName(dir));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("DATAINFO")));

    // WriteDataStatus gets no operator as an argument; it takes number and name from the signed-on
    // operator in SystemDef.
    SystemDef().OPNO = 100011;
    SystemDef().OPNAME = QStringLiteral("佐藤花子");
    info.WriteDataStatus(dir, 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), 0), 100011);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR"), {}), QStringLiteral("佐藤花子"));
    // Status 1 is the free state: going back to it removes the operator's two keys instead of
    // leaving the last user in the file.
    info.WriteDataStatus(dir, 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 1);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")));

    // The server modes write nothing.
    info.Mode = 1;
    // Status 4 must not arrive: the file still holds the 1 written while Mode had its initial
    // value.
    info.WriteDataStatus(dir, 4);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 1);
}

TEST_F(DataInfomationTest, ReadingMissingAndPartialFiles)
{
    TDataInfomation info;
    TDataInfomationRec rec;
    // A value that is neither a default nor expected below, to prove that a failed read resets the
    // record instead of leaving the caller's old content in it.
    rec.STATUS = 7;
    EXPECT_FALSE(info.ReadIniFile(QString(), folder.Root() + QStringLiteral("/nothing"), rec));
    // A file that is simply absent reads as free, status 1, although the call returns false. A
    // file that is present but refused gives status 0 instead; see
    // AForeignOrUnreadableFileIsRefusedAndLeftAsItIs.
    EXPECT_EQ(rec.STATUS, 1);
    EXPECT_EQ(rec.SHARE_STATUS, 1);

    const QString dir = folder.Root() + QStringLiteral("/partial");
    QDir().mkpath(dir);
    TIniFile ini(TDataInfomation::IniFileName(dir));
    // With no DATALISTNAME in the file, the company name SHOUGOU takes its place as the name of
    // the data set.
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("有限会社テスト"));
    // The key exists but is empty, which has to read as version 0.0.0 and not as an error.
    ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("VERSION1"), QString());
    ASSERT_TRUE(info.ReadIniFile(QString(), dir, rec));
    EXPECT_EQ(rec.DATALISTNAME, QStringLiteral("有限会社テスト"));
    EXPECT_EQ(rec.MAJOR, 0);
    EXPECT_EQ(rec.MINOR1, 0);
    EXPECT_EQ(rec.MINOR2, 0);
    // There is no DATASTS section at all, and a missing status counts as 1.
    EXPECT_EQ(rec.STATUS, 1);
}

// An information file that is not this folder's own Shift_JIS ini file is neither read nor
// written over: the data set reads as "no information" (not free), the operator is told the
// file's name, and the file, and another data set's file it may stand for, stay as they were.
TEST_F(DataInfomationTest, AForeignOrUnreadableFileIsRefusedAndLeftAsItIs)
{
    // The numeric value also names the case's folder, set-0 to set-3, so no case finds what
    // another one left.
    enum class Kind { Garbage, NoSection, LinkToOtherSet, SecondNameOfOtherSet };
    struct Case
    {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"garbage bytes", Kind::Garbage},
        {"text without a section", Kind::NoSection},
        {"a link to another data set's file", Kind::LinkToOtherSet},
        {"a second name of another data set's file", Kind::SecondNameOfOtherSet},
    };
    TDataInfomation info;
    const QString other = folder.Root() + QStringLiteral("/other");
    QDir().mkpath(other);
    TDataInfomationRec otherRec = sampleRecord();
    // The other data set is marked 3, so if its file were read through the link or the second
    // name, the status would be 3 and not the expected 0.
    otherRec.STATUS = 3;
    info.WriteIniFile(other, QString(), otherRec);
    const QString otherFile = TDataInfomation::IniFileName(other);
    const auto hashOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray("<none>");
    };
    const QByteArray otherBefore = hashOf(otherFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder.Root() + QStringLiteral("/set-%1").arg(int(c.kind));
        QDir().mkpath(dir);
        const QString file = TDataInfomation::IniFileName(dir);
        switch (c.kind) {
        case Kind::Garbage: {
            QByteArray garbage;
            // A fixed pattern instead of random bytes, so a failure repeats. It begins 13, 110,
            // 207; as 97 is odd, each run of 256 steps takes every byte value once, zero bytes and
            // line ends among them.
            for (int i = 0; i < 512; ++i)
                garbage += char((i * 97 + 13) & 0xFF);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(garbage);
            break;
        }
        case Kind::NoSection: {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Well-formed key lines with familiar names, but no section header above them. Were
            // they accepted, STATUS=1 would make the data set look free.
            f.write("STATUS=1\r\nOPCODE=0\r\n");
            break;
        }
        case Kind::LinkToOtherSet:
            ASSERT_TRUE(QFile::link(otherFile, file));
            break;
        case Kind::SecondNameOfOtherSet:
            // A hard link cannot be told from a normal file by its type; only the link count shows
            // it. From here on the other data set's file has two names as well, so this case
            // stands last.
            ASSERT_EQ(::link(QFile::encodeName(otherFile).constData(), QFile::encodeName(file).constData()), 0);
            break;
        }
        // Opening follows a symbolic link, so in the link case this is the hash of the other data
        // set's file.
        const QByteArray before = hashOf(file);
        messages.shown.clear();
        TDataInfomationRec rec;
        EXPECT_FALSE(info.ReadIniFile(QString(), dir, rec));
        // Status 0 is "no information", distinct from 1, so a caller cannot mistake a refused file
        // for a free data set.
        EXPECT_EQ(rec.STATUS, 0);
        EXPECT_TRUE(rec.OPERATOR.isEmpty());
        EXPECT_TRUE(messages.contains(QStringLiteral("データ情報ファイルを読み込めません。")))
            << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(messages.contains(file)) << messages.texts().join(u'|').toStdString();

        // Cleared so that the file name looked for below must come from the writes and not from
        // the read above.
        messages.shown.clear();
        EXPECT_FALSE(info.WriteDataStatus(dir, 4));
        EXPECT_FALSE(info.WriteIniFile(dir, QString(), sampleRecord()));
        // The third way to write, a single key, has to refuse like the other two; a check in just
        // one of them would leave the file open to change.
        EXPECT_FALSE(info.WriteIniValue(dir, QStringLiteral("DATASTS"), false, QStringLiteral("4"), QStringLiteral("STATUS")));
        EXPECT_TRUE(messages.contains(file)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(hashOf(file), before);
        // The hashes alone would miss one kind of damage: a rename over the link would replace it
        // with a regular file, and the other data set would still look untouched.
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.kind == Kind::LinkToOtherSet);
        EXPECT_EQ(hashOf(otherFile), otherBefore);
    }
}

// A data root copied with hard links (cp -al) gives the information file a second name: the
// operator is told which file, why, and how to part it from the copy; done as told, the data
// set reads as its own again and the copy's file is as it was.
TEST_F(DataInfomationTest, AnInformationFileWithASecondNameSaysHowToPartIt)
{
    TDataInfomation info;
    const QString dir = folder.Root() + QStringLiteral("/root/set");
    QDir().mkpath(dir);
    TDataInfomationRec written = sampleRecord();
    written.STATUS = 1;
    ASSERT_TRUE(info.WriteIniFile(dir, QString(), written));
    const QString copyRoot = folder.Root() + QStringLiteral("/copy");
    // cp -al makes new folders but links the files, so afterwards the information file is one
    // inode with two names, one in each tree.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), folder.Root() + QStringLiteral("/root"), copyRoot}), 0);
    const QString file = TDataInfomation::IniFileName(dir);

    messages.shown.clear();
    TDataInfomationRec rec;
    EXPECT_FALSE(info.ReadIniFile(QString(), dir, rec));
    const QString told = messages.texts().join(u'|');
    // The message must carry commands the operator can paste, with the full path filled in and
    // quoted, besides naming the hard link and its usual cause.
    for (const QString& part : {QStringLiteral("ハードリンク"), QStringLiteral("cp -al"),
                                QStringLiteral("cp -p \"%1\" \"%1.new\"").arg(file), QStringLiteral("mv \"%1.new\" \"%1\"").arg(file)})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();

    // The same two commands the message gives. The copy is a new inode with a single name, and
    // moving it over the old name takes that name from the shared inode, so both trees end with a
    // file of one name.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-p"), file, file + QStringLiteral(".new")}), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {file + QStringLiteral(".new"), file}), 0);
    messages.shown.clear();
    ASSERT_TRUE(info.ReadIniFile(QString(), dir, rec));
    EXPECT_EQ(rec.STATUS, 1);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    // Written to one tree only: the copy still reading 1 below, not 2, proves that the two files
    // no longer share their content.
    ASSERT_TRUE(info.WriteDataStatus(dir, 2));
    TDataInfomationRec copyRec;
    ASSERT_TRUE(info.ReadIniFile(QString(), copyRoot + QStringLiteral("/set"), copyRec)); // one name left there
    EXPECT_EQ(copyRec.STATUS, 1);
}

// A rewrite waits a bounded while for the information file's lock. A holder that does not let
// go (a run of this account stopped inside its own rewrite, another account that can read the
// file) has the write refused with the file named and the file left as it was; once the holder
// lets go, the write goes through.
TEST_F(DataInfomationTest, AHeldInformationFileIsNamedAndLeftAsItIs)
{
    const struct
    {
        const char* name;
        bool anotherAccount;
    } cases[] = {
        {"a run of this account stopped holding it", false},
        {"another account holding it", true},
    };
    TDataInfomation info;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root this case is reported as a failure and not silently skipped, so a run that
        // never tried it cannot pass as complete.
        if (c.anotherAccount && ::geteuid() != 0) {
            ADD_FAILURE() << "another account's lock needs root to start it; not tried";
            continue;
        }
        QTemporaryDir shared;
        ASSERT_TRUE(shared.isValid());
        // QTemporaryDir creates its folder for the owner alone. Mode 02775 lets other accounts
        // pass through, and the set-group-id bit makes new entries inherit the folder's group.
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 02775), 0);
        const QString dir = shared.filePath(QStringLiteral("set"));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 02775), 0);
        ASSERT_TRUE(info.WriteIniFile(dir, QString(), sampleRecord()));
        const QString file = TDataInfomation::IniFileName(dir);
        // Others may read but not write. That is enough to block a rewrite, as flock needs only an
        // open descriptor, even one opened for reading.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        const QByteArray before = fileHash(file);

        // The other account gets the file open from here: the test's folders above the
        // shared one are not its to pass.
        QProcess holder;
        // For the other account, bash opens the file as descriptor 3 and then turns into setpriv,
        // which keeps the descriptor while it drops the account; cat then holds it open. In the
        // other case flock keeps the lock itself: -o closes the descriptor in the child, so
        // killing the flock process alone releases it. Either holder prints "held" only once it
        // has the lock.
        if (c.anotherAccount)
            holder.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                                  QStringLiteral("exec 3<\"$0\"; exec setpriv --reuid=65534 --regid=65534 "
                                                                 "--clear-groups sh -c 'flock 3 && echo held && exec cat'"),
                                                  file});
        else
            holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), file, QStringLiteral("sh"), QStringLiteral("-c"),
                                                   QStringLiteral("echo held; exec cat")});
        ASSERT_TRUE(holder.waitForStarted());
        QByteArray said;
        // Output may arrive in pieces, so it is gathered until the word is complete. A wait that
        // times out or a holder that exits ends the loop, and the check below then prints the
        // holder's error output.
        while (!said.contains("held") && holder.waitForReadyRead(60000))
            said += holder.readAllStandardOutput();
        ASSERT_TRUE(said.contains("held")) << holder.readAllStandardError().toStdString();
        if (!c.anotherAccount) {
            // Stopped only after "held" was seen, as it might otherwise freeze before it had the
            // lock. A stopped process keeps its locks, and it cannot react to anything that asks
            // it to let go.
            ASSERT_EQ(::kill(static_cast<pid_t>(holder.processId()), SIGSTOP), 0);
        }

        messages.shown.clear();
        // This call must come back by itself with false; a writer that waited without limit would
        // hang the test here.
        EXPECT_FALSE(info.WriteDataStatus(dir, 3));
        EXPECT_TRUE(messages.contains(file)) << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(messages.contains(QStringLiteral("ロックされています"))) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(fileHash(file), before);

        // SIGKILL ends a stopped process too, with no need to continue it first. The lock goes
        // when the kernel closes the descriptor, so the end of the process is awaited before the
        // write is tried again.
        holder.kill();
        ASSERT_TRUE(holder.waitForFinished());
        messages.shown.clear();
        EXPECT_TRUE(info.WriteDataStatus(dir, 3)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(TIniFile(file).ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 3);
    }
}

TEST_F(DataInfomationTest, LockedCatalogueRowInServerMode)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    const QString dataFolder = folder.DataSetFolder(1);
    {
        // The block ends the transaction, and the commit makes the lock visible to the query
        // ReadIniFile runs afterwards.
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET DATALOCK=10 WHERE UPPER(PASNAME)=:PASNAME"));
        q.Bind({{"PASNAME", dataFolder.toUpper()}});
        q.ExecQuery();
        // The folder is the key of the catalogue row, compared in upper case on both sides. If it
        // matched no row, nothing would be locked and the test would check the wrong thing.
        ASSERT_EQ(q.RowsAffected(), 1);
        tr.Commit();
    }
    TDataInfomation info;
    // In a server mode the use of a data set is read from the catalogue's DATALOCK instead of from
    // the information file.
    info.Mode = 1;
    TDataInfomationRec rec;
    EXPECT_FALSE(info.ReadIniFile(QString(), dataFolder, rec));
    EXPECT_EQ(rec.STATUS, 3);
    // The stored lock is just 10; the read returns it as 10000 * 10000 + 10 = 100000010. The
    // operator's name is found by the read as well, since the test sets only the number.
    EXPECT_EQ(rec.OPCODE, 10000 * 10000 + 10);
    EXPECT_EQ(rec.OPERATOR, QStringLiteral("山田太郎"));
}

TEST_F(DataInfomationTest, FailedLockQueryCountsAsLocked)
{
    // The system database cannot be reached: who holds the data set is unknown.
    SystemDef().SYSDIR = folder.Root() + QStringLiteral("/missing");
    TDataInfomation info;
    info.Mode = 1;
    TDataInfomationRec rec;
    EXPECT_FALSE(info.ReadIniFile(QString(), folder.DataSetFolder(1), rec));
    // An unknown holder is treated like a known one: status 3 and false, but with no operator to
    // name. Falling back to 1 would let two users into the same data set.
    EXPECT_EQ(rec.STATUS, 3);
    EXPECT_EQ(rec.OPCODE, 0);
    EXPECT_TRUE(rec.OPERATOR.isEmpty());
    EXPECT_TRUE(rec.SHOUGOU.isEmpty()); // the data set itself was not opened
    ASSERT_FALSE(messages.shown.empty());
    // Only the last message is checked, as the failed connection may have reported itself before
    // it.
    EXPECT_TRUE(messages.shown.back().first.startsWith(QStringLiteral("ロック情報の取得に失敗しました。")));
}

// The information file as the data module records a data set's use when it opens and closes one.
class InformationFileTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        dataFolder = folder.DataSetFolder(1);
    }
    // Raw content for comparing before and after; an empty array stands for a file that does not
    // open.
    QByteArray fileBytes() const
    {
        QFile f(TDataInfomation::IniFileName(dataFolder));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs one statement against the data set on a connection of its own: open, execute, commit,
    // close. Both ends pass false for recording, so the information file is not touched. The
    // caller must not hold the data set open, and a failed ASSERT leaves only this helper, not the
    // test that called it.
    void exec(const QString& sql)
    {
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        {
            // The guard has to be gone before the disconnect below, hence the inner block.
            FbTransactionGuard tr(d->IBTransactionDAT);
            FbQuery(tr, sql).ExecQuery();
            tr.Commit();
        }
        d->AccDatDisconnect(dataFolder, false, false);
    }
    // The data set the helpers work on. A test may point it elsewhere, as UseRightsOfTheOperator
    // does for each case.
    QString dataFolder;
};

TEST_F(InformationFileTest, DatabaseWithoutInformationFileGetsOne)
{
    ASSERT_FALSE(QFileInfo::exists(TDataInfomation::IniFileName(dataFolder)));
    TDataInfomation info;
    TDataInfomationRec rec;
    // Unlike a folder without a database, where the read just fails, this read opens the database,
    // builds the file from it and closes it again.
    ASSERT_TRUE(info.ReadIniFile(QString(), dataFolder, rec));
    EXPECT_TRUE(QFileInfo::exists(TDataInfomation::IniFileName(dataFolder)));
    EXPECT_EQ(rec.STATUS, 1); // opened and closed again
    EXPECT_EQ(rec.OPCODE, 0);
    EXPECT_EQ(rec.SHOUGOU, QStringLiteral("株式会社髙橋商店"));
    EXPECT_EQ(rec.DATALISTNAME, QStringLiteral("テスト法人データ"));
    EXPECT_EQ(rec.KISHU, QStringLiteral("2019/04/01"));
    EXPECT_EQ(rec.MAJOR, 10);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
}

TEST_F(InformationFileTest, FailedReadKeepsTheFileAsItWas)
{
    TDataInfomation info;
    info.WriteIniFile(dataFolder, QString(), sampleRecord());
    const QByteArray before = fileBytes();
    // The accounting connection points at a database that does not exist.
    d->IBDatabaseDAT.Close();
    d->IBDatabaseDAT.SetDatabaseName(folder.Root() + QStringLiteral("/gone/qxacc.fdb"));
    d->IBDatabaseDAT.SetParams(Fixture::Params());
    // Recording needs the summary from the database. As that cannot be had, the call must leave
    // the old file whole and not write a status beside empty values.
    info.RecordDataUse(dataFolder, 1);
    EXPECT_EQ(fileBytes(), before);
    const QStringList log = logLines(logFile("log"));
    // Two errors are expected, each with a line before it: the failed query at index 1, then at
    // index 3 the recording that gave up because of it, which names the file concerned.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDataInfomation.GetDataInfoRec [")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Error=TDataInfomation.RecordDataUse [0] (0)")));
    EXPECT_TRUE(log[3].contains(TDataInfomation::IniFileName(dataFolder)));
}

TEST_F(InformationFileTest, RefreshBySection)
{
    TDataInfomation info;
    info.WriteIniFile(dataFolder, QString(), sampleRecord()); // in use by 100010, another name
    const TIniFile ini(TDataInfomation::IniFileName(dataFolder));

    // DATAINFO from the database; the status stays.
    info.RefreshIniFile(dataFolder, QStringLiteral("DATAINFO"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), {}), QStringLiteral("株式会社髙橋商店"));
    // The sample record holds the same company name as the database, so it is the version, 10.1.2
    // turned into 10.0.0, and SITENCNT, 3 turned into 0, that prove the refresh. The default of -1
    // tells a missing key from a stored 0.
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("VERSION1"), {}), QStringLiteral("10.0.0"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATAINFO"), QStringLiteral("SITENCNT"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), 0), 100010);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());

    // DATASTS: the cleared status.
    info.RefreshIniFile(dataFolder, QStringLiteral("DATASTS"));
    // The other half is left alone this time: the status is reset and the operator removed, while
    // DATAINFO keeps what the refresh above wrote.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 1);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), {}), QStringLiteral("株式会社髙橋商店"));

    // The server modes write nothing.
    const QByteArray before = fileBytes();
    // Mode 2 is tried with a single section and with the whole file, as those take different ways
    // through RefreshIniFile.
    info.Mode = 2;
    info.RefreshIniFile(dataFolder, QStringLiteral("DATAINFO"));
    info.RefreshIniFile(dataFolder, QString());
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(InformationFileTest, RefreshWholeFileThroughTheDataModule)
{
    // Changed in the database first, so the new name differs from the sample record written next
    // and cannot come from the stale file.
    exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='有限会社新名'"));
    TDataInfomation info;
    info.WriteIniFile(dataFolder, QString(), sampleRecord());
    // An empty section name refreshes everything by opening and closing the data set. That is why
    // the sample's status 2 and its operator are gone afterwards, and CODEKBN is the database's 1
    // and not the sample's 3.
    info.RefreshIniFile(dataFolder, QString());
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile(QString(), dataFolder, rec));
    EXPECT_EQ(rec.SHOUGOU, QStringLiteral("有限会社新名"));
    EXPECT_EQ(rec.DATALISTNAME, QStringLiteral("テスト法人データ"));
    EXPECT_EQ(rec.STATUS, 1); // closed again
    EXPECT_EQ(rec.OPCODE, 0);
    EXPECT_EQ(rec.CODEKBN, 1);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
}

// Renames of files in the data folder while `work` runs: every whole write of a file there,
// through a temporary file beside it, ends in one. Counted by the name each rename takes
// away, a temporary name of its own (the kernel folds repeated events of one name).
int renamesIntoFolder(const QString& folder, const std::function<void()>& work)
{
    // Non-blocking, because the reading loop below ends when the queue is empty; a blocking
    // descriptor would wait there forever.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // No caller expects -1, so a system without a free inotify instance fails the test instead of
    // passing as "no writes".
    if (fd < 0)
        return -1;
    // Set before the work starts, as inotify reports only what happens after the watch exists. The
    // events wait in the kernel's queue until they are read below.
    const int watch = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MOVED_FROM);
    work();
    int renames = 0;
    // Aligned like the event structure, because the bytes are read through a pointer to it.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->mask & IN_MOVED_FROM)
                ++renames;
            // Events differ in length: the fixed header is followed by len bytes of padded name,
            // so the step has to include both.
            p += sizeof(inotify_event) + e->len;
        }
    ::inotify_rm_watch(fd, watch);
    ::close(fd);
    return renames;
}

// Choosing a data set opens it with recording and leaving it closes it so: each writes the
// information file once, whole, not once per key.
TEST_F(InformationFileTest, OpeningAndClosingWriteTheFileOnceEach)
{
    TDataInfomation info;
    ASSERT_TRUE(info.WriteIniFile(dataFolder, QString(), sampleRecord()));
    // Another operator than the sample's 100010, so the code read below shows who opened the data
    // set and not what the old file said.
    SystemDef().OPNO = 100011;
    SystemDef().OPNAME = QStringLiteral("佐藤花子");
    // The last argument true asks for the use to be recorded. Status, operator and summary have to
    // reach the file in one rename; a write for each key would count one for every key.
    EXPECT_EQ(renamesIntoFolder(dataFolder, [&] { ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, true)); }), 1);
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile(QString(), dataFolder, rec));
    EXPECT_EQ(rec.STATUS, 2);
    EXPECT_EQ(rec.OPCODE, 100011);
    EXPECT_EQ(rec.DATALISTNAME, QStringLiteral("テスト法人データ")); // from the database, not the old file

    // Here it is the second argument that asks for recording; the close must free the data set,
    // also in a single write.
    EXPECT_EQ(renamesIntoFolder(dataFolder, [&] { d->AccDatDisconnect(dataFolder, true, false); }), 1);
    ASSERT_TRUE(info.ReadIniFile(QString(), dataFolder, rec));
    EXPECT_EQ(rec.STATUS, 1);
    EXPECT_EQ(rec.OPCODE, 0);
}

struct UpdateNameCase
{
    const char* name;
    QString given;
    QString stored;
};

TEST_F(InformationFileTest, UpdateDataInfomationStoresNameAndLock)
{
    // The order matters: the first case needs the fixture's original name still in the database.
    // In the last one, A and twenty double-byte characters make 41 bytes, and a cut at 40 would
    // halve the twentieth, so nineteen remain and 39 bytes are stored. The blanks trimmed in the
    // second include the full-width one.
    const UpdateNameCase cases[] = {
        {"an empty name keeps the stored one", QString(), QStringLiteral("テスト法人データ")},
        {"blanks trimmed", QStringLiteral("　新しい名前 "), QStringLiteral("新しい名前")},
        {"cut at 40 bytes, never inside a character", QStringLiteral("A") + QString(20, QChar(u'漢')),
         QStringLiteral("A") + QString(19, QChar(u'漢'))},
    };
    int lock = 0;
    for (const UpdateNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.DATALISTNAME = c.given;
        // Counts 1, 2, 3, so a lock that was not stored would show as the value of the case
        // before.
        rec.UPDATE_LOCK = ++lock;
        info.UpdateDataInfomation(QString(), dataFolder, rec);
        // The record is corrected in place: the caller gets back the name as stored, trimmed, cut
        // or filled in.
        EXPECT_EQ(rec.DATALISTNAME, c.stored);
        EXPECT_FALSE(d->IBDatabaseDAT.Connected());

        // Read straight from the table, so that the check does not lean on the class under test.
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("SELECT ENTTEXT,DATALOCK FROM ACCDEF1 WHERE REC=1"));
        q.Open();
        EXPECT_EQ(q.Field(0).AsString(), c.stored);
        EXPECT_EQ(q.Field(1).AsInteger(), lock);
        q.Close();
        tr.Commit();
        d->AccDatDisconnect(dataFolder, false, false);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// One operator's situation and the answer IsUseData must give; a null message means that nothing
// may be shown.
struct UseCase
{
    const char* name;
    int jobLevel;
    std::initializer_list<const char*> licensed; // facilities of the operator
    bool brokenFacilityTable;
    bool expected;
    const char* message; // start of the one message shown, or none
};

TEST_F(InformationFileTest, UseRightsOfTheOperator)
{
    const QString noRight = QStringLiteral("このデータを扱う権限がありません。\r\r権限を付与するには、管理者でログインし"
                                           "「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。");
    // The administrator has no licence at all and still passes, so the level decides before the
    // list is looked at. The last operator holds both licences, so his refusal can only come from
    // the failing query, and it needs its own message.
    const UseCase cases[] = {
        {"administrator", 9, {}, false, true, nullptr},
        {"licensed for every facility", 1, {"01", "02"}, false, true, nullptr},
        {"licensed for one facility of two", 1, {"01"}, false, false, "このデータを扱う権限がありません。"},
        {"facility list fails after the rights check", 1, {"01", "02"}, true, false,
         "データ使用権限の問い合わせに失敗しました。"},
    };
    for (const UseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change rows and even drop a column, so each one starts from a new folder and
        // points dataFolder at it for the exec helper.
        FixtureTestFolder caseFolder; // a data set of its own
        dataFolder = caseFolder.DataSetFolder(1);
        SystemDef().OPNO = FixtureOperator{}.OpNo();
        SystemDef().JOBLEVEL = 1;
        exec(QStringLiteral("UPDATE ACCDEF1 SET SITEN=1"));
        // A second facility beside 01, without which "one of two" could not be told from "all".
        exec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店')"));
        exec(QStringLiteral("DELETE FROM OPLICENSE"));
        for (const char* code : c.licensed)
            exec(QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (%1, '%2')")
                     .arg(SystemDef().OPNO)
                     .arg(QLatin1String(code)));
        if (c.brokenFacilityTable) {
            ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
            // Firebird refuses to drop a column that other objects depend on. The statements are
            // only collected here and run after the disconnect, as exec opens a connection of its
            // own.
            const QStringList drops = dependentDrops(d->IBTransactionDAT, QStringLiteral("SISETUMST"), QStringLiteral("BUMEX"));
            d->AccDatDisconnect(dataFolder, false, false);
            for (const QString& drop : drops)
                exec(drop);
            exec(QStringLiteral("ALTER TABLE SISETUMST DROP BUMEX"));
        }
        // The case's level is set only now, after the preparation ran at level 1.
        SystemDef().JOBLEVEL = c.jobLevel;
        messages.shown.clear();

        TDataInfomation info;
        EXPECT_EQ(info.IsUseData(dataFolder), c.expected);
        if (c.message) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_TRUE(messages.shown[0].first.startsWith(QString::fromUtf8(c.message)));
            // The refusal is compared in full, advice to the operator included; for the failed
            // query the start is enough.
            if (!c.brokenFacilityTable) {
                EXPECT_EQ(messages.shown[0].first, noRight);
            }
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
        EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    }
    TDataInfomation info;
    // An empty folder name is refused, while a folder without a database is allowed.
    EXPECT_FALSE(info.IsUseData(QString()));
    EXPECT_TRUE(info.IsUseData(folder.Root() + QStringLiteral("/no-database"))); // nothing to refuse
}

TEST(VersionName, EvaluationAndListLookup)
{
    TDataInfomation info;
    // Major 0 with a minor number is the evaluation version. 0 and 0 is not: like 7 and 3, which
    // the list does not know either, it is shown as the bare numbers joined by a dot.
    EXPECT_EQ(info.GetVersionName(0, 5), QStringLiteral("評価版"));
    EXPECT_EQ(info.GetVersionName(2, 0), QStringLiteral("10版"));
    EXPECT_EQ(info.GetVersionName(0, 0), QStringLiteral("0.0"));
    EXPECT_EQ(info.GetVersionName(7, 3), QStringLiteral("7.3"));
}

using GamenKeyValueTest = DmTest;

TEST_F(GamenKeyValueTest, SavedValuesPerOperatorAndForm)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    TGamenKeyValue values;
    values.HozonValue(QStringLiteral("PrintBox"), QStringLiteral("　印刷=1 "));
    // The key is stored in upper case behind a prefix, which is why the lower-case lookup that
    // follows finds the same row. Both kinds of blank around the value are trimmed.
    EXPECT_EQ(values.StyleName, QStringLiteral("020-PRINTBOX"));
    EXPECT_EQ(values.GetValue(QStringLiteral("printbox")), QStringLiteral("印刷=1"));

    // Keys agreeing in their first 40 bytes share one row.
    const QString longA = QString(40, QLatin1Char('A')) + QStringLiteral("1");
    const QString longB = QString(40, QLatin1Char('A')) + QStringLiteral("2");
    values.HozonValue(longA, QStringLiteral("first"));
    values.HozonValue(longB, QStringLiteral("second"));
    EXPECT_EQ(values.GetValue(longA), QStringLiteral("second"));

    // A long text is cut to 1024 bytes; blanks only is stored empty.
    values.HozonValue(QStringLiteral("Big"), QString(2000, QLatin1Char('x')));
    EXPECT_EQ(values.GetValue(QStringLiteral("Big")), QString(1024, QLatin1Char('x')));
    values.HozonValue(QStringLiteral("Big"), QStringLiteral("   　 "));
    // A marker that must be overwritten: the row exists with an empty text, and that has to reach
    // the caller. Where no row exists the text stays, as NothingBeforeSignOn shows.
    QString text = QStringLiteral("unchanged");
    values.FukugenValue(QStringLiteral("Big"), text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

// The limit counts bytes, not characters: 1023 letters and two double-byte characters are 1025
// characters but 1027 bytes. With 1022 letters, the first of the two fills bytes 1023 and 1024
// exactly.
TEST_F(GamenKeyValueTest, CutAt1024BytesNeverSplitsACharacter)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    TGamenKeyValue values;
    // Byte 1024 is the first byte of a double-byte character: it and its partner go.
    values.HozonValue(QStringLiteral("Cut"), QString(1023, QLatin1Char('y')) + QStringLiteral("漢字"));
    EXPECT_EQ(values.GetValue(QStringLiteral("Cut")), QString(1023, QLatin1Char('y')));
    // A character that ends exactly at byte 1024 stays.
    values.HozonValue(QStringLiteral("Cut"), QString(1022, QLatin1Char('y')) + QStringLiteral("漢字"));
    EXPECT_EQ(values.GetValue(QStringLiteral("Cut")), QString(1022, QLatin1Char('y')) + QStringLiteral("漢"));
}

TEST_F(GamenKeyValueTest, NothingBeforeSignOn)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    // Operator 0 means nobody has signed on. Saving is then silently ignored, as there is no
    // operator to keep the value for.
    SystemDef().OPNO = 0;
    TGamenKeyValue values;
    values.HozonValue(QStringLiteral("Form"), QStringLiteral("x"));
    SystemDef().OPNO = 100010;
    // A new object after sign-on, so the lookup cannot be served by anything the first one might
    // hold. The text staying "keep" shows that no row was found for this operator.
    TGamenKeyValue signedOn;
    QString text = QStringLiteral("keep");
    signedOn.FukugenValue(QStringLiteral("Form"), text);
    EXPECT_EQ(text, QStringLiteral("keep"));
}

} // namespace
