#include "tools/e2e/SuiteTour.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateClaim.h"
#include "platform/grid/TPerfectGrid.h"
#include "print/PrinterDialog.h"
#include "print/TImageDispForm.h"
#include "print/TNowPrintingdlg.h"
#include "print/Tfmyohaku.h"
#include "selection/TDataListKensakuBox.h"
#include "selection/TDataPlaceBox.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "selection/TFileOperationBox.h"
#include "selection/TLogonBox.h"
#include "selection/TServerSentakuBox.h"
#include "selection/TUpPasswordBox.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/DialogAnswer.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"
#include "ui/dialogs/TAppIniCreateBox.h"
#include "ui/dialogs/TInputDlgBox.h"
#include "ui/dialogs/TSelectComputerDialog.h"

namespace {

using Condition = UiDriver::Condition;


const QString kCorporation = QStringLiteral("テスト法人データ");
const QString kOldDataSet = QStringLiteral("旧形式の法人データ");
// A version-up of all the steps takes long on a loaded machine.
constexpr int kLongMs = 600000;

template <class T>
T* onTop()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

bool progressShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("TxProgressForm"))
            return true;
    return false;
}

TPerfectGrid* gridOf(QWidget* box)
{
    return box ? box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")) : nullptr;
}

// The data selection on top, its list in and no operation running.
TDataSentakuBox* selection()
{
    auto* box = onTop<TDataSentakuBox>();
    TPerfectGrid* grid = gridOf(box);
    return grid && grid->Rows() > 0 && !progressShown() ? box : nullptr;
}

int rowNamed(const QString& name)
{
    TPerfectGrid* grid = gridOf(selection());
    for (int r = 0; grid && r < grid->Rows(); ++r)
        if (grid->Cell(r, TDataSentakuBox::colName) == name)
            return r;
    return -1;
}

int firstFreeRow()
{
    return rowNamed(QString());
}

// A grid's row clicked with the mouse (in the given column), as the operator picks it.
void clickGridRow(TPerfectGrid* grid, int row, int column)
{
    if (!grid || row < 0)
        return;
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    // Without a window manager nothing gives the window back its activation when a box over it
    // closes; the operator's click does that.
    QApplication::setActiveWindow(grid->window());
    UiDriver::ClickAt(grid->viewport(), grid->visualRect(index).center());
}

// The data selection's row clicked.
void clickRow(int row)
{
    clickGridRow(gridOf(selection()), row, TDataSentakuBox::colName);
}

// A key pressed in the list, the window active and the list focused as the operator has them
// (without a window manager nothing gives a window its activation back when a box closes).
void pressOnList(int key)
{
    TPerfectGrid* grid = gridOf(selection());
    if (!grid)
        return;
    QApplication::setActiveWindow(grid->window());
    grid->setFocus();
    UiDriver::Key(grid, key);
}

// A key pressed on the list the moment an operation ends can be lost between the
// operation's last events and the list's (seen under load, with no message): the window the
// key opens is waited for, and the key pressed again while the list stands idle, at most
// twice and 30 s apart. The step still fails when the window never comes. (A key only slow to
// open its window on a loaded machine must not be pressed again meanwhile: a second press taken
// while the first one's handler still runs would start the operation twice.)
UiDriver::Condition orPressedAgain(UiDriver::Condition when, std::function<void()> press)
{
    return UiDriver::OrAgain(std::move(when), [] { return selection() != nullptr; }, [press] {
        std::printf("tour: no window after the key; pressed again\n");
        std::fflush(stdout);
        press();
    }, 30000, 2);
}

void clickChild(QWidget* window, const char* name)
{
    if (QWidget* w = window ? window->findChild<QWidget*>(QLatin1String(name)) : nullptr)
        UiDriver::ClickMouse(w);
}

// A scene's name as part of a file name.
QString slug(const char* name)
{
    return QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-'));
}

// A scene's steps. Each step waits for its window (answering and picturing every message
// window that comes on top meanwhile, with agreement) and then acts. An act that runs an
// operation does not return before the operation has ended (its boxes are modal loops inside
// it); a step that follows it waits for that return as well, so that it never acts on a window
// that an operation still works in between two of its boxes.
class Play
{
public:
    Play(UiDriver& driver, TourShots& shots, const QString& scene) : m_driver(driver), m_shots(shots), m_scene(scene) {}

    // afterReturn: also wait until the previous act has returned (false after an act that
    // opens a dialog, which returns only when the dialog closes).
    void Step(const QString& name, Condition when, std::function<void()> act, bool afterReturn = true,
              int timeoutMs = 120000)
    {
        auto returned = m_returned;
        auto next = std::make_shared<bool>(false);
        m_returned = next;
        auto answered = std::make_shared<QPointer<QWidget>>();
        TourShots* shots = &m_shots;
        const QString scene = m_scene;
        const QString picture = m_scene + QLatin1Char('-') + m_messageWord;
        const auto messages = m_messages;
        Condition ready = [=] {
            QWidget* top = QApplication::activeModalWidget();
            if (top && IsMessageWindow(top)) {
                if (*answered != top) {
                    *answered = top;
                    QPointer<QWidget> box(top);
                    QTimer::singleShot(0, [shots, scene, picture, box, messages] {
                        if (!box)
                            return;
                        *messages << MessageWindowText(box);
                        std::printf("%s: message: %s\n", qPrintable(scene), qPrintable(messages->constLast()));
                        std::fflush(stdout);
                        shots->Take(box, picture);
                        AnswerMessageWindow(box, true);
                    });
                }
                return false;
            }
            return (!afterReturn || *returned) && when();
        };
        m_driver.Step(m_scene + QStringLiteral(": ") + name, ready, [next, act] {
            act();
            *next = true;
        }, timeoutMs);
    }

    TourShots& Shots() { return m_shots; }
    // The word the message windows that the steps made from now on answer are pictured
    // under, after the scene's name ("message" until it is set).
    void NameMessages(const QString& word) { m_messageWord = word; }
    // Whether a message window of this scene, answered so far, said the text: for a step that
    // waits for a message a window of its own would not come for.
    bool Answered(const QString& part) const
    {
        return std::any_of(m_messages->cbegin(), m_messages->cend(), [&](const QString& m) { return m.contains(part); });
    }

private:
    UiDriver& m_driver;
    TourShots& m_shots;
    QString m_scene;
    QString m_messageWord = QStringLiteral("message");
    std::shared_ptr<bool> m_returned = std::make_shared<bool>(true);
    std::shared_ptr<QStringList> m_messages = std::make_shared<QStringList>();
};

// What a scene found wrong in a window that did open.
QStringList s_faults;

// The windows that come and go inside an operation, which no step can wait for: the operation
// returns to the event loop only when it has ended, or pumps it only now and then. The progress
// window is pictured once per caption in a scene, as soon as its information line says
// something: as it opens, or at a look while the operation pumps the event loop; the
// transfers' step window once a step has ended and the next one runs (its boxes take their new
// texts, and their sizes, as the transfer goes).
class PassingWindows : public QObject
{
public:
    explicit PassingWindows(TourShots& shots) : m_shots(shots)
    {
        qApp->installEventFilter(this);
        m_look.setInterval(50);
        connect(&m_look, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    takeProgress(w);
        });
        m_look.start();
    }
    ~PassingWindows() override { qApp->removeEventFilter(this); }
    void SetScene(const QString& scene)
    {
        m_scene = scene;
        m_taken.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_grabbing || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show)
            takeProgress(widget);
        else if (event->type() == QEvent::Resize && qobject_cast<QCheckBox*>(widget)
                 && widget->window()->objectName() == QLatin1String("fmWaitMess") && midTransfer(widget->window()))
            take(widget->window(), QStringLiteral("steps"));
        return false;
    }

private:
    void takeProgress(QWidget* window)
    {
        if (!window->isWindow() || window->objectName() != QLatin1String("TxProgressForm"))
            return;
        const auto* line = window->findChild<QLabel*>(QStringLiteral("Label1"));
        if (!line || line->text().isEmpty())
            return;
        const QString caption = captionWord(window->windowTitle());
        const QString step = stepWord(line->text());
        // A transfer's window goes through steps under one caption: each is pictured as its
        // line names it, under the step's name.
        if (isTransfer(caption) && step.isEmpty())
            return;
        take(window, QStringLiteral("progress-") + caption + (isTransfer(caption) ? QLatin1Char('-') + step : QString()));
    }
    static bool isTransfer(const QString& captionWord)
    {
        return captionWord == QLatin1String("receive") || captionWord == QLatin1String("send")
               || captionWord == QLatin1String("transfer");
    }
    // The step a transfer's information line names.
    static QString stepWord(const QString& line)
    {
        static const QList<QPair<QString, QString>> kSteps = {
            {QStringLiteral("照合チェック中"), QStringLiteral("check")},
            {QStringLiteral("復元中"), QStringLiteral("restore")},
        };
        for (const auto& [text, word] : kSteps)
            if (line.startsWith(text))
                return word;
        return {};
    }
    // The progress window's caption as a word of a file name.
    static QString captionWord(const QString& caption)
    {
        static const QList<QPair<QString, QString>> kWords = {
            {QStringLiteral("保存中"), QStringLiteral("save")},       {QStringLiteral("復元中"), QStringLiteral("restore")},
            {QStringLiteral("コピー中"), QStringLiteral("copy")},     {QStringLiteral("更新中"), QStringLiteral("list-update")},
            {QStringLiteral("再構築中"), QStringLiteral("rebuild")}, {QStringLiteral("共有データ受信中"), QStringLiteral("shared-receive")},
            {QStringLiteral("共有データ送信中"), QStringLiteral("shared-send")}, {QStringLiteral("削除中"), QStringLiteral("delete")},
            // The version-up's backup, which its window calls preparation.
            {QStringLiteral("データ更新の準備中"), QStringLiteral("preparation")},
            {QStringLiteral("更新前データの復元中"), QStringLiteral("put-back")},
            // The transfers' progress carries the module's caption.
            {QStringLiteral("データ受信"), QStringLiteral("receive")}, {QStringLiteral("データ送信"), QStringLiteral("send")},
            {QStringLiteral("データ通信"), QStringLiteral("transfer")},
        };
        for (const auto& [text, word] : kWords)
            if (caption == text)
                return word;
        return QStringLiteral("window");
    }
    // A step ended and the next one running.
    static bool midTransfer(QWidget* window)
    {
        bool ended = false, running = false;
        for (const QCheckBox* box : window->findChildren<QCheckBox*>()) {
            ended = ended || (box->isVisibleTo(window) && box->text().endsWith(QStringLiteral("終了")));
            running = running || (box->isVisibleTo(window) && box->text().endsWith(QStringLiteral("実行中")));
        }
        return window->isVisible() && ended && running;
    }
    void take(QWidget* window, const QString& what)
    {
        const QString name = m_scene + QLatin1Char('-') + what;
        if (m_taken.contains(name))
            return;
        m_taken.insert(name);
        m_grabbing = true; // the picture's own paint and resize events pass unwatched
        m_shots.Take(window, name);
        m_grabbing = false;
        std::printf("%s: passing window: %s (%s)\n", qPrintable(m_scene), qPrintable(name),
                    qPrintable(window->windowTitle()));
        std::fflush(stdout);
    }

    TourShots& m_shots;
    QString m_scene;
    QSet<QString> m_taken;
    bool m_grabbing = false;
    QTimer m_look;
};

// How a scene's log-on goes beyond typing the password.
struct LogOn
{
    bool picture = false;      // the box pictured as it is sent
    bool setsPassword = false; // the first log-on of run modes 1-3
    bool clientServer = false; // switched to the client-server mode, its server settings seen
    bool maintenanceKeys = false; // run mode 2: the office key, then the password reset
};

// The password typed twice into "パスワードの設定", pictured, and OK clicked.
void setPasswordStep(Play& p, const QString& step, const QString& picture)
{
    p.Step(step, [] { return onTop<TUpPasswordBox>() != nullptr; }, [&p, picture] {
        auto* box = onTop<TUpPasswordBox>();
        for (const char* name : {"txtPasswordNew1", "txtPasswordNew2"})
            UiDriver::TypeKeys(box->findChild<QWidget*>(QLatin1String(name)), QStringLiteral("pass"));
        p.Shots().Take(box, picture);
        clickChild(box, "btnOk");
    }, false);
}

TLogonBox* logOnBoxReady()
{
    auto* box = onTop<TLogonBox>();
    return box && box->findChild<QWidget*>(QStringLiteral("OKBtn"))->isEnabled() ? box : nullptr;
}

// A maintenance key: all three modifiers held with the letter, in the active box.
void maintenanceKey(QWidget* box, Qt::Key key)
{
    QApplication::setActiveWindow(box);
    QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(focus, key, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
}

// In run modes 1-3 the log-on box confirms the password, whose OK is enabled once one is
// stored: the first log-on sets it in "パスワードの設定" (both fields typed, OK clicked).
void addLogOn(Play& p, const LogOn& how)
{
    if (how.setsPassword)
        setPasswordStep(p, QStringLiteral("password setting"), QStringLiteral("password-setting"));
    if (how.maintenanceKeys) {
        // The office key switches the box's picture to the office's; the password-reset key
        // clears the stored password and opens "パスワードの設定" again.
        p.Step(QStringLiteral("maintenance keys"), [] { return logOnBoxReady() != nullptr; }, [&p] {
            TLogonBox* box = logOnBoxReady();
            maintenanceKey(box, Qt::Key_J);
            if (!box->findChild<QWidget*>(QStringLiteral("Image2"))->isVisible())
                s_faults << QStringLiteral("the office key left the log-on box's picture as it was");
            p.Shots().Take(box, QStringLiteral("logon-office-key"));
            maintenanceKey(box, Qt::Key_P);
        }, false);
        setPasswordStep(p, QStringLiteral("password reset"), QStringLiteral("password-reset"));
    }
    if (how.clientServer) {
        // サーバー設定 opens the database-server settings, whose 参照 opens the computer
        // browser; both are left with キャンセル.
        p.Step(QStringLiteral("log-on box, client-server"), [] { return logOnBoxReady() != nullptr; }, [] {
            TLogonBox* box = logOnBoxReady();
            clickChild(box, "btnCS");
            clickChild(box, "btnServerSettei");
        }, false);
        p.Step(QStringLiteral("server settings"), [] { return onTop<TAppIniCreateBox>() != nullptr; }, [&p] {
            p.Shots().Take(onTop<TAppIniCreateBox>(), QStringLiteral("server-settings"));
            clickChild(onTop<TAppIniCreateBox>(), "btnCompShow");
        }, false);
        p.Step(QStringLiteral("computer browser"), [] { return onTop<TSelectComputerDialog>() != nullptr; }, [&p] {
            p.Shots().Take(onTop<TSelectComputerDialog>(), QStringLiteral("computer-browser"));
            clickChild(onTop<TSelectComputerDialog>(), "btnCancel");
        }, false);
        p.Step(QStringLiteral("server settings left"), [] { return onTop<TAppIniCreateBox>() != nullptr; },
               [] { clickChild(onTop<TAppIniCreateBox>(), "btnCancel"); });
    }
    p.Step(QStringLiteral("log-on box"), [] { return logOnBoxReady() != nullptr; }, [&p, how] {
        TLogonBox* box = logOnBoxReady();
        if (QWidget* code = box->findChild<QWidget*>(QStringLiteral("txtOpCode")); code->isVisible())
            UiDriver::TypeKeys(code, QStringLiteral("10"));
        UiDriver::TypeKeys(box->findChild<QWidget*>(QStringLiteral("txtPassword")), QStringLiteral("pass"));
        if (how.picture || how.clientServer)
            p.Shots().Take(box, how.clientServer ? QStringLiteral("logon-client-server") : QStringLiteral("logon"));
        clickChild(box, "OKBtn");
    }, false);
}

bool namedAt(int row)
{
    TPerfectGrid* grid = gridOf(selection());
    return grid && row >= 0 && row < grid->Rows() && !grid->Cell(row, TDataSentakuBox::colName).isEmpty();
}

// The version column of the list, row by row.
QStringList versionColumn()
{
    QStringList versions;
    TPerfectGrid* grid = gridOf(selection());
    for (int r = 0; grid && r < grid->Rows(); ++r)
        versions << grid->Cell(r, TDataSentakuBox::colVersion);
    return versions;
}

// The PDF file below the folder written last; empty when there is none.
QString newestPdf(const QString& folder)
{
    QString newest;
    QDateTime newestTime;
    QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString pdf = it.next();
        const QDateTime written = it.fileInfo().lastModified();
        if (newest.isEmpty() || written > newestTime) {
            newest = pdf;
            newestTime = written;
        }
    }
    return newest;
}

// The page count pdfinfo gives, 0 when it gives none.
int pdfPages(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return 0;
    for (const QString& line : QString::fromLocal8Bit(info.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// The preview's own windows, each opened from its tool bar and pictured: the page jump, the
// margins (余白), the printer settings, and 頁印刷, whose printing progress is pictured and
// whose page becomes a PDF file (pictured at the end as a print job); then it is closed.
void previewSteps(Play& p)
{
    TourShots& shots = p.Shots();
    const auto preview = [] { return onTop<TImageDispForm>() != nullptr; };
    p.Step(QStringLiteral("preview"), preview, [&shots] {
        shots.Take(onTop<TImageDispForm>(), QStringLiteral("preview"));
        clickChild(onTop<TImageDispForm>(), "btnJump");
    }, false);
    p.Step(QStringLiteral("page jump"), [] { return onTop<QInputDialog>() != nullptr; }, [&shots] {
        auto* dialog = onTop<QInputDialog>();
        UiDriver::TypeKeys(dialog->findChild<QLineEdit*>(), QStringLiteral("2")); // over the proposed 1
        shots.Take(dialog, QStringLiteral("preview-page-jump"));
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            UiDriver::ClickMouse(buttons->button(QDialogButtonBox::Ok));
    }, false);
    p.Step(QStringLiteral("preview after the jump"), preview, [] { clickChild(onTop<TImageDispForm>(), "btnMargin"); });
    p.Step(QStringLiteral("margins"), [] { return onTop<Tfmyohaku>() != nullptr; }, [&shots] {
        shots.Take(onTop<Tfmyohaku>(), QStringLiteral("preview-margins"));
        clickChild(onTop<Tfmyohaku>(), "btnOK"); // the margins as they were
    }, false);
    p.Step(QStringLiteral("preview after the margins"), preview,
           [] { clickChild(onTop<TImageDispForm>(), "btnPrinterSetup"); });
    p.Step(QStringLiteral("printer settings"), [] { return onTop<PrinterDialog>() != nullptr; }, [&shots] {
        auto* dialog = onTop<PrinterDialog>();
        shots.Take(dialog, QStringLiteral("preview-printer-settings"));
        clickChild(dialog, "btnCancel");
    }, false);
    p.Step(QStringLiteral("preview after the printer settings"), preview,
           [] { clickChild(onTop<TImageDispForm>(), "btnPrintPage"); });
    // The progress window names its page once the printing runs, which answers the event loop
    // only as a page starts: a fine watcher of its own pictures it then.
    auto named = std::make_shared<bool>(false);
    p.Step(QStringLiteral("printing the page"), [] { return onTop<TNowPrintingdlg>() != nullptr; }, [&shots, named] {
        auto* dialog = onTop<TNowPrintingdlg>();
        auto* watcher = new QTimer(dialog);
        watcher->setInterval(1);
        QObject::connect(watcher, &QTimer::timeout, dialog, [&shots, named, dialog, watcher] {
            if (dialog->findChild<QLabel*>(QStringLiteral("lblPage"))->text().isEmpty())
                return;
            watcher->stop();
            shots.Take(dialog, QStringLiteral("preview-printing"));
            *named = true;
        });
        watcher->start();
    }, false);
    // What 頁印刷 printed and where: the newest PDF file of the home folder, one page long,
    // pictured under the number of the page the preview showed.
    p.Step(QStringLiteral("page printed"), preview, [&shots, named] {
        if (!*named)
            s_faults << QStringLiteral("the printing progress never named the page it printed");
        const int page = onTop<TImageDispForm>()->CurrentPage();
        const QString pdf = newestPdf(QDir::homePath());
        std::printf("preview: page %d printed to %s\n", page, qPrintable(pdf));
        std::fflush(stdout);
        if (pdf.isEmpty() || pdfPages(pdf) != 1
            || !shots.TakePdf(pdf, QStringLiteral("preview-page-%1-printed").arg(page)))
            s_faults << QStringLiteral("頁印刷 of page %1 made no one-page file (%2)").arg(page).arg(pdf);
        clickChild(onTop<TImageDispForm>(), "btnClose");
    });
}

// The data selection's catalogue operations, one after the other, each ending back in the list.
void selectionScene(Play& p)
{
    TourShots& shots = p.Shots();
    const auto inList = [] { return selection() != nullptr; };
    auto versions = std::make_shared<QStringList>();
    p.Step(QStringLiteral("data selection"), inList, [&shots, versions] {
        shots.Take(selection(), QStringLiteral("selection-list"));
        *versions = versionColumn();
        clickChild(selection(), "btnListUpdate"); // 更新: every row read again from its folder
    }, false);
    p.Step(QStringLiteral("list refreshed"), inList, [&shots, versions] {
        // The catalogue and the information files agree, so reading the folders again changes no version.
        if (versionColumn() != *versions)
            s_faults << QStringLiteral("更新 changed the versions from %1 to %2")
                            .arg(versions->join(QLatin1Char(',')), versionColumn().join(QLatin1Char(',')));
        shots.Take(selection(), QStringLiteral("selection-updated"));
        clickRow(rowNamed(kCorporation));
        clickChild(selection(), "btnDataInfo"); // 情報
    });
    p.Step(QStringLiteral("details"), [] { return onTop<TDataSyosaiInfoBox>() != nullptr; }, [&shots] {
        shots.Take(onTop<TDataSyosaiInfoBox>(), QStringLiteral("details"));
        UiDriver::Key(onTop<TDataSyosaiInfoBox>(), Qt::Key_F7); // rebuild
    }, false);
    p.Step(QStringLiteral("details after the rebuild"), [] { return onTop<TDataSyosaiInfoBox>() != nullptr; }, [&shots] {
        shots.Take(onTop<TDataSyosaiInfoBox>(), QStringLiteral("details-rebuilt"));
        clickChild(onTop<TDataSyosaiInfoBox>(), "btnCancel");
    });
    p.Step(QStringLiteral("list after the details"), inList, [] { clickChild(selection(), "btnSearch"); }, false);
    p.Step(QStringLiteral("search conditions"), [] { return onTop<TDataListKensakuBox>() != nullptr; }, [&shots] {
        auto* box = onTop<TDataListKensakuBox>();
        UiDriver::TypeKeys(box->findChild<QWidget*>(QStringLiteral("txtListName")), QStringLiteral("医療"));
        shots.Take(box, QStringLiteral("search"));
        clickChild(box, "btnOK");
    }, false);
    p.Step(QStringLiteral("list searched"), [] { return selection() && rowNamed(kCorporation) < 0; }, [&shots] {
        shots.Take(selection(), QStringLiteral("selection-searched"));
        clickChild(selection(), "btnSearchCancel");
    }, false);
    p.Step(QStringLiteral("search dropped"), [] { return selection() && rowNamed(kCorporation) >= 0; }, [] {
        clickRow(rowNamed(kCorporation));
        pressOnList(Qt::Key_F2); // copy
    });
    auto target = std::make_shared<int>(-1);
    p.Step(QStringLiteral("copied"), inList, [target] {
        *target = firstFreeRow();
        clickRow(*target);
        pressOnList(Qt::Key_F2); // paste into the free row
    });
    p.Step(QStringLiteral("pasted"), [target] { return namedAt(*target); }, [&shots, target] {
        shots.Take(selection(), QStringLiteral("selection-pasted"));
        clickRow(*target);
        pressOnList(Qt::Key_F5); // delete the copy again
    });
    p.Step(QStringLiteral("deleted"), [target] { return selection() && !namedAt(*target); }, [&shots] {
        shots.Take(selection(), QStringLiteral("selection-deleted"));
        clickRow(rowNamed(kCorporation));
        pressOnList(Qt::Key_F6); // save
    });
    p.Step(QStringLiteral("save folder"), [] { return onTop<TFileOperationBox>() != nullptr; }, [&shots] {
        shots.Take(onTop<TFileOperationBox>(), QStringLiteral("save-folder"));
        clickChild(onTop<TFileOperationBox>(), "btnOK");
    }, false);
    p.Step(QStringLiteral("saved"), inList, [target] {
        *target = firstFreeRow();
        clickRow(*target);
        pressOnList(Qt::Key_F7); // restore into the free row
    });
    p.Step(QStringLiteral("restore folder"),
           orPressedAgain([] { return onTop<TFileOperationBox>() != nullptr; },
                          [target] {
                              clickRow(*target);
                              pressOnList(Qt::Key_F7);
                          }),
           [&shots] {
        shots.Take(onTop<TFileOperationBox>(), QStringLiteral("restore-folder"));
        clickChild(onTop<TFileOperationBox>(), "btnOK");
    }, false);
    p.Step(QStringLiteral("restored"), [target] { return namedAt(*target); }, [&shots] {
        shots.Take(selection(), QStringLiteral("selection-restored"));
        pressOnList(Qt::Key_F8); // print the list
    });
    p.Step(QStringLiteral("print dialog"),
           orPressedAgain([] { return onTop<TDataSentakuPrintDlg>() != nullptr; }, [] { pressOnList(Qt::Key_F8); }),
           [&shots] {
        shots.Take(onTop<TDataSentakuPrintDlg>(), QStringLiteral("print-dialog"));
        clickChild(onTop<TDataSentakuPrintDlg>(), "btnOK"); // a real job
    }, false);
    // The printing asks the printer as the system's print dialog does; without a printer it
    // names the PDF file the job becomes.
    p.Step(QStringLiteral("printer dialog"), [] { return onTop<PrinterDialog>() != nullptr; }, [&shots] {
        auto* dialog = onTop<PrinterDialog>();
        shots.Take(dialog, QStringLiteral("printer-dialog"));
        clickChild(dialog, "btnOK");
    }, false);
    p.Step(QStringLiteral("printed"), inList, [] { pressOnList(Qt::Key_F8); });
    p.Step(QStringLiteral("print dialog again"),
           orPressedAgain([] { return onTop<TDataSentakuPrintDlg>() != nullptr; }, [] { pressOnList(Qt::Key_F8); }),
           [] { clickChild(onTop<TDataSentakuPrintDlg>(), "btnPreview"); }, false);
    previewSteps(p);
    p.Step(QStringLiteral("list at the end"), inList, [] { UiDriver::Key(selection(), Qt::Key_Escape); });
}

// The old data set chosen with F12. First the demo holds the database's update claim, as
// another program's run of the version-up would: OK is refused with the operator's message
// and the list comes back. With the claim given up, F12 again: the version-up dialog takes it
// through every step, and the list opens again with the row current.
void versionUpScene(Play& p)
{
    TourShots& shots = p.Shots();
    auto claim = std::make_shared<std::unique_ptr<TDbUpdateClaim>>();
    p.Step(QStringLiteral("data selection"), [] { return selection() != nullptr; }, [] {
        clickRow(rowNamed(kOldDataSet));
        pressOnList(Qt::Key_F12);
    }, false);
    p.Step(QStringLiteral("version-up dialog, claimed elsewhere"), [] { return onTop<TDbUpdateBox>() != nullptr; },
           [&shots, claim] {
        auto* box = onTop<TDbUpdateBox>();
        *claim = std::make_unique<TDbUpdateClaim>();
        const QString taken = (*claim)->Take(box->UpdateKind);
        if (!taken.isEmpty())
            s_faults << QStringLiteral("the demo could not hold the update claim: %1").arg(taken);
        TickAgree(box->findChild<QWidget*>(QStringLiteral("cboxAgree")));
        shots.Take(box, QStringLiteral("version-up"));
        clickChild(box, "btnOk");
    }, false);
    p.Step(QStringLiteral("refused while claimed"),
           [&p] { return selection() && p.Answered(QStringLiteral("このデータベースは、他のプログラムで更新中です。")); },
           [claim] {
        claim->reset(); // the other run has ended
        clickRow(rowNamed(kOldDataSet));
        pressOnList(Qt::Key_F12);
    });
    p.Step(QStringLiteral("version-up dialog"), [] { return onTop<TDbUpdateBox>() != nullptr; }, [] {
        auto* box = onTop<TDbUpdateBox>();
        TickAgree(box->findChild<QWidget*>(QStringLiteral("cboxAgree")));
        clickChild(box, "btnOk");
    }, false);
    // The run marks each row as it goes; the dialog is pictured once the last one is marked.
    p.Step(QStringLiteral("version-up done"), [&shots] {
        auto* box = onTop<TDbUpdateBox>();
        auto* list = box ? box->findChild<QTreeWidget*>(QStringLiteral("ListView1")) : nullptr;
        auto* panel = box ? box->findChild<QWidget*>(QStringLiteral("pnlProgress")) : nullptr;
        if (!list || list->topLevelItemCount() == 0
            || list->topLevelItem(list->topLevelItemCount() - 1)->text(2).isEmpty() || (panel && panel->isVisible()))
            return selection() != nullptr;
        shots.Take(box, QStringLiteral("version-up-done"));
        return true;
    }, [] {}, false, kLongMs);
    p.Step(QStringLiteral("list after the version-up"), [] { return selection() != nullptr; }, [&shots] {
        clickRow(rowNamed(kOldDataSet));
        shots.Take(selection(), QStringLiteral("version-up-list"));
        // F3 on a free row asks for the new-data wizard, a module the stand-in does not carry:
        // the refusal is pictured and answered. Last in the scenes that use a free row.
        clickRow(firstFreeRow());
        pressOnList(Qt::Key_F3);
    }, false, kLongMs);
    // The launcher's refusal is no version-up message: it is pictured under its own name.
    p.NameMessages(QStringLiteral("new-data-refused"));
    p.Step(QStringLiteral("F3 refused"),
           [&p] { return selection() && p.Answered(QStringLiteral("処理を起動するためのインターフェースが実装されていません。")); },
           [] { UiDriver::Key(selection(), Qt::Key_Escape); });
}

// The shared list on top with its areas listed and no operation running.
TServerSentakuBox* sharedList()
{
    auto* box = onTop<TServerSentakuBox>();
    TPerfectGrid* grid = gridOf(box);
    return grid && grid->Rows() > 0 && !progressShown() ? box : nullptr;
}

// The data set stored on the shared server, taken out into a free row and stored back. No
// shared server is assigned at first: 共有取得 on the free row opens the shared list empty,
// 共有割当 assigns the demo's folder (typed into the folder choice, as the operator picks the
// mounted share), the list shows its area and F12 takes the data set out. 共有保管 stores it back.
void sharedDataScene(Play& p, const QString& sharedFolder)
{
    TourShots& shots = p.Shots();
    auto target = std::make_shared<int>(-1);
    p.Step(QStringLiteral("data selection"), [] { return selection() != nullptr; }, [target] {
        *target = firstFreeRow();
        clickRow(*target);
        clickChild(selection(), "btnKyoyuDataDown"); // 共有取得
    }, false);
    p.Step(QStringLiteral("shared list without a server"), [] { return onTop<TServerSentakuBox>() != nullptr; }, [&shots] {
        shots.Take(onTop<TServerSentakuBox>(), QStringLiteral("shared-list-no-server"));
        clickChild(onTop<TServerSentakuBox>(), "btnMount"); // 共有割当
    }, false);
    // The path goes into the name field once the dialog is the active window and in one piece:
    // the dialog selects what a name typed so far matches, and while its field has no focus
    // (an activation the X server has not yet delivered) it writes that selection back over the
    // field, so keys typed one by one could end as another folder.
    p.Step(QStringLiteral("folder to assign"), [] {
        auto* dialog = onTop<QFileDialog>();
        return dialog && QApplication::activeWindow() == dialog;
    }, [&shots, sharedFolder] {
        auto* dialog = onTop<QFileDialog>();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setFocus();
        edit->setText(sharedFolder);
        shots.Take(dialog, QStringLiteral("shared-assign-folder"));
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            UiDriver::ClickMouse(buttons->button(QDialogButtonBox::Open));
    }, false);
    // F1 asks for the list's help page, which the build does not carry: the operator is told.
    p.Step(QStringLiteral("shared list help"), [] { return sharedList() != nullptr; },
           [] { UiDriver::Key(sharedList(), Qt::Key_F1); }, false);
    p.Step(QStringLiteral("shared list"),
           [&p] { return sharedList() && p.Answered(QStringLiteral("ヘルプファイルが見つかりません。")); }, [&shots] {
        TServerSentakuBox* box = sharedList();
        TPerfectGrid* grid = gridOf(box);
        int row = 0;
        for (int r = 0; r < grid->Rows(); ++r)
            if (grid->Cell(r, TServerSentakuBox::colName) == DemoEnvironment::kSharedDataSet)
                row = r;
        clickGridRow(grid, row, TServerSentakuBox::colName);
        shots.Take(box, QStringLiteral("shared-list"));
        UiDriver::Key(box, Qt::Key_F12); // take it out into the free row
    }, false);
    p.Step(QStringLiteral("taken out"), [target] { return namedAt(*target); }, [&shots, target] {
        clickRow(*target); // the row's keys and buttons as the operator sees them
        shots.Take(selection(), QStringLiteral("shared-taken-out"));
        clickChild(selection(), "btnKyoyuDataUp"); // 共有保管
    });
    p.Step(QStringLiteral("stored back"), [] {
        auto* box = selection();
        auto* store = box ? box->findChild<QWidget*>(QStringLiteral("btnKyoyuDataUp")) : nullptr;
        return store && !store->isEnabled();
    }, [&shots] {
        shots.Take(selection(), QStringLiteral("shared-stored"));
        UiDriver::Key(selection(), Qt::Key_Escape);
    });
}

// Client-server mode on the demo's server: the data selection shows the place choice; in
// "データの場所の設定" the operator names a free place (its folder made on the server, its
// catalogue rows added), closes the dialog and picks the new place, whose rows the list shows.
void dataPlaceScene(Play& p)
{
    TourShots& shots = p.Shots();
    const QString placeName = QStringLiteral("東京事務所");
    p.Step(QStringLiteral("data selection"), [] { return selection() != nullptr; }, [&shots] {
        shots.Take(selection(), QStringLiteral("server-selection"));
        clickChild(selection(), "btnDataMan"); // 設定
    }, false);
    p.Step(QStringLiteral("data places"), [] { return onTop<TDataPlaceBox>() != nullptr; }, [&shots] {
        auto* box = onTop<TDataPlaceBox>();
        clickGridRow(gridOf(box), 1, 1); // the first free place
        shots.Take(box, QStringLiteral("data-places"));
        clickChild(box, "F2"); // 新規作成
    }, false);
    p.Step(QStringLiteral("place name"), [] { return onTop<TInputDlgBox>() != nullptr; }, [&shots, placeName] {
        auto* box = onTop<TInputDlgBox>();
        UiDriver::TypeKeys(box->findChild<QWidget*>(QStringLiteral("txtInput")), placeName);
        shots.Take(box, QStringLiteral("data-place-name"));
        clickChild(box, "btnOK");
    }, false);
    p.Step(QStringLiteral("place named"), [placeName] {
        TPerfectGrid* grid = gridOf(onTop<TDataPlaceBox>());
        return grid && grid->Rows() > 1 && grid->Cell(1, 1) == placeName;
    }, [&shots] {
        shots.Take(onTop<TDataPlaceBox>(), QStringLiteral("data-places-named"));
        clickChild(onTop<TDataPlaceBox>(), "btnOK"); // 閉じる
    });
    // The new place picked in the place choice with the keyboard; leaving the choice loads its list.
    p.Step(QStringLiteral("place choice"), [] {
        auto* places = selection() ? selection()->findChild<QComboBox*>(QStringLiteral("cmbDataMan")) : nullptr;
        return places && places->count() > 1;
    }, [] {
        auto* places = selection()->findChild<QComboBox*>(QStringLiteral("cmbDataMan"));
        QApplication::setActiveWindow(places->window());
        places->setFocus();
        UiDriver::Key(places, Qt::Key_Down);
        UiDriver::Key(places, Qt::Key_Tab);
    });
    p.Step(QStringLiteral("list of the new place"), [] {
        auto* places = selection() ? selection()->findChild<QComboBox*>(QStringLiteral("cmbDataMan")) : nullptr;
        return places && places->currentIndex() == 1 && gridOf(selection())->isEnabled();
    }, [&shots] {
        shots.Take(selection(), QStringLiteral("data-place-list"));
        UiDriver::Key(selection(), Qt::Key_Escape);
    });
}

// The data-communication window on top with its relay folders listed, no operation running.
QWidget* tusinWindow()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != QLatin1String("fmDataTusin"))
        return nullptr;
    TPerfectGrid* grid = gridOf(w);
    return grid && grid->Rows() > 0 ? w : nullptr;
}

void clickFolderRow(int row)
{
    clickGridRow(gridOf(tusinWindow()), row, 1);
}

// A data send of the demo's data set (communication ID QX0001) into the relay's empty folder 2.
void dataSendScene(Play& p)
{
    TourShots& shots = p.Shots();
    p.Step(QStringLiteral("relay folders"), [] { return tusinWindow() != nullptr; }, [&shots] {
        clickFolderRow(1);
        shots.Take(tusinWindow(), QStringLiteral("data-send"));
        UiDriver::Key(tusinWindow(), Qt::Key_F12); // the module closes once the send has ended
    }, false);
}

// A data receive from folder 3, which holds the data set's earlier fiscal year: the
// verification box names the differing period, is ticked and agreed to, and the receive goes
// on to its end, which closes the module.
void dataReceiveScene(Play& p)
{
    TourShots& shots = p.Shots();
    p.Step(QStringLiteral("relay folders"), [] { return tusinWindow() != nullptr; }, [&shots] {
        clickFolderRow(2);
        shots.Take(tusinWindow(), QStringLiteral("data-receive"));
        UiDriver::Key(tusinWindow(), Qt::Key_F12);
    }, false);
}

// Data communication's server check (processing type 8) of data set 1: the relay's cash-book
// folders, the first holding the cash book the client returned; Esc closes it.
void serverCheckScene(Play& p)
{
    TourShots& shots = p.Shots();
    p.Step(QStringLiteral("server check"), [] {
        QWidget* w = tusinWindow();
        return w && w->windowTitle() == QStringLiteral("サーバー確認") && !gridOf(w)->Cell(0, 1).isEmpty();
    }, [&shots] {
        shots.Take(tusinWindow(), QStringLiteral("server-check"));
        UiDriver::Key(tusinWindow(), Qt::Key_Escape);
    }, false);
}

// The logged-in users: the other operator at the other computer is listed, and only he, never
// the session's own log-on (pictured when asked); F12 closes the list.
void usersScene(Play& p, bool picture)
{
    TourShots& shots = p.Shots();
    const auto users = []() -> QWidget* {
        QWidget* w = QApplication::activeModalWidget();
        TPerfectGrid* grid = w && w->objectName() == QLatin1String("fmWebMenuL") ? gridOf(w) : nullptr;
        return grid && grid->Rows() > 0 && !grid->Cell(0, 2).isEmpty() ? w : nullptr;
    };
    p.Step(QStringLiteral("logged-in users"), [users] { return users() != nullptr; }, [&shots, users, picture] {
        TPerfectGrid* grid = gridOf(users());
        QStringList listed;
        for (int r = 0; r < grid->Rows(); ++r)
            listed << grid->Cell(r, 1) + QLatin1Char(' ') + grid->Cell(r, 2);
        if (listed != QStringList{QStringLiteral("11 鈴木一郎")})
            s_faults << QStringLiteral("the logged-in users listed %1, not the other operator alone")
                            .arg(listed.join(QStringLiteral(", ")));
        if (picture)
            shots.Take(users(), QStringLiteral("logged-in-users"));
        UiDriver::Key(users(), Qt::Key_F12);
    }, false);
}

// The cash-book application (run mode 3) on its own system: the password set on the first
// log-on, then the cash book the client returned into folder 01 received into the import
// window, which runs by itself and is closed once its run has ended.
void cashBookScene(Play& p)
{
    TourShots& shots = p.Shots();
    p.Step(QStringLiteral("import window"), [] {
        auto* box = onTop<QDialog>();
        if (!box || box->objectName() != QLatin1String("CashBookLoaderBox"))
            return false;
        QWidget* close = box->findChild<QWidget*>(QStringLiteral("btnCancel"));
        return close && close->isEnabled();
    }, [&shots] {
        QWidget* box = QApplication::activeModalWidget();
        shots.Take(box, QStringLiteral("cash-book-import"));
        clickChild(box, "btnCancel");
    }, false, kLongMs);
}

struct Scene
{
    const char* name;
    QStringList args;
    std::function<void(Play&)> steps;
    LogOn logOn = {};
    std::function<void()> before = {}; // what the data root gets before the scene starts
};

bool runScene(QApplication& app, const Scene& scene, TourShots& shots, PassingWindows& passing, bool firstScene)
{
    if (scene.before)
        scene.before();
    UiDriver driver;
    Play play(driver, shots, slug(scene.name));
    passing.SetScene(slug(scene.name));
    LogOn logOn = scene.logOn;
    logOn.picture = logOn.picture || firstScene;
    addLogOn(play, logOn);
    scene.steps(play);
    // Whatever the last act leads to is answered until the module has closed.
    play.Step(QStringLiteral("module closed"), [] { return QApplication::activeModalWidget() == nullptr; }, [] {});
    // A window that does not come leaves the one on top waiting for an operator: it is closed,
    // so that the stand-in returns and the next scene runs.
    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, [&driver] {
        if (driver.Failure().isEmpty())
            return;
        if (QWidget* top = QApplication::activeModalWidget())
            top->close();
    });
    giveUp.start(1000);
    QElapsedTimer clock;
    clock.start();
    driver.Start();
    const int result = RunSuite(app, ParseSuiteArgs(scene.args));
    // The module closed: the last step holds at its next look.
    (void)QTest::qWaitFor([&driver] { return driver.Finished() || !driver.Failure().isEmpty(); }, 5000);
    std::printf("%s: result=%d (%.1f s)\n", scene.name, result, clock.elapsed() / 1000.0);
    if (!driver.Finished())
        std::printf("%s: stopped at '%s'\n", scene.name, qPrintable(driver.Failure()));
    std::fflush(stdout);
    return driver.Finished();
}

} // namespace

void TourShots::Take(QWidget* window, const QString& name)
{
    UiDriver::Shot(window, m_folder, Next(name));
}

bool TourShots::TakePdf(const QString& pdf, const QString& name)
{
    QDir().mkpath(m_folder);
    const QString picture = QDir(m_folder).filePath(Next(name));
    return QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                          QStringLiteral("-singlefile"), pdf, picture})
           == 0;
}

QString TourShots::Next(const QString& name)
{
    const QString file = QStringLiteral("%1-%2").arg(m_taken.size() + 1, 2, 10, QLatin1Char('0')).arg(name);
    m_taken << file;
    return file;
}

QStringList TourShots::Missing() const
{
    QStringList missing;
    for (const QString& name : m_taken)
        if (!QFile::exists(QDir(m_folder).filePath(name + QStringLiteral(".png"))))
            missing << name;
    return missing;
}

QStringList RunSuiteTour(QApplication& app, TourShots& shots, const QString& appDataRoot, const QString& sharedFolder)
{
    const QString selectionModule = QStringLiteral("QmDataSenkaku");
    const QString tusin = QStringLiteral("QmDataTusin");
    const QString usersModule = QStringLiteral("WebMenuL");
    const QString dataSet = FixtureLayout::DataSetFolder(FixtureLayout::SysDir(appDataRoot), 1);
    const QString cashBook = FixtureLayout::DataSetFolder(
        QDir(FixtureLayout::DataRoot(appDataRoot)).filePath(AppInfo().ZezuroruDataDir), 1);
    const QString data = QStringLiteral("--data");
    const Scene scenes[] = {
        {"data selection", {selectionModule, QStringLiteral("SyoriType=0")}, selectionScene},
        {"shared data", {selectionModule, QStringLiteral("SyoriType=0")},
         [sharedFolder](Play& p) { sharedDataScene(p, sharedFolder); }},
        {"version-up", {selectionModule, QStringLiteral("SyoriType=0")}, versionUpScene},
        // Before the data receive, which replaces data set 1 (its communication IDs with it), and
        // the cash book's, which takes the returned cash book out of folder 01.
        {"server check", {data, dataSet, tusin, QStringLiteral("SyoriType=8")}, serverCheckScene},
        {"data send", {data, dataSet, tusin, QStringLiteral("SyoriType=1")}, dataSendScene},
        {"data receive", {data, dataSet, tusin, QStringLiteral("SyoriType=2")}, dataReceiveScene},
        {"cash book", {QStringLiteral("--run-mode"), QStringLiteral("3"), data, cashBook, tusin, QStringLiteral("SyoriType=4")},
         cashBookScene, {.setsPassword = true}},
        // Another operator logs on only now: the scenes before run as the only one.
        {"logged-in users", {usersModule}, [](Play& p) { usersScene(p, true); }, {},
         [appDataRoot] { DemoEnvironment::AddLoggedOnOperator(FixtureLayout::SysDir(appDataRoot)); }},
        // The log-on's maintenance keys, which run mode 2 offers; the list it opens shows the
        // other operator as the first did, not this session's own log-on, and is closed.
        {"maintenance keys", {QStringLiteral("--run-mode"), QStringLiteral("2"), usersModule},
         [](Play& p) { usersScene(p, false); }, {.setsPassword = true, .maintenanceKeys = true}},
        // Last: the log-on leaves the client-server mode chosen in the settings.
        {"data places", {selectionModule, QStringLiteral("SyoriType=0")}, dataPlaceScene, {.clientServer = true}},
    };
    QStringList stopped;
    bool first = true;
    PassingWindows passing(shots);
    for (const Scene& scene : scenes) {
        if (!runScene(app, scene, shots, passing, first))
            stopped << QLatin1String(scene.name);
        first = false;
    }
    return stopped + s_faults;
}
