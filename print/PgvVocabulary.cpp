/*
 * Translates the words and codes of record fields into colours, font styles, alignments and
 * backgrounds. A colour field is tried as a name first and as a number last; the number goes
 * through PgvColorCode, which picks from the fixed table, the system palette or the job's own
 * colours. Nothing is reported as wrong: a field that matches nothing falls back to a default.
 */
#include "print/PgvVocabulary.h"
#include "platform/grid/BgrColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// A colour value holds red in its lowest byte: "赤" is 0x0000FF and "青" is 0xFF0000. The position
// in the table is the colour's code, so reordering the rows would change what numeric fields mean.
struct NamedColor
{
    const char16_t* name;
    int color;
};

// The sixteen colours in code order ("黒" is 0, "黄" is 15).
const NamedColor kColors[] = {
    {u"黒", 0x000000}, {u"栗", 0x000080}, {u"緑", 0x008000}, {u"黄緑", 0x008080},
    {u"濃紺", 0x800000}, {u"紫", 0x800080}, {u"暗青緑", 0x808000}, {u"灰", 0x808080},
    {u"銀", 0xC0C0C0}, {u"赤", 0x0000FF}, {u"濃緑", 0x00FF00}, {u"青", 0xFF0000},
    {u"赤紫", 0xFF00FF}, {u"空", 0xFFFF00}, {u"白", 0xFFFFFF}, {u"黄", 0x00FFFF},
};

} // namespace

int PgvSystemColor(int index)
{
    // The palette is fetched on each call, so a changed palette shows at the next look-up.
    const QPalette pal = QGuiApplication::palette();
    using P = QPalette;
    // Several indexes share a role, such as 1, 4 and 10. An index outside 1 to 19 ends in the
    // default branch.
    switch (index) {
    case 1: return int(ColorToBgr(pal.color(P::Active, P::Window)));            // desktop
    case 2: return int(ColorToBgr(pal.color(P::Active, P::Highlight)));         // active caption
    case 3: return int(ColorToBgr(pal.color(P::Inactive, P::Highlight)));       // inactive caption
    case 4: return int(ColorToBgr(pal.color(P::Active, P::Window)));            // menu
    case 5: return int(ColorToBgr(pal.color(P::Active, P::Base)));              // window
    case 6: return int(ColorToBgr(pal.color(P::Active, P::Shadow)));            // window frame
    case 7: return int(ColorToBgr(pal.color(P::Active, P::WindowText)));        // menu text
    case 8: return int(ColorToBgr(pal.color(P::Active, P::Text)));              // window text
    case 9: return int(ColorToBgr(pal.color(P::Active, P::HighlightedText)));   // caption text
    case 10: return int(ColorToBgr(pal.color(P::Active, P::Window)));           // active border
    case 11: return int(ColorToBgr(pal.color(P::Inactive, P::Window)));         // inactive border
    case 12: return int(ColorToBgr(pal.color(P::Active, P::Mid)));              // application workspace
    case 13: return int(ColorToBgr(pal.color(P::Active, P::Highlight)));        // highlight
    case 14: return int(ColorToBgr(pal.color(P::Active, P::HighlightedText)));  // highlighted text
    case 15: return int(ColorToBgr(pal.color(P::Active, P::Button)));           // button face
    case 16: return int(ColorToBgr(pal.color(P::Active, P::Dark)));             // button shadow
    case 17: return int(ColorToBgr(pal.color(P::Disabled, P::Text)));           // grey text
    case 18: return int(ColorToBgr(pal.color(P::Active, P::ButtonText)));       // button text
    case 19: return int(ColorToBgr(pal.color(P::Inactive, P::HighlightedText))); // inactive caption text
    default: return int(ColorToBgr(pal.color(P::Active, P::Light)));            // 20: button highlight
    }
}

int PgvColorCode(int code, const PgvJobColors& job)
{
    if (code >= 0 && code <= 15)
        return kColors[code].color;
    // Codes 16 to 35 map to system indexes 1 to 20: code 20 is index 5, the window colour.
    if (code >= 16 && code <= 35)
        return PgvSystemColor(code - 15);
    switch (code) {
    case 40: return job.NetColor1;
    case 41: return job.NetColor2;
    case 42: return job.UserColor1;
    case 43: return job.UserColor2;
    // Other codes, 36 to 39 included, are returned as the colour value itself: 255 is red, as is
    // code 9 by way of the table.
    default: return code;
    }
}

int PgvColor(const QString& field, const PgvJobColors& job)
{
    for (const auto& c : kColors) {
        if (field == QStringView(c.name))
            return c.color;
    }
    if (field == u"薄網掛")
        return job.NetColor1;
    if (field == u"濃網掛")
        return job.NetColor2;
    // Only these Latin names ignore case; the names above must match exactly, surrounding blanks
    // included.
    const QString upper = field.toUpper();
    const std::pair<const char*, int> named[] = {
        {"UCOLOR1", job.UserColor1}, {"UCOLOR2", job.UserColor2},
        {"OCRGREEN", job.OcrGreen},  {"OCRBLUE", job.OcrBlue},
        {"OCRBROWN", job.OcrBrown},  {"OCRPINK", job.OcrPink},
        {"OCRORANGE", job.OcrOrange}, {"OCRVIOLET", job.OcrViolet},
        {"OCRPURPLE", job.OcrPurple},
    };
    for (const auto& [name, color] : named) {
        if (upper == QLatin1String(name))
            return color;
    }
    bool ok = false;
    const int code = field.trimmed().toInt(&ok, 10);
    // Text that is no number becomes code 0, black, so a misspelt name prints black.
    return PgvColorCode(ok ? code : 0, job);
}

PgvStyle PgvStyleOf(const QString& field)
{
    PgvStyle s;
    // Both flags are set, so code that looks only at Underline still sees an underline.
    if (field == u"DU") {
        s.Underline = s.DoubleUnderline = true;
        return s;
    }
    // Only these spellings count, letter order included: "BI" is bold italic, while "IB" leaves
    // the style at its defaults.
    static const char* const kStyles[] = {"B", "I", "U", "S", "BI", "BU", "BS", "IU", "IS", "BIU", "BIS"};
    for (const char* known : kStyles) {
        if (field == QLatin1String(known)) {
            s.Bold = field.contains(QLatin1Char('B'));
            s.Italic = field.contains(QLatin1Char('I'));
            s.Underline = field.contains(QLatin1Char('U'));
            s.StrikeOut = field.contains(QLatin1Char('S'));
        }
    }
    return s;
}

// Left and Right also stand for the two ends of the vertical axis, so "BOTTOM" gives Right. An
// empty or unknown field gives Left.
PgvAlign PgvAlignOf(const QString& field)
{
    if (field == u"CENTER" || field == u"1")
        return PgvAlign::Center;
    if (field == u"RIGHT" || field == u"2" || field == u"BOTTOM")
        return PgvAlign::Right;
    return PgvAlign::Left;
}

// colorOf must hold a callable: it is called for any field other than "1", "OFF" and "ON".
int PgvBackground(const QString& field, const std::function<int(const QString&)>& colorOf)
{
    if (field == u"1" || field == u"OFF")
        return kNoBackground;
    if (field == u"ON")
        return 0xFFFFFF;
    const int color = colorOf(field);
    // The limit applies to the resolved colour, not to the code in the field. With PgvColor behind
    // colorOf, "0" resolves to 0 and gives no background, while "9" resolves to 255 and is kept.
    return color < 16 ? kNoBackground : color;
}
