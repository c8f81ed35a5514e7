#pragma once
// The export of this program: the depreciable-asset register of the connected
// data set as the DATA of the intermediate file.
// Documented routines: Export.

#include "linkage/TComDataExport.h"

class THojinZeiGenkaDataExport : public TComDataExport
{
public:
    using TComDataExport::TComDataExport;

    // Runs the maker on the data module's accounting transaction and the company
    // record. EDataExportError 16 when there is no asset, 7 when reading failed.
    void Export(TXmlSaveDoc& doc) override;
};
