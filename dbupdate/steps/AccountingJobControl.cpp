/*
 * Carries the job rows of an accounting database from JOBCONTROL, where a job is a page and menu
 * position, into JOBCONTROL2, where it is a procedure name with an option.
 * ConvertAccountingJobControl reads the rows of one level and has FindJobPlace translate each
 * position, by calculation for page 4 and from the tables for the rest. The data type and edition
 * decide which tables apply, and a position without an entry is dropped.
 */
#include "dbupdate/steps/AccountingJobControl.h"

#include <memory>

#include "dbupdate/steps/AccountingLiveWork.h"
#include "platform/db/FbQuery.h"

namespace {

struct Place
{
    int page, menu;
    const char* procId;
    const char* option = "";
};

// Pages 0 to 2 and page 3 of data other than medical corporations.
const Place kPlaces[] = {
    {0, 0, "QmMirovane1"},
    {0, 1, "QmYojituHendoPL"},
    {0, 10, "QmHikakuSuiihyo"},
    {0, 19, "QmTusinSettei"},
    {1, 0, "QmSimulation"},
    {1, 1, "QmGetujiHikakuGraph"},
    {1, 2, "QmSankiHikakuGraph"},
    {1, 3, "QmSankiKamokuGraph"},
    {1, 4, "QmKeieiBunseki2"},
    {1, 5, "QmSogoHikakuPL"},
    {1, 6, "QmYojitutaihi"},
    {1, 7, "QmYosoku2"},
    {1, 8, "QmGetujiHikaku"},
    {1, 9, "QmSankiHikaku"},
    {1, 10, "QmBumonHikakuBL"},
    {1, 11, "QmSikinguri"},
    {1, 12, "QmSitenHikakuBL"},
    {1, 19, "QmZenkamoku2"},
    {2, 0, "QmSiwake", "SyoriType=0"},
    {2, 1, "QmMonitor"},
    {2, 2, "QmMotocho", "SyoriType=0"},
    {2, 3, "QmSisanhyo"},
    {3, 0, "QmHojinKessansyo"},
    {3, 1, "QmCashFlow"},
    {3, 2, "QmIkkatuPrint"},
    {3, 3, "QmGaikyosyo"},
    {3, 5, "QmKojinKessansyo"},
    {3, 6, "QmGenkaSyokyaku"},
    {3, 7, "QmTouzaChoseihyo"},
    {3, 10, "QmTaxSinkokusyo"},
    {3, 11, "QmTaxUtiwakesyo"},
    {3, 12, "QmTaxSyukeihyo"},
    {3, 13, "QmTaxSisanhyo"},
    {3, 15, "QmTaxSinkokusyoSyusei"},
};

// Page 3 of medical-corporation data.
const Place kMedicalPage3[] = {
    {3, 0, "QmMBKessansyo"},
    {3, 1, "QmMBKessansyoSisetsu"},
    {3, 2, "QmMBHokukuJigyo"},
    {3, 3, "QmMBHokukuZaisan"},
    {3, 4, "QmMBHokukuKansa"},
    {3, 5, "QmCashFlow"},
    {3, 6, "QmIkkatuPrint"},
    {3, 7, "QmGaikyosyo"},
    {3, 8, "QmGenkaSyokyaku"},
    {3, 9, "QmTouzaChoseihyo"},
    {3, 10, "QmTaxSinkokusyo"},
    {3, 11, "QmTaxUtiwakesyo"},
    {3, 12, "QmTaxSyukeihyo"},
    {3, 13, "QmTaxSisanhyo"},
    {3, 15, "QmTaxSinkokusyoSyusei"},
};

// Page 2 of the federation edition.
const Place kFederationPage2[] = {
    {2, 17, "QmKobetuIchiranhyo"},
    {2, 18, "QmKobetuMeisaihyo"},
    {2, 19, "QmKobetuMotocho"},
};

const char kLevel[] = "LEVELNO";
// The level of every row written, even when the rows were read from level 1200.
const int kWrittenLevel = 200;

// Leaves found untouched when nothing matches, so a later table can be laid over the result of an
// earlier one.
template <size_t N>
bool lookUp(const Place (&places)[N], int page, int menu, TJobPlace& found)
{
    for (const Place& p : places) {
        if (p.page == page && p.menu == menu) {
            found = {QLatin1String(p.procId), QLatin1String(p.option)};
            return true;
        }
    }
    return false;
}

} // namespace

TJobPlace FindJobPlace(int dataType, int edition, int page, int menu)
{
    TJobPlace found;
    if (page == 4) { // the schedules: menu m is schedule m + 1
        // Menu 0 gives QmUtiwake01 and menu 16 gives QmUtiwake17. Menus 17 and 18 match neither
        // branch and return an empty ProcId.
        if (menu >= 0 && menu <= 16)
            found.ProcId = QStringLiteral("QmUtiwake%1").arg(menu + 1, 2, 10, QLatin1Char('0'));
        else if (menu == 19)
            found.ProcId = QStringLiteral("QmUtiwakeAll");
        return found;
    }
    lookUp(kPlaces, page, menu, found);
    if (dataType == 3 && page == 3) {
        // Emptied so that a menu absent from the medical table finds nothing instead of keeping
        // the entry for other data. Menu 3, for example, changes from QmGaikyosyo to
        // QmMBHokukuZaisan.
        found = {};
        lookUp(kMedicalPage3, page, menu, found);
    }
    // Adds to page 2 without replacing anything, as kPlaces has no menus 17 to 19 there: menu 18
    // gives QmKobetuMeisaihyo in editions 1 and 2 and nothing in others.
    if (edition == 1 || edition == 2)
        lookUp(kFederationPage2, page, menu, found);
    return found;
}

void ConvertAccountingJobControl(int dataType, int edition)
{
    std::unique_ptr<FbQuery> rows = AccountingQuery();
    rows->SetSQL(QStringLiteral("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL"));
    rows->AddLine(QStringLiteral("WHERE LEVELNO=:LEVELNO"));
    rows->AddLine(QStringLiteral("ORDER BY PAGENO,MENUNO"));
    // Medical-corporation data (type 3) keeps its rows under a level of its own, so the level read
    // has to follow the same test as the page 3 table.
    rows->Bind({{kLevel, dataType == 3 ? 1200 : 200}});
    std::unique_ptr<FbQuery> write = AccountingQuery();
    write->SetSQL(QStringLiteral("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)"));
    write->AddLine(QStringLiteral("VALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)"));
    for (rows->Open(); !rows->Eof(); rows->Next()) {
        const TJobPlace place = FindJobPlace(dataType, edition, rows->FieldByName(QStringLiteral("PAGENO")).AsInteger(),
                                             rows->FieldByName(QStringLiteral("MENUNO")).AsInteger());
        // An empty ProcId means the position has no counterpart, and its row is left out of
        // JOBCONTROL2 without an error.
        if (place.ProcId.isEmpty())
            continue;
        // One insert query serves all rows, so all three parameters are bound anew each time; an
        // option left over from the row before would otherwise be written again.
        write->Bind({{kLevel, kWrittenLevel}, {"PROC_ID", place.ProcId}, {"PROC_OPTION", place.Option}});
        write->ExecQuery();
        write->Close();
    }
    rows->Close();
}
