/*
 * Queues the operator's way through the export wizard on a UiDriver, from the log-on box to the
 * summary page. Each step pairs a condition, which looks at the windows now on screen, with an act
 * that types, clicks or takes a picture. The act of one step leads to the window the next one
 * waits for, so the order of the Step calls is the order of the road. No window pointer is kept
 * between steps: conditions and acts look their window up again. The functions after the unnamed
 * namespace lend the same look-ups to callers in other source files.
 */
#include "tools/e2e/ExportScript.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>

#include "app/TForm1.h"
#include "core/TDM.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TLogonBox.h"
#include "tools/e2e/UiDriver.h"
#include "ui/dialogs/TxWizard.h"

namespace {

template <class T>
T* activeModal()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Gives null while no main form is visible, so callers check for that first.
TForm1* mainForm()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<TForm1*>(w); f && f->isVisible())
            return f;
    }
    return nullptr;
}

// The main form alone on screen: no dialog and no progress window over it, so the
// operation that opened them has ended.
bool mainFormIdle(TForm1* f)
{
    // The null test lets onPage pass mainForm()'s result on unchecked; a missing form counts as
    // not idle.
    if (!f || QApplication::activeModalWidget())
        return false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != f && w->isVisible() && w->isWindow())
            return false;
    }
    return true;
}

bool onPage(const char* pageName)
{
    TForm1* f = mainForm();
    return mainFormIdle(f) && f->Wizard()->currentWidget()
           && f->Wizard()->currentWidget()->objectName() == QLatin1String(pageName);
}

// The data-selection module on top with its list loaded, so that its keys answer.
TDataSentakuBox* readySelection()
{
    // An empty list counts as not ready, just like a list still loading, so a step waiting here
    // does not go on until a row appears.
    TDataSentakuBox* box = activeModal<TDataSentakuBox>();
    auto* grid = box ? box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")) : nullptr;
    return grid && grid->rowCount() > 0 ? box : nullptr;
}

QWidget* formChild(const char* name)
{
    TForm1* f = mainForm();
    return f ? f->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

} // namespace

// Only queues steps. With stopAt "selection" four are queued: log-on box, introduction page, data
// page, and the data selection with atStop as its act. With default options there are six, an
// exportFile adds one and chooseAgainAndCancel three more. A stopAt that matches no point leaves
// the whole road in place.
void AddExportSteps(UiDriver& driver, const ExportScriptOptions& o)
{
    // At the stop point the step does what the options say instead of going on.
    const auto stopsAt = [&o](const char* point) { return o.stopAt == QLatin1String(point); };
    // Holds a copy of the options, as the acts run after this function may have returned; stopsAt
    // can use a reference because it is called only while the steps are being queued.
    const auto atStop = [o] {
        if (o.atStop)
            o.atStop();
    };
    if (stopsAt("logon")) {
        driver.Step(QStringLiteral("log-on box"), [] { return activeModal<TLogonBox>() != nullptr; }, atStop);
        return;
    }
    driver.Step(QStringLiteral("log-on box"), [] { return activeModal<TLogonBox>() != nullptr; }, [o] {
        TLogonBox* box = activeModal<TLogonBox>();
        UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtOpCode")), o.opCode);
        UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), o.password);
        UiDriver::Shot(box, o.shotsFolder, QStringLiteral("01-logon"));
        UiDriver::Click(box->findChild<QWidget*>(QStringLiteral("OKBtn")));
    });
    if (stopsAt("page1")) {
        driver.Step(QStringLiteral("introduction page"), [] { return onPage("page1"); }, atStop);
        return;
    }
    driver.Step(QStringLiteral("introduction page"), [] { return onPage("page1"); }, [o] {
        UiDriver::Shot(mainForm(), o.shotsFolder, QStringLiteral("02-introduction"));
        UiDriver::Click(formChild("Button2"));
    });
    if (stopsAt("page2")) {
        driver.Step(QStringLiteral("data page"), [] { return onPage("page2"); }, atStop);
        return;
    }
    driver.Step(QStringLiteral("data page"), [] { return onPage("page2"); },
                [] { UiDriver::Click(formChild("btnDataSentaku")); });
    if (stopsAt("selection")) {
        driver.Step(QStringLiteral("data selection"), [] { return readySelection() != nullptr; }, atStop);
        return;
    }
    driver.Step(QStringLiteral("data selection"), [] { return readySelection() != nullptr; }, [o] {
        UiDriver::Shot(readySelection(), o.shotsFolder, QStringLiteral("03-data-selection"));
        // Runs with the list on top and must leave it there, loaded: ChooseDataSetRow looks the
        // box up again.
        if (o.beforeChoice)
            o.beforeChoice();
        ChooseDataSetRow(o.dataRow);
    });
    // Being on page2 is not enough, since that page was already up before the selection opened; a
    // row in listDataInfo shows that a data set was taken over.
    const auto dataChosen = [] {
        auto* list = qobject_cast<QTableWidget*>(formChild("listDataInfo"));
        return onPage("page2") && list && list->rowCount() > 0;
    };
    if (o.chooseAgainAndCancel) {
        driver.Step(QStringLiteral("data chosen once"), dataChosen,
                    [] { UiDriver::Click(formChild("btnDataSentaku")); });
        driver.Step(QStringLiteral("data selection again"), [] { return readySelection() != nullptr; },
                    [] { UiDriver::Key(readySelection(), Qt::Key_Escape); });
        // The button closed the data set first; wait until it is open again.
        driver.Step(QStringLiteral("data set connected again"),
                    [dataChosen] { return dataChosen() && dmExists() && dm().IBDatabaseDAT.Connected(); }, [] {});
    }
    driver.Step(QStringLiteral("data chosen"), dataChosen, [o] {
        UiDriver::Shot(mainForm(), o.shotsFolder, QStringLiteral("04-data"));
        UiDriver::Click(formChild("Button2"));
    });
    // Tested before exportFile, so this stop is queued even when no file name is given.
    if (stopsAt("page4")) {
        driver.Step(QStringLiteral("file page"), [] { return onPage("page4"); }, atStop);
        return;
    }
    if (!o.exportFile.isEmpty()) {
        driver.Step(QStringLiteral("file page"), [] { return onPage("page4"); }, [o] {
            // setText replaces the whole field at once and, unlike typed keys, does not emit
            // textEdited.
            qobject_cast<QLineEdit*>(formChild("Edit4a"))->setText(o.exportFile);
            UiDriver::Shot(mainForm(), o.shotsFolder, QStringLiteral("05-file"));
            UiDriver::Click(formChild("Button2"));
        });
    }
    driver.Step(QStringLiteral("summary page"), [] { return onPage("page5"); }, [o, atStop, stop = stopsAt("page5")] {
        UiDriver::Shot(mainForm(), o.shotsFolder, QStringLiteral("06-summary"));
        // The stop wins over pressFinish, and the summary is pictured in either case.
        if (stop)
            atStop();
        else if (o.pressFinish)
            UiDriver::Click(formChild("Button2"));
    });
}

void AddAcknowledgeStep(UiDriver& driver, const QString& shotsFolder, const QString& shotName)
{
    driver.Step(QStringLiteral("closing message"), [] { return activeModal<QMessageBox>() != nullptr; },
                [shotsFolder, shotName] {
                    QMessageBox* box = activeModal<QMessageBox>();
                    UiDriver::Shot(box, shotsFolder, shotName);
                    box->accept();
                });
}

bool OnWizardPage(const char* pageName)
{
    return onPage(pageName);
}

QWidget* FormChild(const char* name)
{
    return formChild(name);
}

bool DataSelectionReady()
{
    return readySelection() != nullptr;
}

// Call only while DataSelectionReady() holds, as the box is used without a null check. The row
// counts from 0.
void ChooseDataSetRow(int row)
{
    TDataSentakuBox* box = readySelection();
    auto* grid = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
    if (grid)
        grid->setCurrentCell(row, TDataSentakuBox::colName);
    // The cast gives both branches one pointer type, which the conditional operator needs.
    UiDriver::Key(grid ? static_cast<QWidget*>(grid) : box, Qt::Key_F12);
}
