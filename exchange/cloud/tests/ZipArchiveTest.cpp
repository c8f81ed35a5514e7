// The cloud zip as the service side opens it: Info-ZIP's unzip with the password
// gives back the dump byte for byte; without the right password it gives nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

#include "exchange/cloud/ZipArchive.h"

namespace {

// Both tests lock the archive with this password, and the refusal check uses one that differs from
// it only in the last digit.
const QString kPassword = QStringLiteral("Gendol5863");

struct ZipCase
{
    const char* name;
    QByteArray content;
};

// Four runs through 0 to 255 give 1024 bytes, so NUL, CR, LF and Ctrl-Z all occur; a step that
// stopped at a NUL or converted line ends would change the result.
QByteArray everyByte()
{
    QByteArray b;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

// Random bytes leave a compressor nothing to shorten. The bound of 256 is exclusive, so each byte
// is one of 0 to 255.
QByteArray noise(qsizetype size)
{
    QByteArray b(size, '\0');
    QRandomGenerator gen(54); // fixed seed: the same bytes on every run
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

// The opposite of noise: 5000 rows that differ only in their number compress well, and they end in
// CR LF as dump lines do.
QByteArray dumpLike()
{
    QByteArray b("-- \r\n-- Web Mirvane DataBase Dump\r\n");
    for (int i = 0; i < 5000; ++i)
        b += "INSERT INTO SIWAKE VALUES(" + QByteArray::number(i) + ",'現金','売上'),\r\n";
    return b;
}

struct Unzip
{
    int exitCode = -1;
    QByteArray out;
};

// Info-ZIP unzip writing the named entry to its standard output.
Unzip unzip(const QString& archive, const QString& password, const QString& entry)
{
    QProcess p;
    // With -p only the file's data goes to standard output, unconverted, so it can be compared
    // byte for byte; -P gives the password up front, so unzip has no need to prompt.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), password, archive, entry});
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput()};
}

} // namespace

TEST(ZipArchive, InfoZipUnzipExtractsEveryFileByteForByte)
{
    const ZipCase cases[] = {
        {"every byte value", everyByte()},
        {"incompressible bytes", noise(200000)},
        {"a dump of repeated rows", dumpLike()},
        {"one byte", QByteArray("x")},
    };
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, removed at the end of the round, so no case sees the archive
        // of the one before.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qxacc.sql"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(c.content), c.content.size());
        // Closing flushes the buffered bytes to disk before ZipArchive reads the file by its path.
        f.close();
        const QString archive = QDir(dir.filePath(QStringLiteral("sub"))).filePath(QStringLiteral("qxacc.zip"));
        // The archive goes to another folder than its source, and that folder has to exist before
        // the call.
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        ASSERT_EQ(ZipArchive(archive, file, kPassword), 0);

        // The entry carries the traditional encryption, under its bare name.
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
        ASSERT_NE(zip, nullptr);
        ASSERT_EQ(zip_get_num_entries(zip, 0), 1);
        EXPECT_STREQ(zip_get_name(zip, 0, 0), "qxacc.sql");
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(zip, 0, 0, &st), 0);
        EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
        zip_close(zip);

        const Unzip right = unzip(archive, kPassword, QStringLiteral("qxacc.sql"));
        EXPECT_EQ(right.exitCode, 0);
        EXPECT_TRUE(right.out == c.content) << "unzip gave " << right.out.size() << " bytes";

        // The traditional encryption tests a password against very few header bits, so a wrong one
        // occasionally passes and unzip writes garbage before the checksum fails. That is why
        // output is tolerated below as long as it differs from the content, while the exit code
        // must be non-zero.
        const Unzip wrong = unzip(archive, QStringLiteral("Gendol5864"), QStringLiteral("qxacc.sql"));
        EXPECT_NE(wrong.exitCode, 0);
        EXPECT_TRUE(wrong.out.isEmpty() || wrong.out != c.content);
    }
}

TEST(ZipArchive, ReplacesAnOldArchiveAndFailsOnAMissingFile)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("qxacc.zip"));
    // The old file is no zip, so the call can succeed only by replacing it, not by opening it and
    // adding an entry.
    QFile old(archive);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a zip at all");
    old.close();
    const QString file = dir.filePath(QStringLiteral("qxacc.sql"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("DELETE FROM SIWAKE;\r\n");
    f.close();
    ASSERT_EQ(ZipArchive(archive, file, kPassword), 0);
    EXPECT_EQ(unzip(archive, kPassword, QStringLiteral("qxacc.sql")).out, QByteArray("DELETE FROM SIWAKE;\r\n"));

    // A missing source gives -4 and must leave no archive behind that could pass for a finished
    // one.
    EXPECT_EQ(ZipArchive(dir.filePath(QStringLiteral("other.zip")), dir.filePath(QStringLiteral("missing.sql")),
                         kPassword),
              -4);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.zip"))));
}
