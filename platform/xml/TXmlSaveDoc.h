#pragma once
// The small XML writer through which the export builds the intermediate file:
// one document, elements with at most one attribute and an optional text, every
// name and value escaped once (EscapeText) as it is given, saved as Shift_JIS.
// Documented routines: Create (the constructor), CreateRoot, AddChild, AddChildValue,
// EscapeText, SaveToFile.
//
// The document is held compactly (an index per element, texts in one UTF-8 buffer)
// so that a register of a hundred thousand assets fits in memory.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

class QIODevice;

class TXmlSaveDoc
{
public:
    // An element of this document; a default-made node means "none".
    class Node
    {
    public:
        Node() = default;
        bool IsNull() const { return m_index < 0; }

    private:
        friend class TXmlSaveDoc;
        explicit Node(int32_t index) : m_index(index) {}
        int32_t m_index = -1;
    };

    // Only the encoding "Shift_JIS" is written (as code page 932); an empty standalone
    // value leaves the standalone part out of the declaration.
    TXmlSaveDoc(const QString& version, const QString& standalone, const QString& encoding);

    static QString EscapeText(const QString& text);

    // The document element; a non-empty namespace becomes its xmlns attribute.
    Node CreateRoot(const QString& name, const QString& nameSpace);
    // The last child of parent, or of the document element when parent is null; an
    // attribute is set when attrName is not empty.
    Node AddChild(Node parent, const QString& name, const QString& attrValue = {}, const QString& attrName = {});
    Node AddChildValue(Node parent, const QString& name, const QString& attrValue, const QString& attrName,
                       const QString& value);

    // Writes a temporary file beside the target and renames it over the target only
    // when all of it is written; throws std::runtime_error otherwise (no file is left).
    void SaveToFile(const QString& fileName) const;

private:
    struct Element
    {
        uint32_t name = 0;      // index in m_names
        uint32_t attrName = 0;  // index in m_names; 0: no attribute
        uint32_t attrValue = 0; // offset in m_texts; 0: empty
        uint32_t text = 0;      // offset in m_texts; 0: empty
        int32_t firstChild = -1;
        int32_t lastChild = -1;
        int32_t nextSibling = -1;
    };

    uint32_t internName(const QString& escaped);
    uint32_t storeText(const QString& escaped);
    const char* text(uint32_t offset) const { return m_texts.data() + offset; }
    int32_t append(int32_t parent, const QString& name, const QString& attrValue, const QString& attrName);
    void write(QIODevice& out) const;

    std::string m_declaration;
    std::deque<Element> m_elements;   // grows without moving what it holds
    std::vector<std::string> m_names; // escaped, UTF-8; entry 0 is ""
    std::unordered_map<std::string, uint32_t> m_nameIndex;
    std::string m_texts;              // escaped UTF-8 texts, each ending in NUL; offset 0 is ""
    int32_t m_root = -1;
};
