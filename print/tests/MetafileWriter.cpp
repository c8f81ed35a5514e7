#include "MetafileWriter.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <initializer_list>

namespace {

class LittleEndian
{
public:
    void U16(quint16 v) { put(v); }
    void U32(quint32 v) { put(v); }
    void I16(qint16 v) { put(v); }
    void I32(qint32 v) { put(v); }
    void Raw(const QByteArray& b) { m_bytes.append(b); }
    // UTF-16 text in a field of `bytes` bytes, padded with zeros.
    void Utf16(const QString& text, int bytes)
    {
        QByteArray field(bytes, '\0');
        for (int i = 0; i < text.size() && 2 * i + 1 < bytes; ++i)
            qToLittleEndian<quint16>(text.at(i).unicode(), field.data() + 2 * i);
        m_bytes.append(field);
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    template <typename T> void put(T v)
    {
        char c[sizeof v];
        qToLittleEndian(v, c);
        m_bytes.append(c, sizeof v);
    }
    QByteArray m_bytes;
};

// The records behind the placeable header of a drawing of width x height units of 1/1000
// inch and the metafile header.
QByteArray wmfFile(const QByteArray& records, quint32 largest, quint16 objects, qint16 width = 1000, qint16 height = 500)
{
    LittleEndian header;
    header.U16(1);
    header.U16(9);
    header.U16(0x0300);
    header.U32(9 + static_cast<quint32>(records.size()) / 2);
    header.U16(objects);
    header.U32(largest + 10);
    header.U16(0);
    LittleEndian placeable;
    placeable.U32(0x9AC6CDD7);
    placeable.U16(0);
    for (qint16 v : {qint16(0), qint16(0), width, height})
        placeable.I16(v);
    placeable.U16(1000);
    placeable.U32(0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(placeable.Bytes().constData() + 2 * i);
    placeable.U16(checksum);
    return placeable.Bytes() + header.Bytes() + records;
}

// WMF records: the function and its parameters as 16-bit words, and raw bytes after them.
class WmfRecords
{
public:
    void Add(quint16 function, std::initializer_list<qint16> params, const QByteArray& raw = {})
    {
        const quint32 words = 3 + static_cast<quint32>(params.size()) + static_cast<quint32>(raw.size() + 1) / 2;
        m_r.U32(words);
        m_r.U16(function);
        for (qint16 p : params)
            m_r.I16(p);
        m_r.Raw(raw);
        if (raw.size() % 2)
            m_r.Raw(QByteArray(1, '\0'));
        m_largest = std::max(m_largest, words);
    }
    QByteArray File(quint16 objects, qint16 width = 1000, qint16 height = 500) const
    {
        return wmfFile(m_r.Bytes(), m_largest, objects, width, height);
    }

private:
    LittleEndian m_r;
    quint32 m_largest = 0;
};

// An EMF of the records behind a header of a frame of 1000 x 500 device units.
QByteArray emfFile(const QByteArray& records, quint32 count)
{
    LittleEndian header;
    header.U32(1);
    header.U32(88);
    for (qint32 v : {0, 0, 999, 499}) // bounds, device units
        header.I32(v);
    for (qint32 v : {0, 0, 26458, 13229}) // frame, 0.01 mm
        header.I32(v);
    header.U32(0x464D4520);
    header.U32(0x10000);
    header.U32(88 + static_cast<quint32>(records.size()));
    header.U32(count + 1);
    header.U16(4);
    header.U16(0);
    for (int i = 0; i < 3; ++i)
        header.U32(0); // no description, no palette
    for (qint32 v : {1000, 500, 265, 132}) // device in pixels and millimetres
        header.I32(v);
    return header.Bytes() + records;
}

// An EMF's records, counted as they are added.
class EmfRecords
{
public:
    void Add(quint32 type, std::initializer_list<qint32> params)
    {
        m_r.U32(type);
        m_r.U32(8 + 4 * static_cast<quint32>(params.size()));
        for (qint32 p : params)
            m_r.I32(p);
        ++m_count;
    }
    // A record written whole by the caller, its type and size included.
    void AddWhole(const LittleEndian& record)
    {
        m_r.Raw(record.Bytes());
        ++m_count;
    }
    QByteArray File() const { return emfFile(m_r.Bytes(), m_count); }

private:
    LittleEndian m_r;
    quint32 m_count = 0;
};

} // namespace

QByteArray TestWmf()
{
    LittleEndian r;
    quint32 largest = 0;
    auto record = [&](quint16 function, std::initializer_list<qint16> params) {
        const quint32 words = 3 + static_cast<quint32>(params.size());
        r.U32(words);
        r.U16(function);
        for (qint16 p : params)
            r.I16(p);
        largest = std::max(largest, words);
    };
    record(0x0103, {8});                  // SETMAPMODE anisotropic
    record(0x020B, {0, 0});               // SETWINDOWORG y, x
    record(0x020C, {500, 1000});          // SETWINDOWEXT y, x
    record(0x02FC, {0, 0x0000, 0x00FF, 0}); // CREATEBRUSHINDIRECT solid, blue
    record(0x012D, {0});                  // SELECTOBJECT
    record(0x02FA, {0, 10, 0, 0, 0});     // CREATEPENINDIRECT solid, 10 wide, black
    record(0x012D, {1});
    record(0x041B, {450, 450, 50, 50});   // RECTANGLE bottom, right, top, left
    record(0x0214, {50, 550});            // MOVETO y, x
    record(0x0213, {450, 950});           // LINETO y, x
    // CREATEFONTINDIRECT: height -120, bold, "DejaVu Sans"
    const QByteArray face("DejaVu Sans\0", 12);
    r.U32(3 + 9 + face.size() / 2);
    r.U16(0x02FB);
    for (qint16 v : {qint16(-120), qint16(0), qint16(0), qint16(0), qint16(700)})
        r.I16(v);
    r.Raw(QByteArray(8, '\0'));
    r.Raw(face);
    record(0x012D, {2});
    // TEXTOUT: length, the text padded to a word, y, x
    r.U32(3 + 1 + 2 + 2);
    r.U16(0x0521);
    r.U16(3);
    r.Raw(QByteArray("XYZ\0", 4));
    r.I16(300);
    r.I16(550);
    record(0x0000, {}); // EOF
    return wmfFile(r.Bytes(), largest, 3);
}

QByteArray TestJapaneseWmf()
{
    WmfRecords r;
    r.Add(0x0103, {8});           // SETMAPMODE anisotropic
    r.Add(0x020B, {0, 0});        // SETWINDOWORG y, x
    r.Add(0x020C, {500, 1000});   // SETWINDOWEXT y, x
    r.Add(0x0102, {1});           // SETBKMODE transparent
    r.Add(0x02FA, {5, 0, 0, 0, 0}); // CREATEPENINDIRECT null
    r.Add(0x012D, {0});
    r.Add(0x02FC, {0, -1, 0x00FF, 0}); // CREATEBRUSHINDIRECT solid, white
    r.Add(0x012D, {1});
    r.Add(0x041B, {500, 1000, 0, 0});  // RECTANGLE: the white ground
    r.Add(0x02FC, {0, 0x3412, 0x0056, 0}); // CREATEBRUSHINDIRECT solid, RGB 12 34 56
    r.Add(0x012D, {2});
    r.Add(0x041B, {450, 450, 50, 50});
    // CREATEFONTINDIRECT: height -120, Shift_JIS character set, "MS Mincho"
    QByteArray font;
    LittleEndian f;
    for (qint16 v : {qint16(-120), qint16(0), qint16(0), qint16(0), qint16(400)})
        f.I16(v);
    f.Raw(QByteArray("\0\0\0\x80\0\0\0\0", 8));
    f.Raw(QByteArray("MS Mincho\0\0\0", 12));
    r.Add(0x02FB, {}, f.Bytes());
    r.Add(0x012D, {3});
    r.Add(0x0209, {0x10C0, 0x0020}); // SETTEXTCOLOR RGB C0 10 20
    // TEXTOUT: "日本語" in Shift_JIS, y, x
    const QByteArray text("\x93\xfa\x96\x7b\x8c\xea", 6);
    LittleEndian t;
    t.Raw(text);
    t.I16(300);
    t.I16(550);
    r.Add(0x0521, {qint16(text.size())}, t.Bytes());
    r.Add(0x0000, {}); // EOF
    return r.File(4);
}

QByteArray TestLargeWmf(int bytes)
{
    LittleEndian r;
    auto record = [&](quint16 function, std::initializer_list<qint16> params) {
        r.U32(3 + static_cast<quint32>(params.size()));
        r.U16(function);
        for (qint16 p : params)
            r.I16(p);
    };
    record(0x0103, {8});
    record(0x020B, {0, 0});
    record(0x020C, {500, 1000});
    record(0x02FA, {0, 1, 0, 0, 0}); // a black pen
    record(0x012D, {0});
    record(0x0214, {0, 0});
    // LINETO records zigzagging across the drawing, 10 bytes each.
    for (int i = 0; r.Bytes().size() < bytes - 16; ++i)
        record(0x0213, {qint16(i % 2 ? 500 : 0), qint16(i % 1000)});
    record(0x0000, {});
    return wmfFile(r.Bytes(), 5, 1);
}

QByteArray TestEmf()
{
    EmfRecords r;
    r.Add(39, {1, 0, 0x00FF0000, 0}); // CREATEBRUSHINDIRECT 1: solid, blue
    r.Add(37, {1});                   // SELECTOBJECT
    r.Add(38, {2, 0, 10, 0, 0});      // CREATEPEN 2: solid, 10 wide, black
    r.Add(37, {2});
    r.Add(43, {50, 50, 450, 450});    // RECTANGLE
    r.Add(27, {550, 50});             // MOVETOEX
    r.Add(54, {950, 450});            // LINETO
    // EXTCREATEFONTINDIRECTW 3: height -120, bold, "DejaVu Sans"
    LittleEndian font;
    font.U32(82);
    font.U32(8 + 4 + 92);
    font.U32(3);
    for (qint32 v : {-120, 0, 0, 0, 700})
        font.I32(v);
    font.Raw(QByteArray(8, '\0'));
    font.Utf16(QStringLiteral("DejaVu Sans"), 64);
    r.AddWhole(font);
    r.Add(37, {3});
    // EXTTEXTOUTW "XYZ" at (550, 300), the reference point being the text's top
    const quint32 offString = 76;
    const quint32 offDx = offString + 8;
    LittleEndian text;
    text.U32(84);
    text.U32(offDx + 3 * 4);
    for (qint32 v : {0, 0, -1, -1})
        text.I32(v); // bounds
    text.U32(1);     // graphics mode
    text.U32(0);     // scales
    text.U32(0);
    text.I32(550);
    text.I32(300);
    text.U32(3);
    text.U32(offString);
    text.U32(0);
    for (qint32 v : {0, 0, -1, -1})
        text.I32(v);
    text.U32(offDx);
    text.Utf16(QStringLiteral("XYZ"), 8);
    for (int i = 0; i < 3; ++i)
        text.U32(80);
    r.AddWhole(text);
    r.Add(14, {0, 16, 20}); // EOF
    return r.File();
}

namespace {

// A placeable WMF of width x height units (1/1000 inch) drawing a blue rectangle without
// outline from (left, top) to (right, bottom).
QByteArray blueRectangleWmf(qint16 width, qint16 height, qint16 left, qint16 top, qint16 right, qint16 bottom)
{
    WmfRecords r;
    r.Add(0x0103, {8});                     // SETMAPMODE anisotropic
    r.Add(0x020B, {0, 0});                  // SETWINDOWORG y, x
    r.Add(0x020C, {height, width});         // SETWINDOWEXT y, x
    r.Add(0x02FC, {0, 0x0000, 0x00FF, 0});  // CREATEBRUSHINDIRECT solid, blue
    r.Add(0x012D, {0});                     // SELECTOBJECT
    r.Add(0x02FA, {5, 0, 0, 0, 0});         // CREATEPENINDIRECT null
    r.Add(0x012D, {1});
    r.Add(0x041B, {bottom, right, top, left}); // RECTANGLE bottom, right, top, left
    r.Add(0x0000, {});                      // EOF
    return r.File(2, width, height);
}

} // namespace

QByteArray TestFramedWmf()
{
    return blueRectangleWmf(1000, 500, 100, 100, 300, 300);
}

QByteArray TestFramedEmf()
{
    EmfRecords r;
    r.Add(39, {1, 0, 0x00FF0000, 0}); // CREATEBRUSHINDIRECT 1: solid, blue
    r.Add(37, {1});                   // SELECTOBJECT
    r.Add(37, {qint32(0x80000008)});  // SELECTOBJECT the stock null pen
    r.Add(43, {100, 100, 300, 300});  // RECTANGLE
    r.Add(14, {0, 16, 20});           // EOF
    return r.File();
}

QByteArray TestTextWmf(const QByteArray& text, quint8 charset, bool opaque)
{
    WmfRecords r;
    r.Add(0x0103, {8});          // SETMAPMODE anisotropic
    r.Add(0x020B, {0, 0});       // SETWINDOWORG y, x
    r.Add(0x020C, {500, 1000});  // SETWINDOWEXT y, x
    r.Add(0x0102, {qint16(opaque ? 2 : 1)}); // SETBKMODE opaque or transparent
    r.Add(0x0201, {qint16(0xC020), 0x0040}); // SETBKCOLOR RGB 20 C0 40
    r.Add(0x0209, {0, 0});       // SETTEXTCOLOR black
    r.Add(0x012E, {0x0018});     // SETTEXTALIGN top, left, no update
    // CREATEFONTINDIRECT: height -200, the character set, "DejaVu Sans"
    LittleEndian f;
    for (qint16 v : {qint16(-200), qint16(0), qint16(0), qint16(0), qint16(400)})
        f.I16(v);
    f.Raw(QByteArray("\0\0\0", 3) + char(charset) + QByteArray(4, '\0'));
    f.Raw(QByteArray("DejaVu Sans\0", 12));
    r.Add(0x02FB, {}, f.Bytes());
    r.Add(0x012D, {0});
    // TEXTOUT: the length, the text padded to a word, y, x
    LittleEndian t;
    t.Raw(text);
    if (text.size() % 2)
        t.Raw(QByteArray(1, '\0'));
    t.I16(100);
    t.I16(100);
    r.Add(0x0521, {qint16(text.size())}, t.Bytes());
    r.Add(0x0000, {});
    return r.File(1);
}

QByteArray TestThinWmf()
{
    return blueRectangleWmf(1000, 10, 0, 0, 1000, 10);
}
