#pragma once
// The small XML writer through which the export builds the intermediate file:
// one document, elements with at most one attribute and an optional text, every
// name and value escaped once (EscapeText) as it is given, saved as Shift_JIS.
// Documented routines: Create (the constructor), CreateRoot, AddChild, AddChildValue,
// EscapeText, SaveToFile.
//
// The document is written in document order while it is built, so an element can be
// added only under the element added last or one of its ancestors (the elements
// before them are finished). Finished parts are kept as the file's bytes, or, after
// StreamTo, go straight into the temporary file that SaveToFile renames over the
// target: a register of any size then needs no more memory than a small one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QHash>
#include <QString>

#include "platform/xml/ByteBuffer.h"

class AtomicFile;

class TXmlSaveDoc
{
public:
    // An element of this document; a default-made node means "none".
    class Node
    {
    public:
        Node() = default;
        bool IsNull() const { return m_serial < 0; }

    private:
        friend class TXmlSaveDoc;
        explicit Node(int64_t serial) : m_serial(serial) {}
        int64_t m_serial = -1;
    };

    // An element or attribute name escaped and encoded once, for names used again and
    // again; a default-made name is the empty name (no attribute).
    class Name
    {
    public:
        Name() : m_index(0) {}

    private:
        friend class TXmlSaveDoc;
        explicit Name(uint32_t index) : m_index(index) {}
        uint32_t m_index;
    };

    // Only the encoding "Shift_JIS" is written (as code page 932); an empty standalone
    // value leaves the standalone part out of the declaration.
    TXmlSaveDoc(const QString& version, const QString& standalone, const QString& encoding);
    ~TXmlSaveDoc();
    TXmlSaveDoc(TXmlSaveDoc&&) noexcept;
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    static QString EscapeText(const QString& text);
    Name PrepareName(const QString& name);

    // From now on the finished parts go into a temporary file beside fileName, which
    // SaveToFile(fileName) completes and renames over it. Throws std::runtime_error
    // (naming the file and the reason) when the temporary file cannot be made; a failure
    // while writing is reported by SaveToFile.
    void StreamTo(const QString& fileName);

    // The document element; a non-empty namespace becomes its xmlns attribute. A second
    // call starts the document anew.
    Node CreateRoot(const QString& name, const QString& nameSpace);
    // The last child of parent, or of the document element when parent is null; an
    // attribute is set when attrName is not empty. A name or text that code page 932
    // cannot hold (such as 𠮷 or an emoji) is refused with std::runtime_error naming the
    // element (and attribute), and the document stays as it was.
    Node AddChild(Node parent, const QString& name, const QString& attrValue = {}, const QString& attrName = {});
    Node AddChild(Node parent, Name name, const QString& attrValue = {}, Name attrName = {});
    Node AddChildValue(Node parent, const QString& name, const QString& attrValue, const QString& attrName,
                       const QString& value);
    Node AddChildValue(Node parent, Name name, const QString& value);
    // Takes back an element that is still open (the last one under its parent) with
    // everything under it, as though it had never been added.
    void Remove(Node node);

    // Writes the rest of the document and renames the temporary file over the target
    // only when all of it is written; otherwise throws std::runtime_error naming the file
    // and the system's reason in Japanese, leaves no file and the old target whole.
    // A document streamed to a file is finished by this; one held in memory can be saved
    // again.
    void SaveToFile(const QString& fileName);

private:
    struct Open
    {
        int64_t serial;
        uint32_t name;
        size_t offset;      // where the element starts in the document's bytes
        bool hasText;
        bool hasChildren;
        bool openedParent;  // its start tag ended the parent's start tag
    };

    size_t total() const { return m_flushed + m_out.size(); }
    size_t openIndex(Node node) const;
    int64_t append(Node parent, uint32_t name, uint32_t attrName, const QString& attrValue, const QString* text);
    void closeAbove(size_t index);
    void closeTop();
    char* putName(char* p, uint32_t name) const;
    qsizetype putText(const QString& text);
    [[noreturn]] static void refuse(const QString& field, const QString& text, qsizetype pos);
    void maybeFlush();
    void truncate(size_t size);
    [[noreturn]] static void throwFileError(const QString& fileName, int err);

    ByteBuffer m_out;                  // bytes of the file not yet handed to m_file
    size_t m_flushed = 0;              // bytes already in m_file
    size_t m_bodyStart = 0;            // end of the declaration
    std::vector<Open> m_open;          // the document element down to the element added last
    int64_t m_nextSerial = 0;
    struct EncodedName
    {
        std::string bytes;  // escaped CP932, padded with zeros to whole words
        size_t size;        // without the padding
    };

    std::vector<EncodedName> m_names;  // entry 0 is ""
    std::vector<QString> m_nameTexts;  // the same names as given, for messages
    QHash<QString, uint32_t> m_nameIndex;
    std::unique_ptr<AtomicFile> m_file;
    QString m_streamName;
    int m_writeErrno = 0;              // the first failure of m_file, reported by SaveToFile
    bool m_finished = false;
};
