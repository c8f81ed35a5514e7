/*
 * Reads and writes STYLECOLOR rows through queries on the transaction the caller passes in;
 * nothing here commits or rolls back. The row functions look a row up by operator code and style
 * name exactly as given, so whoever saves and whoever loads must build the name alike, which
 * StyleColorName does. The text-only pair goes through the row pair with a throwaway or default
 * set of colours.
 */
#include "core/StyleColorRows.h"

#include "core/SjisText.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

QString StripBlanksAndControls(const QString& text)
{
    // Tabs, line ends and the other control characters up to U+0020 go; a full-width space
    // (U+3000) stays.
    auto strip = [](QChar c) { return c.unicode() <= 0x20; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text[begin]))
        ++begin;
    while (end > begin && strip(text[end - 1]))
        --end;
    // For a text of blanks only, begin has reached end and the result is empty.
    return text.mid(begin, end - begin);
}

QString StyleColorName(const QString& prefix, const QString& name)
{
    constexpr int kStyleNameBytes = 40;
    // The strip comes last because fnLeftFix pads a short name with blanks up to 40 bytes; twenty
    // double-byte characters already fill them.
    return StripBlanksAndControls(fnLeftFix((prefix + name).toUpper(), kStyleNameBytes));
}

bool readStyleColorRow(FbTransaction& tr, int opCode, const QString& styleName, StyleColors& colors,
                       QString& text)
{
    FbQuery q(tr, QStringLiteral("SELECT LINECOLOR1,LINECOLOR2,NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR"));
    q.AddLine(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
    q.Bind({{"OPCODE", opCode}, {"STYLENAME", styleName}});
    bool found = false;
    for (q.Open(); !q.Eof(); q.Next()) {
        // Set only when a row is fetched, so an empty result never touches colours or text.
        found = true;
        colors.LineColor1 = q.Field(0).AsInteger();
        colors.LineColor2 = q.Field(1).AsInteger();
        colors.NetColor1 = q.Field(2).AsInteger();
        colors.NetColor2 = q.Field(3).AsInteger();
        text = q.Field(4).AsString();
    }
    q.Close();
    return found;
}

void writeStyleColorRow(FbTransaction& tr, int opCode, const QString& styleName, const StyleColors& colors,
                        const QString& text)
{
    // One statement: two writers of the same row never race into a key violation.
    FbQuery q(tr, QStringLiteral("UPDATE OR INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,"
                                 "LINECOLOR3,LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)"));
    q.AddLine(QStringLiteral("VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                             ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
    q.AddLine(QStringLiteral("MATCHING (OPCODE,STYLENAME)"));
    q.Bind({{"OPCODE", opCode}, {"STYLENAME", styleName}, {"LINECOLOR1", colors.LineColor1},
            {"LINECOLOR2", colors.LineColor2}, {"LINECOLOR3", -1}, {"LINECOLOR4", -1}, {"LINECOLOR5", -1},
            {"NETCOLOR1", colors.NetColor1}, {"NETCOLOR2", colors.NetColor2}, {"SSTR", text}});
    q.ExecQuery();
}

void readStyleColor(FbTransaction& tr, int opCode, const QString& styleName, QString& text)
{
    StyleColors ignored;
    readStyleColorRow(tr, opCode, styleName, ignored, text);
}

void writeStyleColor(FbTransaction& tr, int opCode, const QString& styleName, const QString& text)
{
    // The default colours are all -1, so saving a text this way also resets colours stored earlier
    // in the same row.
    writeStyleColorRow(tr, opCode, styleName, StyleColors(), text);
}
