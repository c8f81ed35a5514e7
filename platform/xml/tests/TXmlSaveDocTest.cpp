#include "platform/xml/TXmlSaveDoc.h"

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/xml/tests/XmlTestUtil.h"

namespace {

TXmlSaveDoc sjisDoc()
{
    return TXmlSaveDoc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
}

} // namespace

TEST(TXmlSaveDoc, EscapeTextOnceInFixedOrder)
{
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("A&B")), QStringLiteral("A&amp;B"));
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("<a href='x'>")), QStringLiteral("&lt;a href=&apos;x&apos;&gt;"));
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("\"q\"")), QStringLiteral("&quot;q&quot;"));
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

TEST(TXmlSaveDoc, SavesShiftJisBytesWithDeclarationAndEscapesOnce)
{
    TXmlSaveDoc doc = sjisDoc();
    const auto root = doc.CreateRoot(QStringLiteral("REPORT"), {});
    const auto system = doc.AddChild({}, QStringLiteral("SYSTEM"));
    doc.AddChildValue(system, QStringLiteral("NAME"), {}, {}, QStringLiteral("法人髙"));
    doc.AddChildValue(system, QStringLiteral("AMP"), {}, {}, QStringLiteral("A&B"));
    doc.AddChildValue(system, QStringLiteral("EMPTY"), {}, {}, {});
    const auto sheet = doc.AddChild(root, QStringLiteral("DATA"));
    doc.AddChild(sheet, QStringLiteral("REC"), QStringLiteral("1"), QStringLiteral("line"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    doc.SaveToFile(path);
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
        "<REPORT>\r\n"
        "  <SYSTEM>\r\n"
        "    <NAME>\x96\x40\x90\x6c\xfb\xfc</NAME>\r\n"
        "    <AMP>A&amp;B</AMP>\r\n"
        "    <EMPTY/>\r\n"
        "  </SYSTEM>\r\n"
        "  <DATA>\r\n"
        "    <REC line=\"1\"/>\r\n"
        "  </DATA>\r\n"
        "</REPORT>\r\n";
    EXPECT_EQ(ReadAllBytes(path), expected);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
}

TEST(TXmlSaveDoc, AddChildWithoutParentGoesUnderTheDocumentElement)
{
    TXmlSaveDoc doc = sjisDoc();
    doc.CreateRoot(QStringLiteral("R"), {});
    const auto a = doc.AddChild({}, QStringLiteral("A"));
    doc.AddChild(a, QStringLiteral("A1"));
    doc.AddChild({}, QStringLiteral("B"));
    EXPECT_EQ(SavedText(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                             "<R>\r\n  <A>\r\n    <A1/>\r\n  </A>\r\n  <B/>\r\n</R>\r\n"));
}

TEST(TXmlSaveDoc, StandaloneAndNamespaceOnlyWhenGiven)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("yes"), QStringLiteral("Shift_JIS"));
    doc.CreateRoot(QStringLiteral("R"), QStringLiteral("urn:x&y"));
    EXPECT_EQ(SavedText(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\r\n"
                                             "<R xmlns=\"urn:x&amp;y\"/>\r\n"));
}

// Root ignores folder permissions, so the failures are made in ways it cannot bypass.
TEST(TXmlSaveDoc, FailedSaveRaisesAndLeavesNoFile)
{
    TXmlSaveDoc doc = sjisDoc();
    doc.CreateRoot(QStringLiteral("R"), {});
    QTemporaryDir dir;

    const QString missingFolder = dir.filePath(QStringLiteral("missing/out.xml"));
    EXPECT_THROW(doc.SaveToFile(missingFolder), std::runtime_error);
    EXPECT_FALSE(QFile::exists(missingFolder));

    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    QFile f(plainFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_THROW(doc.SaveToFile(plainFile + QStringLiteral("/out.xml")), std::runtime_error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plain")});
}

TEST(TXmlSaveDoc, WriteFailureKeepsTheOldFileWhole)
{
    TXmlSaveDoc doc = sjisDoc();
    const auto root = doc.CreateRoot(QStringLiteral("R"), {});
    for (int i = 0; i < 2000; ++i)
        doc.AddChildValue(root, QStringLiteral("V"), {}, {}, QStringLiteral("値%1").arg(i));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // A file-size limit stops the write half-way, for root too.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(doc.SaveToFile(path), std::runtime_error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadAllBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
}
