// The data place the list shows (connection modes 1 and 2): the place choice and the
// places dialog.
#include "selection/TDataSentakuBox.h"

#include <QComboBox>
#include <QPushButton>

#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataPlaceBox.h"

// Keeps the data place combo box, FDataPlace and FDataPlacePath in step with the table owned by
// TDataPlaceBox, which is created on first use. While the operator changes the combo box, the grid
// and the search buttons stay disabled; leaving it commits the choice and reloads the list. The
// places dialog refills the combo box and runs that same commit only if the place has changed.
void TDataSentakuBox::fillDataPlaces()
{
    if (!m_dataPlaceBox)
        m_dataPlaceBox = std::make_unique<TDataPlaceBox>(this);
    TDataPlaceTable& places = m_dataPlaceBox->Table();
    // Refilling moves the current index; unblocked, those moves would be signalled as if a place
    // had been chosen.
    const QSignalBlocker block(cmbDataMan);
    cmbDataMan->clear();
    cmbDataMan->addItems(places.GetPlaceNames().split(QLatin1Char('\r'), Qt::SkipEmptyParts));
    int index = places.FindPlaceIndex(FDataPlace);
    if (index < 0)
        index = places.FindPlaceIndex(0);
    cmbDataMan->setCurrentIndex(index);
    FDataPlace = places.GetPlaceRec(index);
    FDataPlacePath = places.GetPlacePath(index);
    if (FDataPlace < 0) { // no place listed at all: the standard place
        FDataPlace = 0;
        FDataPlacePath = SystemDef().SYSDIR;
    }
}

void TDataSentakuBox::cmbDataManChange()
{
    m_placeChanging = true;
    btnDataMan->setFocusPolicy(Qt::StrongFocus);
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    PerfectGrid1->setEnabled(false);
    RefreshKeyCaptions();
}

void TDataSentakuBox::cmbDataManExit()
{
    m_placeChanging = false;
    if (m_dataPlaceBox) {
        const int index = cmbDataMan->currentIndex();
        FDataPlace = m_dataPlaceBox->Table().GetPlaceRec(index);
        FDataPlacePath = m_dataPlaceBox->Table().GetPlacePath(index);
    }
    btnDataMan->setFocusPolicy(Qt::NoFocus);
    btnSearch->setEnabled(true);
    btnSearchCancel->setEnabled(FJyoken.JYOKENUSE != 0);
    PerfectGrid1->setEnabled(true);
    if (ListLoad() > 0) {
        GridFill(-1);
        PerfectGrid1->setFocus();
    }
    RefreshKeyCaptions();
}

void TDataSentakuBox::btnDataManClick()
{
    if (!m_dataPlaceBox)
        m_dataPlaceBox = std::make_unique<TDataPlaceBox>(this);
    // Takes the place now shown in the combo box, so that the refill below looks for that one.
    if (cmbDataMan->currentIndex() >= 0)
        FDataPlace = m_dataPlaceBox->Table().GetPlaceRec(cmbDataMan->currentIndex());
    m_dataPlaceBox->Setup(1);
    if (m_dataPlaceBox->ShowModal() == 1) {
        // If the dialog removed the current place, the refill falls back to another one, and this
        // comparison then triggers the reload.
        const int32_t before = FDataPlace;
        fillDataPlaces();
        if (FDataPlace != before)
            cmbDataManExit();
    }
    RefreshKeyCaptions();
}
