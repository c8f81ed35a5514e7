#include "platform/xml/TXmlSaveDoc.h"

#include <cstring>
#include <stdexcept>

#include <QSaveFile>

#include "platform/text/Cp932.h"

namespace {

const char kNewLine[] = "\r\n";
constexpr size_t kFlushSize = 1 << 20;

bool isAscii(const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// Collects the file's bytes in code page 932 and hands them to the device in large
// blocks; text that is plain ASCII is the same in both encodings and is copied.
class Cp932Sink
{
public:
    explicit Cp932Sink(QIODevice& out) : m_out(out) { m_buffer.reserve(kFlushSize + 4096); }

    void put(const char* utf8, size_t n)
    {
        if (isAscii(utf8, n)) {
            m_buffer.append(utf8, n);
        } else {
            const QByteArray sjis = Cp932::FromUnicode(QString::fromUtf8(utf8, static_cast<qsizetype>(n)));
            m_buffer.append(sjis.constData(), static_cast<size_t>(sjis.size()));
        }
        if (m_buffer.size() >= kFlushSize)
            flush();
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void indent(int depth) { m_buffer.append(static_cast<size_t>(depth) * 2, ' '); }

    void flush()
    {
        if (m_buffer.empty())
            return;
        if (m_out.write(m_buffer.data(), static_cast<qint64>(m_buffer.size())) != static_cast<qint64>(m_buffer.size()))
            throw std::runtime_error("cannot write the XML file: " + m_out.errorString().toStdString());
        m_buffer.clear();
    }

private:
    QIODevice& m_out;
    std::string m_buffer;
};

} // namespace

TXmlSaveDoc::TXmlSaveDoc(const QString& version, const QString& standalone, const QString& encoding)
{
    if (encoding.compare(QLatin1String("Shift_JIS"), Qt::CaseInsensitive) != 0)
        throw std::invalid_argument("TXmlSaveDoc writes Shift_JIS only");
    m_declaration = "<?xml version=\"" + version.toStdString() + "\" encoding=\"" + encoding.toStdString() + '"';
    if (!standalone.isEmpty())
        m_declaration += " standalone=\"" + standalone.toStdString() + '"';
    m_declaration += "?>";
    m_names.emplace_back();
    m_nameIndex.emplace(std::string(), 0);
    m_texts.push_back('\0');
}

QString TXmlSaveDoc::EscapeText(const QString& text)
{
    QString s = text;
    s.replace(u'&', QLatin1String("&amp;"));
    s.replace(u'<', QLatin1String("&lt;"));
    s.replace(u'>', QLatin1String("&gt;"));
    s.replace(u'"', QLatin1String("&quot;"));
    s.replace(u'\'', QLatin1String("&apos;"));
    return s;
}

TXmlSaveDoc::Node TXmlSaveDoc::CreateRoot(const QString& name, const QString& nameSpace)
{
    m_elements.clear();
    m_root = append(-1, name, nameSpace, nameSpace.isEmpty() ? QString() : QStringLiteral("xmlns"));
    return Node(m_root);
}

TXmlSaveDoc::Node TXmlSaveDoc::AddChild(Node parent, const QString& name, const QString& attrValue,
                                        const QString& attrName)
{
    const int32_t p = parent.IsNull() ? m_root : parent.m_index;
    if (p < 0)
        throw std::logic_error("TXmlSaveDoc: no document element");
    return Node(append(p, name, attrValue, attrName));
}

TXmlSaveDoc::Node TXmlSaveDoc::AddChildValue(Node parent, const QString& name, const QString& attrValue,
                                             const QString& attrName, const QString& value)
{
    const Node node = AddChild(parent, name, attrValue, attrName);
    m_elements[static_cast<size_t>(node.m_index)].text = storeText(EscapeText(value));
    return node;
}

int32_t TXmlSaveDoc::append(int32_t parent, const QString& name, const QString& attrValue, const QString& attrName)
{
    Element e;
    e.name = internName(EscapeText(name));
    if (!attrName.isEmpty()) {
        e.attrName = internName(EscapeText(attrName));
        e.attrValue = storeText(EscapeText(attrValue));
    }
    const auto index = static_cast<int32_t>(m_elements.size());
    m_elements.push_back(e);
    if (parent >= 0) {
        Element& p = m_elements[static_cast<size_t>(parent)];
        if (p.lastChild < 0)
            p.firstChild = index;
        else
            m_elements[static_cast<size_t>(p.lastChild)].nextSibling = index;
        p.lastChild = index;
    }
    return index;
}

uint32_t TXmlSaveDoc::internName(const QString& escaped)
{
    std::string utf8 = escaped.toStdString();
    const auto found = m_nameIndex.find(utf8);
    if (found != m_nameIndex.end())
        return found->second;
    const auto index = static_cast<uint32_t>(m_names.size());
    m_names.push_back(utf8);
    m_nameIndex.emplace(std::move(utf8), index);
    return index;
}

uint32_t TXmlSaveDoc::storeText(const QString& escaped)
{
    if (escaped.isEmpty())
        return 0;
    const QByteArray utf8 = escaped.toUtf8();
    if (m_texts.size() + static_cast<size_t>(utf8.size()) + 1 > UINT32_MAX)
        throw std::length_error("TXmlSaveDoc: document too large");
    const auto offset = static_cast<uint32_t>(m_texts.size());
    m_texts.append(utf8.constData(), static_cast<size_t>(utf8.size()));
    m_texts.push_back('\0');
    return offset;
}

void TXmlSaveDoc::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot create " + fileName.toStdString() + ": " + file.errorString().toStdString());
    write(file);
    if (!file.commit())
        throw std::runtime_error("cannot write " + fileName.toStdString() + ": " + file.errorString().toStdString());
}

// One element per line, children indented by two spaces; an element without
// content is written as an empty-element tag.
void TXmlSaveDoc::write(QIODevice& out) const
{
    Cp932Sink sink(out);
    sink.put(m_declaration);
    sink.put(kNewLine);
    struct Frame { int32_t element; int32_t child; };
    std::vector<Frame> stack;
    auto open = [&](int32_t index) {
        const Element& e = m_elements[static_cast<size_t>(index)];
        sink.indent(static_cast<int>(stack.size()));
        sink.put("<");
        sink.put(m_names[e.name]);
        if (e.attrName != 0) {
            sink.put(" ");
            sink.put(m_names[e.attrName]);
            sink.put("=\"");
            sink.put(text(e.attrValue));
            sink.put("\"");
        }
        if (e.firstChild < 0 && e.text == 0) {
            sink.put("/>");
            sink.put(kNewLine);
            return;
        }
        sink.put(">");
        sink.put(text(e.text));
        if (e.firstChild < 0) {
            sink.put("</");
            sink.put(m_names[e.name]);
            sink.put(">");
            sink.put(kNewLine);
            return;
        }
        sink.put(kNewLine);
        stack.push_back({index, e.firstChild});
    };
    if (m_root >= 0)
        open(m_root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.child >= 0) {
            const int32_t child = top.child;
            top.child = m_elements[static_cast<size_t>(child)].nextSibling;
            open(child);
            continue;
        }
        const Element& e = m_elements[static_cast<size_t>(top.element)];
        stack.pop_back();
        sink.indent(static_cast<int>(stack.size()));
        sink.put("</");
        sink.put(m_names[e.name]);
        sink.put(">");
        sink.put(kNewLine);
    }
    sink.flush();
}
