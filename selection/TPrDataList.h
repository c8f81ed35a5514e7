#pragma once
// The data-set list printed page by page through the print engine: the rows shown, in
// display order, each followed by its children, 55 rows a page in portrait and 35 in
// landscape (where the data code is printed too), then printed or previewed.
// Carries: PrintOut.

#include <cstdint>
#include <memory>

#include "core/TDataListRec.h"
#include "core/TPrintJyokenRec.h"

class TPagivent;
class WorkFolder;

class TPrDataList
{
public:
    TPrDataList();
    ~TPrDataList();
    TPrDataList(const TPrDataList&) = delete;
    TPrDataList& operator=(const TPrDataList&) = delete;

    int32_t ListKind = 0; // 0 the local list, 1 the shared-server list
    TPrintJyokenRec PrintJyoken;
    TDataSentakuRecArray Rows;
    TDataSentakuRecDispArray DispIndex; // indexes into Rows; only these are printed
    int32_t Orientation = 0;            // 0 portrait, 1 landscape

    // Writes the list and prints it (printFlag 1) or shows it in the preview (0).
    void PrintOut(int printFlag);

    TPagivent& Engine() { return *m_engine; }

private:
    void writeRow(const TDataListRec& row, const QString& number);
    void pageBreak();
    void writePageHead();
    void text(int x, int y, const QString& value, int fontSize, const QString& align);
    void line(int x1, int y1, int x2, int y2, int width, int penStyle);

    std::unique_ptr<TPagivent> m_engine;
    // The print's data file lies in a work folder of its own, held while the list is printed
    // or previewed: never at a shared name in the temporary folder.
    std::unique_ptr<WorkFolder> m_work;
    int m_rowsPerPage = 55;
    int m_right = 2000;
    int m_bottom = 2820;
    int m_counter = 0;
    int m_page = 0;
    QString m_font;
};
