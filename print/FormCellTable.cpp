/*
 * Fills a fixed table of cells from a form file's lines. Load empties the table, then walks the
 * lines once: an "&" line fills a cell of the current section, an "E" line moves on to the next.
 */
#include "print/FormCellTable.h"

#include "print/PgvRecord.h"
#include "print/PgvTextFile.h"
#include "print/PgvVocabulary.h"

void FormCellTable::Clear()
{
    for (auto& section : m_sections)
        section.fill(FormCell());
    m_sectionCount = 1;
}

void FormCellTable::ResetUseCounts(int section)
{
    for (FormCell& cell : m_sections.at(section))
        cell.UseCount = 0;
}

void FormCellTable::Load(const QString& formFile, int x, int y, const std::function<int(const QString&)>& colorOf)
{
    Clear();
    int section = 0;
    int next = 1; // number of the next named cell in the section
    for (const QString& line : ReadPgvLines(formFile)) {
        const PgvRecord r = PgvRecord::FromCellLine(line);
        if (r.Keyword() == u"E") {
            // The fifth "E" brings section to 5 and ends the load, so the index below stays within
            // 0 to 4.
            if (++section == kSections)
                break;
            m_sectionCount = section + 1;
            next = 1;
            continue;
        }
        if (r.Keyword() != u"&")
            continue;
        const QString name = r.Text(3).toUpper();
        const bool pitchCell = name == u"0" || name == u"行間";
        // Once cell 199 is filled, next is 200 and further named cells are dropped, while a pitch
        // line still lands in cell 0, replacing an earlier one.
        if (!pitchCell && next >= kCells)
            continue;
        FormCell& cell = m_sections[section][pitchCell ? 0 : next++];
        cell.Name = name;
        cell.X = r.Int(1) + x;
        cell.Y = r.Int(2) + y;
        cell.FontName = r.Text(4);
        cell.Size = r.Int(5) == 0 ? 12 : r.Int(5);
        cell.Style = r.Text(6);
        cell.Color = colorOf(r.Text(7));
        cell.Background = PgvBackground(r.Text(8), colorOf);
        cell.Alignment = r.Text(9);
        cell.Width = r.Int(10);
        cell.Once = r.Int(11);
        cell.Centring = r.Int(12);
    }
}
