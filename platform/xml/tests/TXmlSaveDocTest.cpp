/*
 * Builds small and large documents through the XML writer, saves them into temporary folders and
 * compares the resulting bytes, or the thrown message, with what is written out here. Small
 * documents are spelled out in full. Large ones come from a shared record builder, so that a write
 * can be broken half-way or a streamed file set against one held in memory. Failure cases run
 * their steps inside a helper that turns the exception into a string, then look at the folder: the
 * earlier target must still hold its bytes and no extra file may be listed.
 */
#include "platform/xml/TXmlSaveDoc.h"

#include <functional>
#include <sched.h>
#include <sys/mount.h>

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

// A document of a few hundred kilobytes with nested records, built the same way each time.
void fillRecords(TXmlSaveDoc& doc, int count)
{
    // DATA stays open through the whole loop while each new REC finishes the one before it. A
    // record with a five-digit number takes 113 bytes in the file, so 15000 records come to about
    // 1.7 MB and 20000 to about 2.2 MB; the limits chosen in the tests below depend on these
    // sizes.
    const auto root = doc.CreateRoot(QStringLiteral("REPORT"), {});
    const auto data = doc.AddChild(root, QStringLiteral("DATA"));
    // These four names are used once per record, so they are prepared before the loop and go
    // through the Name overloads; the one-off names above go through the QString overloads.
    const TXmlSaveDoc::Name record = doc.PrepareName(QStringLiteral("REC"));
    const TXmlSaveDoc::Name line = doc.PrepareName(QStringLiteral("line"));
    const TXmlSaveDoc::Name name = doc.PrepareName(QStringLiteral("REC_NAME"));
    const TXmlSaveDoc::Name empty = doc.PrepareName(QStringLiteral("REC_EMPTY"));
    for (int i = 1; i <= count; ++i) {
        const auto r = doc.AddChild(data, record, QString::number(i), line);
        // The text mixes characters of two bytes with <, > and &, so every record exercises both
        // the encoding and the escaping.
        doc.AddChildValue(r, name, QStringLiteral("資産<%1>&髙①㈱").arg(i));
        doc.AddChildValue(r, empty, {});
    }
}

// Catches std::runtime_error, the type the writer uses for file and text failures. A
// std::logic_error is not derived from it and passes through, so misuse of the writer cannot be
// mistaken for an expected failure. The text "no error" matches none of the expected messages, so
// a step that wrongly succeeds fails the comparison.
std::string failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// The file is closed when old goes out of scope, so its bytes are in place before the caller
// starts a save. A failed open is not reported here; it shows up later, when the caller compares
// the content with "old".
QString writtenOldFile(const QString& path)
{
    QFile old(path);
    if (old.open(QIODevice::WriteOnly))
        old.write("old");
    return path;
}

} // namespace

TEST(TXmlSaveDoc, EscapeTextOnceInFixedOrder)
{
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("A&B")), QStringLiteral("A&amp;B"));
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("<a href='x'>")), QStringLiteral("&lt;a href=&apos;x&apos;&gt;"));
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("\"q\"")), QStringLiteral("&quot;q&quot;"));
    // Text that already looks like an entity is still plain text, so its & is escaped too. The
    // order matters: were & replaced after <, the "&lt;" made from a single < would turn into
    // "&amp;lt;".
    EXPECT_EQ(TXmlSaveDoc::EscapeText(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

TEST(TXmlSaveDoc, SavesShiftJisBytesWithDeclarationAndEscapesOnce)
{
    TXmlSaveDoc doc = sjisDoc();
    const auto root = doc.CreateRoot(QStringLiteral("REPORT"), {});
    // A null parent stands for the document element, so SYSTEM becomes a child of REPORT just as
    // DATA does below through root. Adding DATA then finishes SYSTEM.
    const auto system = doc.AddChild({}, QStringLiteral("SYSTEM"));
    doc.AddChildValue(system, QStringLiteral("NAME"), {}, {}, QStringLiteral("法人髙①㈱"));
    doc.AddChildValue(system, QStringLiteral("AMP"), {}, {}, QStringLiteral("A&B"));
    doc.AddChildValue(system, QStringLiteral("EMPTY"), {}, {}, {});
    const auto sheet = doc.AddChild(root, QStringLiteral("DATA"));
    doc.AddChild(sheet, QStringLiteral("REC"), QStringLiteral("1"), QStringLiteral("line"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    doc.SaveToFile(path);
    // Raw bytes are compared because the second byte of a two-byte character can fall in the ASCII
    // range: 法 is 96 40, and 40 alone is @. An empty text gives the short form <EMPTY/>, and each
    // line, the last included, ends in CR LF.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
        "<REPORT>\r\n"
        "  <SYSTEM>\r\n"
        "    <NAME>\x96\x40\x90\x6c\xfb\xfc\x87\x40\x87\x8a</NAME>\r\n"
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

// Names are copied a word at a time: names on either side of a word's length, with a
// character of two bytes or an entity in them, and a text far longer than the buffer's
// first capacity must come out byte for byte.
TEST(TXmlSaveDoc, NamesOfAnyLengthAndLongTextsComeOutWhole)
{
    struct Case
    {
        QString name;
        QByteArray bytes;
    };
    // The plain names are 1, 7, 8, 9 and 17 bytes long. 資産ABC has five characters but seven bytes,
    // and A&B grows from three to seven once escaped, so length must be counted after encoding.
    // The literal is split after \x59 because a hex escape takes in all hex digits that follow,
    // and A, B and C are such digits.
    const Case cases[] = {
        {QStringLiteral("A"), "A"},
        {QStringLiteral("ABCDEFG"), "ABCDEFG"},
        {QStringLiteral("ABCDEFGH"), "ABCDEFGH"},
        {QStringLiteral("ABCDEFGHI"), "ABCDEFGHI"},
        {QStringLiteral("TEIGAKU_MEISAI_19"), "TEIGAKU_MEISAI_19"},
        {QStringLiteral("資産ABC"), "\x8e\x91\x8e\x59" "ABC"},
        {QStringLiteral("A&B"), "A&amp;B"},
    };
    const QString longText = QString(300, QChar(0x9AD9)) + QStringLiteral("<end>"); // 髙
    // Each of the 300 zero bytes is replaced by the two bytes of 髙, giving 600; with the 11 bytes
    // of the escaped ending the text is 611 bytes long.
    const QByteArray longBytes = QByteArray(300, '\0').replace(QByteArray(1, '\0'), "\xfb\xfc") + "&lt;end&gt;";
    TXmlSaveDoc doc = sjisDoc();
    const auto root = doc.CreateRoot(QStringLiteral("R"), {});
    QByteArray expected = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<R>\r\n";
    for (const Case& c : cases) {
        // The same name is used as element and as attribute through the QString overload, then as
        // a prepared name for the two children; all of them must give the same bytes. The short
        // text after the long one shows that writing goes on correctly once the buffer has grown.
        const auto e = doc.AddChild(root, c.name, QStringLiteral("1"), c.name);
        doc.AddChildValue(e, doc.PrepareName(c.name), longText);
        doc.AddChildValue(e, doc.PrepareName(c.name), QStringLiteral("x"));
        expected += "  <" + c.bytes + " " + c.bytes + "=\"1\">\r\n";
        expected += "    <" + c.bytes + ">" + longBytes + "</" + c.bytes + ">\r\n";
        expected += "    <" + c.bytes + ">x</" + c.bytes + ">\r\n";
        expected += "  </" + c.bytes + ">\r\n";
    }
    expected += "</R>\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    doc.SaveToFile(path);
    EXPECT_EQ(ReadAllBytes(path), expected);
}

TEST(TXmlSaveDoc, AddChildWithoutParentGoesUnderTheDocumentElement)
{
    TXmlSaveDoc doc = sjisDoc();
    doc.CreateRoot(QStringLiteral("R"), {});
    const auto a = doc.AddChild({}, QStringLiteral("A"));
    doc.AddChild(a, QStringLiteral("A1"));
    // A1 was added last, yet the null parent still means R and not the innermost open element, so
    // this call finishes both A1 and A before B starts.
    doc.AddChild({}, QStringLiteral("B"));
    EXPECT_EQ(SavedText(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                             "<R>\r\n  <A>\r\n    <A1/>\r\n  </A>\r\n  <B/>\r\n</R>\r\n"));
}

TEST(TXmlSaveDoc, StandaloneAndNamespaceOnlyWhenGiven)
{
    // Both optional parts are given here, while the other tests leave them empty and expect
    // neither in the output. The namespace is escaped like any attribute value, and a document
    // element without children takes the short form.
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

    // A path that leads through a regular file fails whatever the user's rights are. The same
    // document is used again after the first failed save, so that failure must not have made it
    // unusable.
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    QFile f(plainFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_THROW(doc.SaveToFile(plainFile + QStringLiteral("/out.xml")), std::runtime_error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plain")});
}

TEST(TXmlSaveDoc, WriteFailureKeepsTheOldFileWholeAndNamesFileAndReason)
{
    QTemporaryDir dir;
    const QString path = writtenOldFile(dir.filePath(QStringLiteral("out.xml")));
    struct Case { const char* name; bool streamed; };
    for (const Case c : {Case{"held in memory", false}, Case{"streamed", true}}) {
        SCOPED_TRACE(c.name);
        TXmlSaveDoc doc = sjisDoc();
        // A file-size limit stops the write half-way (after the first megabyte when streamed).
        WithFileSizeLimit(c.streamed ? 1200000 : 1000, [&] {
            // Everything that writes runs under the limit. Both limits lie well below the 2.2 MB
            // of the document: 1000 bytes stops the save almost at once, while 1200000 lets a
            // streamed document write part of its records first.
            const std::string error = failureOf([&] {
                if (c.streamed)
                    doc.StreamTo(path);
                fillRecords(doc, 20000);
                doc.SaveToFile(path);
            });
            EXPECT_EQ(QString::fromStdString(error),
                      QStringLiteral("XMLファイル「%1」を保存できません。\rファイルの大きさが上限を超えました。").arg(path));
        });
        // doc is still alive here, so the clean-up being checked is that of the failed SaveToFile
        // and not of the destructor.
        EXPECT_EQ(ReadAllBytes(path), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
    }
}

TEST(TXmlSaveDoc, FailuresNameTheFileAndTheReasonInJapanese)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    struct Case { const char* name; QString path; const char* reason; };
    const Case cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("missing/out.xml")), "フォルダが見つかりません。"},
        {"a file where the folder should be", dir.filePath(QStringLiteral("plain/out.xml")),
         "パスの途中にフォルダでないものがあります。"},
        {"a folder in the way", dir.filePath(QStringLiteral("taken")), "同じ名前のフォルダがあります。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool streamed : {false, true}) {
            TXmlSaveDoc doc = sjisDoc();
            doc.CreateRoot(QStringLiteral("R"), {});
            // With streaming, the failure may come from StreamTo or from SaveToFile. Both calls
            // are inside, since the user must get the same message either way.
            const std::string error = failureOf([&] {
                if (streamed)
                    doc.StreamTo(c.path);
                doc.SaveToFile(c.path);
            });
            EXPECT_EQ(QString::fromStdString(error),
                      QStringLiteral("XMLファイル「%1」を保存できません。\r%2").arg(c.path, QString::fromUtf8(c.reason)));
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("plain"), QStringLiteral("taken")}));
}

// A full disk, made with a small tmpfs in a mount namespace of this process's own.
TEST(TXmlSaveDoc, FullDiskNamesTheFileAndTheReason)
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("small")));
    // A new mount namespace can still pass its mounts on to the one it was copied from, so
    // everything is made private before the tmpfs is mounted. The conditions stop at the first
    // call that is refused, and the test is then skipped.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The old file is written while the 256 KB disk still has room; the records of about 2.2 MB
    // cannot fit beside it.
    const QString path = writtenOldFile(mountPoint + QStringLiteral("/out.xml"));
    for (bool streamed : {false, true}) {
        TXmlSaveDoc doc = sjisDoc();
        const std::string error = failureOf([&] {
            if (streamed)
                doc.StreamTo(path);
            fillRecords(doc, 20000);
            doc.SaveToFile(path);
        });
        EXPECT_EQ(QString::fromStdString(error),
                  QStringLiteral("XMLファイル「%1」を保存できません。\rディスクの空き容量が不足しています。").arg(path));
        EXPECT_EQ(ReadAllBytes(path), QByteArray("old"));
        EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
    }
    // Must come before dir is destroyed, because a folder with something mounted on it cannot be
    // removed.
    umount(QFile::encodeName(mountPoint).constData());
}

// Streaming changes where the bytes wait, never the bytes: the same document held in
// memory and streamed (flushed many times) gives the same file, also after an element
// was taken back past a flush.
TEST(TXmlSaveDoc, StreamedFileEqualsTheFileHeldInMemory)
{
    QTemporaryDir dir;
    const QString held = dir.filePath(QStringLiteral("held.xml"));
    const QString streamed = dir.filePath(QStringLiteral("streamed.xml"));
    auto build = [](TXmlSaveDoc& doc) {
        fillRecords(doc, 15000);
        // Adding EXTRA finishes DATA, so the end tag of DATA is already written when EXTRA is
        // taken back and must remain. The 100000 children take about 1.8 MB, which pushes the
        // start of EXTRA out of memory in the streamed document.
        const auto extra = doc.AddChild({}, QStringLiteral("EXTRA"));
        for (int i = 0; i < 100000; ++i)
            doc.AddChildValue(extra, QStringLiteral("X"), {}, {}, QStringLiteral("%1").arg(i));
        doc.Remove(extra); // more than a megabyte taken back
        doc.AddChildValue({}, QStringLiteral("LAST"), {}, {}, QStringLiteral("end"));
    };
    TXmlSaveDoc a = sjisDoc();
    build(a);
    a.SaveToFile(held);
    TXmlSaveDoc b = sjisDoc();
    // Streaming starts before anything is built, and SaveToFile gets the same name, as completing
    // the temporary file requires.
    b.StreamTo(streamed);
    build(b);
    b.SaveToFile(streamed);
    const QByteArray bytes = ReadAllBytes(held);
    // Guards the comparison below: a document small enough to stay in memory would be equal
    // without any flush having happened.
    EXPECT_GT(bytes.size(), 1 << 20);
    EXPECT_EQ(ReadAllBytes(streamed), bytes);
    EXPECT_TRUE(bytes.endsWith("  </DATA>\r\n  <LAST>end</LAST>\r\n</REPORT>\r\n"));
    EXPECT_TRUE(bytes.contains("    <REC line=\"15000\">\r\n      <REC_NAME>\x8e\x91\x8e\x59&lt;15000&gt;&amp;"
                               "\xfb\xfc\x87\x40\x87\x8a</REC_NAME>\r\n      <REC_EMPTY/>\r\n    </REC>\r\n"));
}

TEST(TXmlSaveDoc, RemoveTakesBackTheElementAndWhatItOpened)
{
    TXmlSaveDoc doc = sjisDoc();
    doc.CreateRoot(QStringLiteral("R"), {});
    const auto a = doc.AddChildValue({}, QStringLiteral("A"), {}, {}, QStringLiteral("t"));
    // A already has a text when it gets a child, and A1 gets a child of its own. Removing A1 must
    // take A2 along and bring A back to <A>t</A> on one line.
    const auto a1 = doc.AddChild(a, QStringLiteral("A1"));
    doc.AddChild(a1, QStringLiteral("A2"));
    doc.Remove(a1); // A's only child: A is a text element again
    const auto b = doc.AddChild({}, QStringLiteral("B"));
    doc.Remove(b);
    EXPECT_EQ(SavedText(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                             "<R>\r\n  <A>t</A>\r\n</R>\r\n"));
}

TEST(TXmlSaveDoc, ElementsAreAddedInDocumentOrder)
{
    TXmlSaveDoc doc = sjisDoc();
    doc.CreateRoot(QStringLiteral("R"), {});
    const auto a = doc.AddChild({}, QStringLiteral("A"));
    doc.AddChild({}, QStringLiteral("B")); // A is finished
    // The node a is not null but its element is finished, and nothing can be put into bytes
    // already written behind it. This is a mistake of the caller, hence std::logic_error and not
    // the std::runtime_error used for bad text or files.
    EXPECT_THROW(doc.AddChild(a, QStringLiteral("A1")), std::logic_error);
    EXPECT_THROW(doc.Remove(a), std::logic_error);
}

// Text that Shift_JIS (code page 932) cannot hold is refused, never written as "?", and the
// document stays as it was; the error names the element or attribute.
TEST(TXmlSaveDoc, RefusesTextCodePage932CannotHold)
{
    struct Case { const char* name; const char* value; const char* attr; const char* error; };
    // The message must show the whole character even when it is a surrogate pair, and the first
    // one that does not fit: 한 out of 한글, 😀 after the plain "ab". In the last case the text is
    // empty, so the refusal can come only from the attribute.
    const Case cases[] = {
        {"surrogate pair in a text", "𠮷野家", "", "XMLの項目 NAME の文字「𠮷」は Shift_JIS で書けません。"},
        {"emoji after plain text", "ab😀", "", "XMLの項目 NAME の文字「😀」は Shift_JIS で書けません。"},
        {"basic-plane character outside the code page", "한글", "", "XMLの項目 NAME の文字「한」は Shift_JIS で書けません。"},
        {"in an attribute", "", "x😀", "XMLの項目 NAME の属性 line の文字「😀」は Shift_JIS で書けません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlSaveDoc doc = sjisDoc();
        const auto root = doc.CreateRoot(QStringLiteral("R"), {});
        // A first child ends its parent's start tag, so a refusal has to undo that as well. FIRST
        // must come out as <FIRST/>, with no trace of NAME.
        const auto first = doc.AddChild(root, QStringLiteral("FIRST")); // its first child is refused
        const std::string error = failureOf([&] {
            doc.AddChildValue(first, QStringLiteral("NAME"), QString::fromUtf8(c.attr),
                              *c.attr ? QStringLiteral("line") : QString(), QString::fromUtf8(c.value));
        });
        EXPECT_EQ(QString::fromStdString(error), QString::fromUtf8(c.error));
        // ～ is a character code page 932 does hold, so the next element must go in normally after
        // the refusal.
        doc.AddChildValue(root, QStringLiteral("OK"), {}, {}, QStringLiteral("～"));
        EXPECT_EQ(SavedText(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                                 "<R>\r\n  <FIRST/>\r\n  <OK>～</OK>\r\n</R>\r\n"));
    }
}
