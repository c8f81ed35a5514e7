#pragma once
// The named text cells of a form file: up to 5 sections (one per form page), each
// with cell 0 (the section's line pitch) and up to 199 named cells that "@" records
// of the data file fill.

#include <QString>

#include <array>
#include <functional>

struct FormCell
{
    QString Name; // upper case
    int X = 0;    // 0.1 mm, shifted by where the form is placed
    int Y = 0;
    QString FontName = QStringLiteral("ＭＳ 明朝");
    int Size = 10;
    QString Style;
    int Color = 0;      // resolved colour
    int Background = 0; // resolved colour; below 16 none
    QString Alignment;
    int Width = 0; // cell 0: the line pitch
    int Once = 0;
    int Centring = 0;
    int UseCount = 0;
};

class FormCellTable
{
public:
    static constexpr int kSections = 5;
    static constexpr int kCells = 200; // cell 0 and cells 1 to 199

    // Every cell back to its empty state; one section.
    void Clear();
    // Clears, then loads the "&" lines of the form file placed at (x, y), resolving
    // colour and background fields with colorOf. A missing file leaves the table clear.
    void Load(const QString& formFile, int x, int y, const std::function<int(const QString&)>& colorOf);
    // The sections loaded, at least 1.
    int SectionCount() const { return m_sectionCount; }
    FormCell& Cell(int section, int index) { return m_sections.at(section).at(index); }
    const FormCell& Cell(int section, int index) const { return m_sections.at(section).at(index); }
    void ResetUseCounts(int section);

private:
    std::array<std::array<FormCell, kCells>, kSections> m_sections;
    int m_sectionCount = 1;
};
