#include "platform/xml/TXmlSaveDoc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/text/AtomicFile.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/Cp932.h"
#include "platform/text/FileUtil.h"

namespace {

const char kNewLine[] = "\r\n";
constexpr size_t kWord = sizeof(uint64_t);
constexpr size_t kMaxCharBytes = 6; // "&apos;"; a character of code page 932 takes two
constexpr size_t kFlushSize = size_t(1) << 20;
constexpr int kFileMode = 0644;

// The entity of a character that XML text must not hold as it is; nullptr for others.
const char* entityOf(char16_t c)
{
    switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'"': return "&quot;";
    case u'\'': return "&apos;";
    default: return nullptr;
    }
}

// The character at pos (a surrogate pair as one) for a message.
QString characterAt(const QString& text, qsizetype pos)
{
    const qsizetype len = text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
    return text.mid(pos, len);
}

} // namespace

TXmlSaveDoc::TXmlSaveDoc(const QString& version, const QString& standalone, const QString& encoding)
{
    if (encoding.compare(QLatin1String("Shift_JIS"), Qt::CaseInsensitive) != 0)
        throw std::invalid_argument("TXmlSaveDoc writes Shift_JIS only");
    m_names.emplace_back();
    m_nameTexts.emplace_back();
    std::string declaration = "<?xml version=\"" + version.toStdString() + "\" encoding=\"" + encoding.toStdString() + '"';
    if (!standalone.isEmpty())
        declaration += " standalone=\"" + standalone.toStdString() + '"';
    declaration += "?>";
    declaration += kNewLine;
    m_out.Append(declaration);
    m_bodyStart = m_out.size();
}

TXmlSaveDoc::~TXmlSaveDoc() = default;
TXmlSaveDoc::TXmlSaveDoc(TXmlSaveDoc&&) noexcept = default;

QString TXmlSaveDoc::EscapeText(const QString& text)
{
    // One scan; a text with nothing to escape comes back as it is, without a copy.
    qsizetype first = 0;
    while (first < text.size() && !entityOf(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString s = text.left(first);
    s.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (const char* entity = entityOf(c))
            s += QLatin1String(entity);
        else
            s += QChar(c);
    }
    return s;
}

TXmlSaveDoc::Name TXmlSaveDoc::PrepareName(const QString& name)
{
    if (name.isEmpty())
        return Name();
    const auto found = m_nameIndex.constFind(name);
    if (found != m_nameIndex.constEnd())
        return Name(found.value());
    // Encoded through the document's own buffer, so a name is checked as a text is.
    const size_t mark = m_out.size();
    const qsizetype bad = putText(name);
    std::string bytes(m_out.view(mark));
    m_out.Cut(mark);
    if (bad >= 0)
        refuse(name, name, bad);
    const auto index = static_cast<uint32_t>(m_names.size());
    const size_t size = bytes.size();
    bytes.resize((size + kWord - 1) / kWord * kWord, '\0');
    m_names.push_back({std::move(bytes), size});
    m_nameTexts.push_back(name);
    m_nameIndex.insert(name, index);
    return Name(index);
}

void TXmlSaveDoc::StreamTo(const QString& fileName)
{
    if (m_finished || m_file)
        throw std::logic_error("TXmlSaveDoc: the document is already going to a file");
    try {
        m_file = std::make_unique<AtomicFile>(fileName, kFileMode);
    } catch (const EFileWrite& e) {
        throwFileError(fileName, e.Errno());
    }
    m_streamName = fileName;
    FaultPoint("xml-file-streaming");
    maybeFlush();
}

TXmlSaveDoc::Node TXmlSaveDoc::CreateRoot(const QString& name, const QString& nameSpace)
{
    const Name element = PrepareName(name);
    const Name xmlns = nameSpace.isEmpty() ? Name() : PrepareName(QStringLiteral("xmlns"));
    m_open.clear();
    truncate(m_bodyStart);
    return Node(append(Node(), element.m_index, xmlns.m_index, nameSpace, nullptr));
}

TXmlSaveDoc::Node TXmlSaveDoc::AddChild(Node parent, const QString& name, const QString& attrValue,
                                        const QString& attrName)
{
    return AddChild(parent, PrepareName(name), attrValue, PrepareName(attrName));
}

TXmlSaveDoc::Node TXmlSaveDoc::AddChild(Node parent, Name name, const QString& attrValue, Name attrName)
{
    if (m_open.empty())
        throw std::logic_error("TXmlSaveDoc: no document element");
    return Node(append(parent.IsNull() ? Node(m_open.front().serial) : parent, name.m_index, attrName.m_index,
                       attrValue, nullptr));
}

TXmlSaveDoc::Node TXmlSaveDoc::AddChildValue(Node parent, const QString& name, const QString& attrValue,
                                             const QString& attrName, const QString& value)
{
    if (m_open.empty())
        throw std::logic_error("TXmlSaveDoc: no document element");
    return Node(append(parent.IsNull() ? Node(m_open.front().serial) : parent, PrepareName(name).m_index,
                       PrepareName(attrName).m_index, attrValue, &value));
}

TXmlSaveDoc::Node TXmlSaveDoc::AddChildValue(Node parent, Name name, const QString& value)
{
    return Node(append(parent, name.m_index, 0, QString(), &value));
}

size_t TXmlSaveDoc::openIndex(Node node) const
{
    for (size_t i = m_open.size(); i-- > 0;)
        if (m_open[i].serial == node.m_serial)
            return i;
    throw std::logic_error("TXmlSaveDoc: elements are added in document order; this one is finished");
}

// Writes the start of the element at once: "<name attr="v"" and, with a text, ">text".
// What follows depends on what comes next: a child ends the start tag, a sibling or
// the save closes the element (closeTop).
int64_t TXmlSaveDoc::append(Node parent, uint32_t name, uint32_t attrName, const QString& attrValue,
                            const QString* text)
{
    if (m_finished)
        throw std::logic_error("TXmlSaveDoc: the document is already saved");
    size_t depth = 0;
    Open* up = nullptr;
    if (!parent.IsNull()) {
        const size_t p = openIndex(parent);
        closeAbove(p);
        up = &m_open[p];
        depth = p + 1;
    }
    const size_t offset = total();
    const bool openedParent = up && !up->hasChildren;
    // ">\r\n" or "\r\n" ending the parent's start, the indent, '<', the name, ' ', the
    // attribute's name, '=', '"' and '>' at most
    char* p = m_out.Room(3 + depth * 2 + 1 + m_names[name].bytes.size() + 1 + m_names[attrName].bytes.size() + 3);
    if (openedParent) {
        if (!up->hasText)
            *p++ = '>';
        *p++ = '\r';
        *p++ = '\n';
        up->hasChildren = true;
    }
    p = std::fill_n(p, depth * 2, ' ');
    *p++ = '<';
    p = putName(p, name);
    const bool hasText = text && !text->isEmpty();
    qsizetype bad = -1;
    if (attrName != 0) {
        *p++ = ' ';
        p = putName(p, attrName);
        *p++ = '=';
        *p++ = '"';
        m_out.SetEnd(p);
        bad = putText(attrValue);
        m_out.Append('"');
    } else {
        m_out.SetEnd(p);
    }
    if (bad >= 0) {
        m_out.Cut(offset - m_flushed); // a refused text leaves the document as it was
        if (openedParent)
            up->hasChildren = false;
        refuse(m_nameTexts[name] + QStringLiteral(" の属性 ") + m_nameTexts[attrName], attrValue, bad);
    }
    if (hasText) {
        m_out.Append('>');
        bad = putText(*text);
        if (bad >= 0) {
            m_out.Cut(offset - m_flushed);
            if (openedParent)
                up->hasChildren = false;
            refuse(m_nameTexts[name], *text, bad);
        }
    }
    m_open.push_back({m_nextSerial, name, offset, hasText, false, openedParent});
    maybeFlush();
    return m_nextSerial++;
}

void TXmlSaveDoc::closeAbove(size_t index)
{
    while (m_open.size() > index + 1)
        closeTop();
}

void TXmlSaveDoc::closeTop()
{
    const Open& e = m_open.back();
    // the indent, "</", the name, '>' and the line's end at most
    char* p = m_out.Room((m_open.size() - 1) * 2 + 2 + m_names[e.name].bytes.size() + 3);
    if (!e.hasChildren && !e.hasText) {
        *p++ = '/';
        *p++ = '>';
    } else {
        if (e.hasChildren)
            p = std::fill_n(p, (m_open.size() - 1) * 2, ' ');
        *p++ = '<';
        *p++ = '/';
        p = putName(p, e.name);
        *p++ = '>';
    }
    *p++ = '\r';
    *p++ = '\n';
    m_out.SetEnd(p);
    m_open.pop_back();
}

// Whole words, the padding included: a few moves instead of a call for each name. The
// bytes beyond the name fall in the room the caller took and are written over next.
char* TXmlSaveDoc::putName(char* p, uint32_t name) const
{
    const EncodedName& n = m_names[name];
    const char* from = n.bytes.data();
    for (size_t i = 0; i < n.bytes.size(); i += kWord) {
        uint64_t word;
        std::memcpy(&word, from + i, kWord);
        std::memcpy(p + i, &word, kWord);
    }
    return p + n.size;
}

// Escapes and encodes in one scan; plain ASCII is copied as it is. Returns the position
// of the first character code page 932 cannot hold (the text is then cut there), or -1.
qsizetype TXmlSaveDoc::putText(const QString& text)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    Cp932::CodeTable& table = Cp932::ThreadCodeTable();
    char* p = m_out.Room(static_cast<size_t>(n) * kMaxCharBytes);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            if (const char* entity = entityOf(c)) {
                while (*entity)
                    *p++ = *entity++;
            } else {
                *p++ = static_cast<char>(c);
            }
            continue;
        }
        const uint16_t code = table.Code(c);
        if (code == 0) {
            m_out.SetEnd(p);
            return i;
        }
        if (code > 0xFF)
            *p++ = static_cast<char>(code >> 8);
        *p++ = static_cast<char>(code & 0xFF);
    }
    m_out.SetEnd(p);
    return -1;
}

void TXmlSaveDoc::refuse(const QString& field, const QString& text, qsizetype pos)
{
    throw std::runtime_error(QStringLiteral("XMLの項目 %1 の文字「%2」は Shift_JIS で書けません。")
                                 .arg(field, characterAt(text, pos))
                                 .toStdString());
}

void TXmlSaveDoc::Remove(Node node)
{
    const size_t index = openIndex(node);
    const Open removed = m_open[index];
    m_open.resize(index);
    if (removed.openedParent && index > 0)
        m_open.back().hasChildren = false;
    truncate(removed.offset);
}

void TXmlSaveDoc::maybeFlush()
{
    if (!m_file || m_out.size() < kFlushSize)
        return;
    if (m_writeErrno == 0) {
        try {
            m_file->Write(m_out.data(), m_out.size());
        } catch (const EFileWrite& e) {
            m_writeErrno = e.Errno();
        }
    }
    // After a failure the bytes are dropped: memory stays flat and SaveToFile reports it.
    m_flushed += m_out.size();
    m_out.Clear();
}

void TXmlSaveDoc::truncate(size_t size)
{
    if (size >= m_flushed) {
        m_out.Cut(size - m_flushed);
        return;
    }
    if (m_writeErrno == 0) {
        try {
            m_file->Truncate(size);
        } catch (const EFileWrite& e) {
            m_writeErrno = e.Errno();
        }
    }
    m_flushed = size;
    m_out.Clear();
}

void TXmlSaveDoc::SaveToFile(const QString& fileName)
{
    if (m_finished)
        throw std::logic_error("TXmlSaveDoc: the document is already saved");
    if (m_file && fileName != m_streamName)
        throw std::logic_error("TXmlSaveDoc: the document is going to another file");
    if (m_file) {
        closeAbove(0);
        if (!m_open.empty())
            closeTop();
        m_finished = true;
        const std::unique_ptr<AtomicFile> file = std::move(m_file);
        if (m_writeErrno != 0)
            throwFileError(fileName, m_writeErrno);
        try {
            file->Write(m_out.data(), m_out.size());
            file->Commit();
        } catch (const EFileWrite& e) {
            throwFileError(fileName, e.Errno());
        }
        m_out.Release();
        return;
    }
    // Held in memory: the open elements are closed in a copy, so the document stays open.
    const std::vector<Open> open = m_open;
    const size_t end = m_out.size();
    while (!m_open.empty())
        closeTop();
    const std::string tail(m_out.view(end));
    m_out.Cut(end);
    m_open = open;
    try {
        AtomicFile file(fileName, kFileMode);
        file.Write(m_out.data(), m_out.size());
        file.Write(tail.data(), tail.size());
        file.Commit();
    } catch (const EFileWrite& e) {
        throwFileError(fileName, e.Errno());
    }
}

void TXmlSaveDoc::throwFileError(const QString& fileName, int err)
{
    throw std::runtime_error(QStringLiteral("XMLファイル「%1」を保存できません。\r%2")
                                 .arg(fileName, SystemErrorText(err))
                                 .toStdString());
}
