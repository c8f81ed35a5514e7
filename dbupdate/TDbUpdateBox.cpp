#include "dbupdate/TDbUpdateBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

#include "core/AdminOperator.h"
#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/SystemUtils.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TLoginUserListOnDef.h"
#include "core/TSystemDef.h"
#include "dbupdate/PutBackHold.h"
#include "dbupdate/RunFreeSpace.h"
#include "dbupdate/StepDatabase.h"
#include "dbupdate/TDbUpdateClaim.h"
#include "dbupdate/TDbUpdateRecovery.h"
#include "dbupdate/TDbUpdateRunRecord.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/SystemDbUpdateSteps.h"
#include "dbupdate/steps/UserDbUpdateSteps.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/KeyReleaseGate.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/WaitCursor.h"
#include "ui/dialogs/WaitModality.h"

namespace {

const QString msgVersionReadFailed = QStringLiteral("データベースバージョンの取得に失敗しました。");
const int kRowImageDone = 0;

// A round mark of the colour: the picture beside the title and the status marks.
QPixmap mark(const QColor& color, int size)
{
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker());
    p.drawEllipse(1, 1, size - 2, size - 2);
    return pix;
}

QIcon rowImage(int index)
{
    return QIcon(mark(index == kRowImageDone ? QColor(0, 160, 0) : QColor(220, 0, 0), 12));
}

QString versionText(const TDbUpdateListRec& rec)
{
    return QStringLiteral("%1.%2.%3").arg(rec.Major).arg(rec.Minor1).arg(rec.Minor2);
}

} // namespace

TDbUpdateBox::TDbUpdateBox(QWidget* parent, std::unique_ptr<TDbUpdateBackup> backup)
    : QDialog(parent)
    , SystemList(MakeSystemUpdateList())
    , AccountingList(MakeAccountingUpdateList())
    , m_backup(backup ? std::move(backup) : std::make_unique<TDbUpdateBackup>())
{
    KeepReleasesWithTheirPresses(); // Esc acts on release here
    buildForm();
}

TDbUpdateBox::~TDbUpdateBox() = default;

void TDbUpdateBox::buildForm()
{
    setObjectName(QStringLiteral("DbUpdateBox"));
    setWindowTitle(QStringLiteral("データベースの更新"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(472, 520);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);

    pnlClient = new QFrame(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setGeometry(0, 0, 472, 520);
    auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(x, y, width, height);
    };
    ImageRed = new QLabel(pnlClient);
    place(ImageRed, "ImageRed", 24, 16, 33, 33);
    ImageRed->setPixmap(mark(QColor(200, 30, 30), 33));
    ImageGrn = new QLabel(pnlClient);
    place(ImageGrn, "ImageGrn", 24, 16, 33, 33);
    ImageGrn->setPixmap(mark(QColor(30, 150, 60), 33));
    lblTitle1 = new QLabel(pnlClient);
    place(lblTitle1, "lblTitle1", 72, 28, 380, 16);
    lblTitle2 = new QLabel(pnlClient);
    place(lblTitle2, "lblTitle2", 32, 442, 420, 16);
    lblTitle3 = new QLabel(pnlClient);
    place(lblTitle3, "lblTitle3", 32, 458, 420, 16);
    for (QLabel* l : {lblTitle2, lblTitle3})
        l->setStyleSheet(QStringLiteral("color: red;"));

    ListView1 = new QTreeWidget(pnlClient);
    place(ListView1, "ListView1", 16, 64, 440, 249);
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setFocusPolicy(Qt::NoFocus);
    // Scrolled by pixels, a row brought into view is whole, not cut at the bottom edge.
    ListView1->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The grid lines as item borders; once items are styled the selected row must name its
    // colours too, or it is painted in the window's colours and its text cannot be seen.
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"
                                            "QTreeView::item:selected { background: palette(highlight);"
                                            " color: palette(highlighted-text); }"));
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { ListView1SelectItem(); });

    RichEdit1 = new QTextEdit(pnlClient);
    place(RichEdit1, "RichEdit1", 15, 320, 442, 89);
    RichEdit1->setReadOnly(true);
    RichEdit1->setFocusPolicy(Qt::NoFocus);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);

    cboxAgree = new TxCheckBox(pnlClient);
    place(cboxAgree, "cboxAgree", 16, 419, 300, 18);
    cboxAgree->setText(QStringLiteral("データの更新に同意します。"));
    connect(cboxAgree, &QCheckBox::toggled, this, [this] { cboxAgreeClick(); });

    pnlProgress = new QFrame(pnlClient);
    place(pnlProgress, "pnlProgress", 96, 192, 281, 57);
    pnlProgress->setAutoFillBackground(true);
    Label1 = new QLabel(QStringLiteral("データの更新中です…"), pnlProgress);
    place(Label1, "Label1", 16, 8, 250, 16);
    ProgressBar1 = new QProgressBar(pnlProgress);
    place(ProgressBar1, "ProgressBar1", 16, 28, 249, 17);
    ProgressBar1->setTextVisible(false);
    pnlProgress->hide();

    btnOk = new TxPlButton(pnlClient);
    place(btnOk, "btnOk", 280, 480, 75, 26);
    btnOk->CaptionA().SetCaption(QStringLiteral("OK"));
    connect(btnOk, &TxPlButton::clicked, this, [this] { btnOkClick(); });
    btnCancel = new TxPlButton(pnlClient);
    place(btnCancel, "btnCancel", 380, 480, 75, 26);
    btnCancel->CaptionA().SetCaption(QStringLiteral("キャンセル"));
    connect(btnCancel, &TxPlButton::clicked, this, [this] { btnCancelClick(); });

    xAnimeProgressDialog1 = new TxAnimeProgressDialog(this);
    xAnimeProgressDialog1->setObjectName(QStringLiteral("xAnimeProgressDialog1"));
}

void TDbUpdateBox::MakeUpdateList(int kind, const QString& versionText)
{
    UpdateKind = kind;
    PendingFlag = false;
    UpdateSucceeded = false;
    FirstPending = LastPending = -1;
    NewMajor = NewMinor = NewRevision = 0;
    BackupFlagSum = 0;
    m_versionReadFailed = false;
    layOutForKind();

    const TArrayDbUpdateListRec& list = SelectedList();
    if (!list.empty()) {
        NewMajor = list.back().Major;
        NewMinor = list.back().Minor1;
        NewRevision = list.back().Minor2;
    }
    m_versionFromDatabase = versionText.isEmpty();
    if (m_versionFromDatabase)
        SetDbVersion();
    else
        SetDbVersionText(versionText);

    setPendingFrom({CurMajor, CurMinor, CurRevision});
    applyConsentRule();
    // The catalogue checks row after row with the box hidden: its rows are filled when
    // it is shown.
    m_rowsStale = true;
    if (isVisible()) {
        planPutBack();
        fillRows();
    }
}

void TDbUpdateBox::setPendingFrom(const TDbVersion& from)
{
    PendingFlag = false;
    FirstPending = LastPending = -1;
    BackupFlagSum = 0;
    const TArrayDbUpdateListRec& list = SelectedList();
    // The lists ascend, so the first newer step opens a pending range that runs to the end.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].IsNewerThan(from.Major, from.Minor1, from.Minor2))
            continue;
        PendingFlag = true;
        FirstPending = static_cast<int>(i);
        LastPending = static_cast<int>(list.size()) - 1;
        for (size_t j = i; j < list.size(); ++j)
            BackupFlagSum += list[j].BackupFlag;
        break;
    }
}

void TDbUpdateBox::planPutBack()
{
    if (m_putBackDone)
        return; // its row stays in the list, done
    m_putBack = {};
    const TSystemDef& sd = SystemDef();
    TDbIdentity identity;
    TDbVersion now;
    if (!PendingFlag
        || QDir(sd.TEMPDIR).entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()
        || !ReadDatabaseIdentity(UpdateKind, identity) || !ReadStoredVersion(UpdateKind, now))
        return;
    // As the run will find it: a run whose process cannot be proven gone is put back once it
    // is released, and only then does the run go on.
    TDbUpdateRecovery found(UpdateKind, sd.HOSTNAME, databaseFileOfKind(), identity, now);
    found.Survey(sd.TEMPDIR);
    found.SortAsReleased();
    if (found.ToPutBack.empty())
        return;
    // Each cut run's backup goes back in turn: the last one put back is where the steps start.
    m_putBack = {true, found.ToPutBack.back().StartVersion, found.ToPutBack.back().ShownBackupFile()};
    setPendingFrom(m_putBack.To);
}

void TDbUpdateBox::layOutForKind()
{
    ListView1->clear();
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Ver."), QStringLiteral("説明"), QStringLiteral("状況")});
    const int dpi = logicalDpiX();
    ListView1->setColumnWidth(0, fnScaleByDpi(60, dpi, 96));
    ListView1->setColumnWidth(1, fnScaleByDpi(280, dpi, 96));
    ListView1->setColumnWidth(2, fnScaleByDpi(80, dpi, 96));
    const bool system = UpdateKind == 0;
    btnCancel->setVisible(!system);
    ImageRed->setVisible(system);
    ImageGrn->setVisible(!system);
    lblTitle1->setText(system ? QStringLiteral("システムデータの更新を行います。") : QStringLiteral("会計データの更新を行います。"));
    lblTitle2->setText(system ? QString() : QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。"));
    lblTitle3->setText(system ? QString() : QStringLiteral("必ずバックアップを取得後に実行することを強く推奨します。"));
    cboxAgree->setVisible(!system);
    btnOk->move(fnScaleByDpi(system ? 380 : 280, dpi, 96), btnOk->y());
    btnCancel->move(fnScaleByDpi(380, dpi, 96), btnCancel->y());
}

void TDbUpdateBox::fillRows()
{
    m_rowsStale = false;
    ListView1->clear();
    RichEdit1->clear();
    if (!PendingFlag)
        return; // nothing pending: no rows, and no entry before the list is ever read
    const TArrayDbUpdateListRec& list = SelectedList();
    QList<QTreeWidgetItem*> rows;
    // A cut run's put-back runs first, and the steps from the version it puts back.
    if (m_putBack.Planned) {
        rows << new QTreeWidgetItem({m_putBack.To.Text(), QStringLiteral("中断された更新の取り消し（更新前のバックアップに戻す）"),
                                     m_putBackDone ? QStringLiteral("完了") : QString()});
        if (m_putBackDone)
            rows.back()->setIcon(2, rowImage(kRowImageDone));
    }
    for (int i = FirstPending; i <= LastPending; ++i)
        rows << new QTreeWidgetItem({versionText(list[static_cast<size_t>(i)]), list[static_cast<size_t>(i)].Title, QString()});
    ListView1->addTopLevelItems(rows);
    ListView1->setCurrentItem(rows.first());
}

void TDbUpdateBox::applyConsentRule()
{
    btnOk->setEnabled(!m_versionReadFailed && (cboxAgree->isHidden() || cboxAgree->isChecked()));
}

void TDbUpdateBox::cboxAgreeClick()
{
    applyConsentRule();
}

void TDbUpdateBox::ListView1SelectItem()
{
    RichEdit1->clear();
    const int row = ListView1->indexOfTopLevelItem(ListView1->currentItem()) - rowOffset();
    if (row == -1 && m_putBack.Planned) {
        RichEdit1->setPlainText(QStringLiteral("前回中断されたデータベースの更新を取り消し、更新前のバックアップから"
                                               "Ver %1のデータに戻します。その後、続く更新を順に行います。\n"
                                               "更新前のバックアップ: %2")
                                    .arg(m_putBack.To.Text(), m_putBack.Backup));
        return;
    }
    if (row < 0 || FirstPending < 0)
        return;
    const size_t index = static_cast<size_t>(row + FirstPending);
    if (index < SelectedList().size())
        RichEdit1->setPlainText(SelectedList()[index].Memo.split(QLatin1Char('\r')).join(QLatin1Char('\n')));
}

FbTransaction& TDbUpdateBox::transactionOfKind()
{
    std::unique_ptr<FbTransaction>& tr = UpdateKind == 0 ? m_transactionDEF : m_transactionDAT;
    if (!tr)
        tr = std::make_unique<FbTransaction>(UpdateKind == 0 ? dm().IBDatabaseDEF : dm().IBDatabaseDAT,
                                             FbTransaction::ReadCommitted);
    return *tr;
}

void TDbUpdateBox::SetDbVersion()
{
    CurMajor = CurMinor = CurRevision = 0;
    FbTransaction& tr = transactionOfKind();
    try {
        if (!tr.InTransaction())
            tr.StartTransaction();
        FbQuery q(tr);
        q.AddLine(UpdateKind == 0 ? QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM VERSION")
                                  : QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ACCVERSION"));
        q.AddLine(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.Open();
        if (!q.Eof()) {
            CurMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            CurMinor = q.FieldByName(QStringLiteral("MINOR")).AsInteger();
            CurRevision = q.FieldByName(QStringLiteral("REV")).AsInteger();
        }
        q.Close();
    } catch (const FbError& e) {
        m_versionReadFailed = true;
        FbErrorLog(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), msgVersionReadFailed);
    } catch (const std::exception& e) {
        m_versionReadFailed = true;
        fnShowError(msgVersionReadFailed, ExceptionText(e));
    }
    // A read is all this does, so the transaction ends in every case; a failed commit
    // leaves the version at what was read.
    try {
        if (tr.InTransaction())
            tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), msgVersionReadFailed);
    }
}

void TDbUpdateBox::SetDbVersionText(const QString& text)
{
    TDbVersion v;
    TDbVersion::FromText(text, v); // a part that is no number reads as 0
    CurMajor = v.Major;
    CurMinor = v.Minor1;
    CurRevision = v.Minor2;
}

bool TDbUpdateBox::HasPendingSteps(int kind, const QString& versionText) const
{
    TDbVersion v;
    TDbVersion::FromText(versionText, v);
    const TArrayDbUpdateListRec& list = kind == 0 ? SystemList : AccountingList;
    return std::any_of(list.begin(), list.end(),
                       [&](const TDbUpdateListRec& step) { return step.IsNewerThan(v.Major, v.Minor1, v.Minor2); });
}

void TDbUpdateBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_rowsStale) {
        planPutBack();
        fillRows();
    }
    QApplication::restoreOverrideCursor();
}

void TDbUpdateBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return; // Esc acts when it is released
    QDialog::keyPressEvent(event);
}

void TDbUpdateBox::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
        btnCancelClick();
    QDialog::keyReleaseEvent(event);
}

void TDbUpdateBox::reject()
{
    btnCancelClick();
}

void TDbUpdateBox::btnCancelClick()
{
    if (!m_running)
        done(mrCancel);
}

QString TDbUpdateBox::MakeLoginUserText()
{
    if (UpdateKind != 0)
        return {};
    const TSystemDef& sd = SystemDef();
    QString text;
    if (dm().fnAccDefConnected(sd.HOSTNAME)) {
        try {
            TLoginUserListOnDef users;
            users.Execute(sd.GROUPID, OwnLogonOpCode(), false); // all but the record this session wrote
            for (const TLoginUserListRec& u : users.Items)
                text += QStringLiteral("[ %1 ]:  %2\r").arg(u.OPERATORCODE, 4, 10, QLatin1Char('0')).arg(u.OPNAME);
        } catch (const std::exception&) {
            // already reported by the list
        }
    }
    dm().IBDatabaseDEF.Close();
    return text;
}

bool TDbUpdateBox::refusedForAttachments()
{
    const TSystemDef& sd = SystemDef();
    if (UpdateKind == 0) {
        dm().IBDatabaseDEF.Close();
        const TDM::Attachments attachments = dm().AccDatAttachments(0, sd.HOSTNAME, sd.SYSDIR, false);
        if (attachments != TDM::Attachments::Others)
            return attachments == TDM::Attachments::Unknown; // shown with its reason
        TMessageBoxRec rec;
        InitMessageBoxRec(rec);
        rec.Kind = 1;
        rec.Position = poScreenCenter;
        rec.Caption = QStringLiteral("情報");
        rec.Message = QStringLiteral("現在、他のオペレータがシステムを利用中です。\r"
                                     "データベースの更新を行うには、システムを終了するようにご連絡して下さい。");
        rec.MemoLines = QStringList{QStringLiteral("利用中のオペレータ (異常終了時のオペレータ含む)"), QString()}
                        + MakeLoginUserText().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        TMessageBox::ShowMessageBox(rec);
        return true;
    }
    if (dm().IBDatabaseDAT.Connected())
        dm().AccDatDisconnect(sd.DataDir, false, false);
    const TDM::Attachments attachments = dm().AccDatAttachments(1, sd.HOSTNAME, sd.DataDir, false);
    if (attachments != TDM::Attachments::Others)
        return attachments == TDM::Attachments::Unknown; // shown with its reason
    TMessage message;
    message.type = TMsgDlgType::mtInformation;
    message.text = QStringLiteral("現在、他のオペレータが会計データを利用中です。\r"
                                  "データベースの更新を行うには、会計データの利用を停止するようにご連絡して下さい。");
    message.results = {mrYes};
    RouteMessage(message);
    return true;
}

void TDbUpdateBox::reconnect(bool systemWasOpen)
{
    const TSystemDef& sd = SystemDef();
    // The system database comes back before the data set's records are written to its
    // catalogue, and whatever way the run ended: the caller reads it next.
    if ((UpdateKind == 0 || systemWasOpen) && !dm().IBDatabaseDEF.Connected())
        dm().fnAccDefConnected(sd.HOSTNAME);
    if (UpdateKind == 0)
        return;
    if (!dm().IBDatabaseDAT.Connected())
        dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false);
    if (m_untouched)
        return; // refused before anything was changed: nothing to record in it or read again
    dm().AccDatDisconnect(sd.DataDir, true, true);
    dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false);
    if (dm().IBDatabaseDAT.Connected())
        dm().fnGetAccInfo();
}

void TDbUpdateBox::btnOkClick()
{
    if (m_running)
        return;
    m_running = true;
    m_untouched = false;
    m_replan = false;
    // What the operator agreed to: the list as shown.
    const PutBackPlan agreedPutBack = m_putBack;
    const int agreedFirst = FirstPending;
    const bool systemWasOpen = dm().IBDatabaseDEF.Connected();
    int result = mrRetry;
    TDbUpdateClaim claim; // held to the end of the run: a second run of this database is refused
    if (!PendingFlag) {
        result = mrOk; // nothing to do: the database already stands at the newest version
    } else if (!refusedForWorkArea() && !refusedByClaim(claim) && !refusedForAttachments() && !refusedReadOnly() && !refusedForFolder()
               && putBackUnfinishedRuns(agreedPutBack, agreedFirst)) {
        if (!PendingFlag) {
            result = mrOk; // another run brought the database up while this box was open
        } else if (!refusedForSpace()) {
            if (RunDbUpdate())
                result = mrOk;
            else
                ShowError(UpdateKind == 0 ? QStringLiteral("システムデータの更新に失敗しました。")
                                          : QStringLiteral("会計データの更新に失敗しました。"));
        }
    }
    reconnect(systemWasOpen);
    m_running = false;
    if (m_replan) {
        // The list is drawn again as the run now finds it, to be agreed to anew.
        m_putBackDone = false;
        MakeUpdateList(UpdateKind, m_versionFromDatabase ? QString() : TDbVersion{CurMajor, CurMinor, CurRevision}.Text());
        cboxAgree->setChecked(false);
        return;
    }
    done(result);
}

QString TDbUpdateBox::databaseFileOfKind() const
{
    const TSystemDef& sd = SystemDef();
    return UpdateKind == 0 ? JoinPath(sd.SYSDIR, SysDbFileName) : JoinPath(sd.DataDir, DataDbFileName);
}

TDbUpdateBackupJob TDbUpdateBox::backupJob() const
{
    TDbUpdateBackupJob job;
    job.Kind = UpdateKind;
    job.Server = IsServerConnectMode();
    job.Host = SystemDef().HOSTNAME;
    job.DatabaseFile = databaseFileOfKind();
    job.BackupFile = BackupFilePath;
    if (UpdateKind == 1)
        job.UseMyNumber = AccInf().NUMBER_USE;
    return job;
}

TDbUpdateBackupJob TDbUpdateBox::runJob(const TDbUpdateRunRecord& record) const
{
    TDbUpdateBackupJob job = backupJob();
    job.BackupFile = record.BackupFile(); // through the run's hold of its folder
    return job;
}

bool TDbUpdateBox::runBackupJob(bool restore, const TDbUpdateBackupJob& job)
{
    const TSystemDef& sd = SystemDef();
    xAnimeProgressDialog1->SetCaption(restore ? QStringLiteral("更新前データの復元中") : QStringLiteral("データ更新の準備中"));
    xAnimeProgressDialog1->SetInfoLabel(restore ? QStringLiteral("復元中、しばらくお待ちください…")
                                                : QStringLiteral("準備中、しばらくお待ちください…"));
    xAnimeProgressDialog1->SetAviFile(JoinPath(sd.PROGDIR, QStringLiteral("progress.avi")));
    xAnimeProgressDialog1->SetCancelBtnShow(false);
    xAnimeProgressDialog1->Show(this);
    bool ok = false;
    try {
        ok = restore ? m_backup->Restore(job) : m_backup->Backup(job);
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("TDbUpdateBox.RunDbUpdate"));
    }
    if (UpdateKind == 0 && !restore)
        dm().IBDatabaseDEF.Close();
    xAnimeProgressDialog1->Close();
    activateWindow();
    raise();
    return ok;
}

bool TDbUpdateBox::refusedReadOnly()
{
    try {
        if (!IsReadOnlyDatabase(UpdateKind))
            return false;
    } catch (const FbError&) {
        return false; // a database that does not open is left to the run, which reports it
    }
    m_untouched = true;
    ShowError(QStringLiteral("%1が読み取り専用に設定されているため、データベースの更新を行うことが出来ません。\r"
                             "読み取り専用の設定を解除してから、もう一度実行して下さい。")
                  .arg(UpdateKind == 0 ? QStringLiteral("システムデータ") : QStringLiteral("会計データ")));
    return true;
}

bool TDbUpdateBox::refusedForFolder()
{
    if (BackupFlagSum == 0)
        return false; // a run without a backup never puts one back
    const QString refusal = TDbUpdateBackup::PutBackRefusal(backupJob());
    if (refusal.isEmpty())
        return false;
    m_untouched = true;
    ShowError(QStringLiteral("データベースの更新を行うことが出来ません。\r") + refusal);
    return true;
}

QString TDbUpdateBox::putBack(const TDbUpdateBackupJob& job)
{
    const QString kept = QStringLiteral("更新前のバックアップは壊れていないため、そのまま使えます。");
    if (const QString refusal = TDbUpdateBackup::PutBackRefusal(job); !refusal.isEmpty())
        return refusal + QLatin1Char('\r') + kept;
    // A data set's database is replaced only under the data-set gate, held to the end of the
    // restore; the system database is no catalogue row's.
    std::optional<PutBackHold> hold;
    if (job.Kind == 1) {
        hold.emplace(job.DatabaseFile);
        if (const QString refused = hold->Take(); !refused.isEmpty())
            return refused + QLatin1Char('\r') + kept;
    }
    if (runBackupJob(true, job))
        return {};
    const TSystemDef& sd = SystemDef();
    if (dm().AccDatInConnection(UpdateKind, sd.HOSTNAME, QFileInfo(job.DatabaseFile).path(), false))
        return QStringLiteral("戻している間に、他のプログラムがデータベースに接続したため、戻すことが出来ませんでした。\r%1\r"
                              "他のプログラムを終了してから、もう一度実行して下さい。")
                   .arg(QFileInfo(job.DatabaseFile).path())
               + kept;
    return QStringLiteral("更新前のバックアップから戻す処理が失敗しました（理由はエラーログにあります）。"
                          "理由を取り除いてから、もう一度実行して下さい。");
}

bool TDbUpdateBox::refusedByClaim(TDbUpdateClaim& claim)
{
    const QString refusal = claim.Take(UpdateKind);
    if (refusal.isEmpty())
        return false;
    m_untouched = true;
    ShowError(refusal);
    return true;
}

bool TDbUpdateBox::refusedForWorkArea()
{
    const QString refusal = SharedFolderRefusal(
        QStringLiteral("データベースの更新の作業用フォルダを置く場所を使えないため、データベースの更新を行うことが出来ません。"),
        SystemDef().TEMPDIR);
    if (refusal.isEmpty())
        return false;
    m_untouched = true;
    ShowError(refusal);
    return true;
}

bool TDbUpdateBox::putBackUnfinishedRuns(const PutBackPlan& agreedPutBack, int agreedFirst)
{
    TDbIdentity identity;
    TDbVersion now;
    TDbUpdateRunRecord::RemoveCutBeforeRecord(SystemDef().TEMPDIR);
    if (!ReadDatabaseIdentity(UpdateKind, identity) || !ReadStoredVersion(UpdateKind, now))
        return true; // a database that cannot be read is left to the run, which reports it
    TDbUpdateRecovery found(UpdateKind, SystemDef().HOSTNAME, databaseFileOfKind(), identity, now);
    found.Survey(SystemDef().TEMPDIR);
    if (!found.ReleaseUnproven(fnIsAdminOperator())) {
        m_untouched = true;
        return false;
    }
    // A put-back the operator did not agree to, or one to another version, is not run.
    const bool putBackNow = !found.ToPutBack.empty();
    if (putBackNow != agreedPutBack.Planned || (putBackNow && found.ToPutBack.back().StartVersion != agreedPutBack.To))
        return refusedForChangedPlan(true);
    const bool recovered = found.Recover([this](const TDbUpdateRunRecord& record) {
        // Through this connection's mode: the record names this very file, reached now
        // perhaps by another path or mode than the cut run's.
        TDbUpdateBackupJob job = backupJob();
        job.BackupFile = record.BackupFile();
        job.UseMyNumber = record.UseMyNumber;
        return putBack(job);
    });
    if (!recovered)
        return false;
    m_putBackDone = putBackNow;
    // The steps still to do are counted again from the version put back or the one a cut
    // run's finished step left, or, for a box that read its version from the database, from
    // the one another run left while it was open.
    if (putBackNow && !ReadStoredVersion(UpdateKind, now)) {
        ShowError(msgVersionReadFailed);
        return false;
    }
    if (putBackNow || !found.BackupGoneAtStamp.empty()
        || (m_versionFromDatabase && now != TDbVersion{CurMajor, CurMinor, CurRevision}))
        MakeUpdateList(UpdateKind, now.Text());
    // Only steps of the list agreed to run (fewer where another run did some meanwhile).
    if (PendingFlag && FirstPending < agreedFirst)
        return refusedForChangedPlan(!putBackNow);
    return true;
}

bool TDbUpdateBox::refusedForChangedPlan(bool untouched)
{
    m_untouched = untouched;
    m_replan = true;
    ShowError(QStringLiteral("データベースの更新で行う処理が、一覧を表示したときと変わりました。\r"
                             "一覧を新しくしましたので、内容を確かめてから、もう一度同意して実行して下さい。"));
    return false;
}

bool TDbUpdateBox::refusedForSpace()
{
    TDbIdentity identity;
    if (BackupFlagSum == 0 || !ReadDatabaseIdentity(UpdateKind, identity))
        return false; // no backup, or a database that cannot be read: left to the run
    const QString databaseFile = databaseFileOfKind();
    const bool local = DatabaseIsLocal();
    const qint64 size = local ? QFileInfo(databaseFile).size() : identity.Pages * identity.PageSize;
    fnForceDirectories(SystemDef().TEMPDIR);
    const QString shortage = FreeSpaceShortage(local ? QFileInfo(databaseFile).path() : QString(), SystemDef().TEMPDIR,
                                               size, RestoredSize(identity));
    if (shortage.isEmpty())
        return false;
    ShowError(shortage);
    return true;
}

bool TDbUpdateBox::startWithBackup(TDbUpdateRunRecord& record)
{
    record = {};
    if (const QString failed = record.MakeFolder(); !failed.isEmpty()) {
        WriteErrorLog(QStringLiteral("TDbUpdateBox.RunDbUpdate"), failed);
        ShowError(failed);
        return false;
    }
    BackupFilePath = record.ShownBackupFile();
    record.Kind = UpdateKind;
    record.Server = IsServerConnectMode();
    record.Host = SystemDef().HOSTNAME;
    record.DatabaseFile = databaseFileOfKind();
    record.UseMyNumber = UpdateKind == 1 ? AccInf().NUMBER_USE : 0;
    record.StartVersion = {CurMajor, CurMinor, CurRevision};
    record.TargetVersion = {NewMajor, NewMinor, NewRevision};
    // The run's token goes into the database first, so that the backup and whatever the
    // steps leave carry it and no copy made before the run does; then the record names the
    // database by what it carries.
    const QString token = TDbUpdateRunRecord::NewToken();
    bool ok = WriteRunToken(UpdateKind, token) && ReadDatabaseIdentity(UpdateKind, record.Identity)
              && record.Identity.Token == token && runBackupJob(false, runJob(record));
    // The engine wrote the backup under the umask; it is the run's alone, as its record is.
    if (ok)
        SetOwnFileMode(record.BackupFile(), 0600);
    if (ok) {
        try {
            record.Write();
        } catch (const EFileWrite& e) {
            ShowError(QString::fromUtf8(e.what()));
            ok = false;
        }
    }
    if (!ok) {
        record.Remove();
        BackupFilePath.clear();
    }
    return ok;
}

bool TDbUpdateBox::RunDbUpdate()
{
    UpdateSucceeded = false;
    BackupFilePath.clear();
    if (!PendingFlag)
        return false;
    if (m_rowsStale)
        fillRows();

    const bool withBackup = BackupFlagSum > 0;
    TDbUpdateRunRecord record;
    if (withBackup && !startWithBackup(record)) {
        FirstPending = LastPending = -1;
        return false;
    }

    const TArrayDbUpdateListRec& list = SelectedList();
    bool allDone = true;
    QString leftAt = TDbVersion{CurMajor, CurMinor, CurRevision}.Text(); // the last version stamped
    QString failedStep;
    {
        ProgressBar1->setRange(0, LastPending - FirstPending + 1);
        ProgressBar1->setValue(0);
        pnlProgress->show();
        pnlProgress->raise();
        WaitCursor hourglass;
        // The run is a wait: a press made during it is dropped, not kept for after it.
        const WaitModality modality;
        for (int i = FirstPending; i <= LastPending; ++i) {
            const TDbUpdateListRec& step = list[static_cast<size_t>(i)];
            QTreeWidgetItem* row = ListView1->topLevelItem(i - FirstPending + rowOffset());
            // The running step's row is selected and in view, and painted with the bar before
            // the step's own work (which may hold the event loop), so a long chain shows where
            // it stands.
            ListView1->setCurrentItem(row);
            ListView1->scrollToItem(row);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            int result = 0;
            try {
                // The record tells that the step has begun before its script runs: a step
                // stamps its version only at one end, so the version alone cannot tell a
                // run cut inside it from one that never began it.
                if (withBackup) {
                    record.Begun = {step.Major, step.Minor1, step.Minor2};
                    record.Write();
                }
                result = step.Proc ? step.Proc() : 0;
            } catch (const EFileWrite& e) {
                ShowError(QString::fromUtf8(e.what()));
            } catch (const std::exception& e) {
                LogFailure(e, QStringLiteral("TDbUpdateBox.RunDbUpdate"));
            }
            if (result == dbuDone) {
                row->setText(2, QStringLiteral("完了"));
                row->setIcon(2, rowImage(kRowImageDone));
                ProgressBar1->setValue(ProgressBar1->value() + 1);
                leftAt = versionText(step);
                continue;
            }
            row->setText(2, result == dbuFileMissing ? QStringLiteral("ﾌｧｲﾙ不足") : QStringLiteral("失敗"));
            row->setIcon(2, rowImage(1));
            failedStep = versionText(step);
            allDone = false;
            break;
        }
        // The run has ended: the panel leaves the rows before the pause, in which the
        // operator sees every row's final state.
        pnlProgress->hide();
        fnWait(300);
    }

    FirstPending = LastPending = -1;
    if (!allDone) {
        if (withBackup) {
            // Only the database being put back is closed; the other one stays in use.
            (UpdateKind == 0 ? dm().IBDatabaseDEF : dm().IBDatabaseDAT).Close();
            if (const QString failed = putBack(runJob(record)); failed.isEmpty()) {
                record.Remove();
                BackupFilePath.clear();
            } else {
                // The record stays: the next run of this database puts this backup back
                // before its first step (once its claim and checks have passed).
                ShowError(QStringLiteral("更新前データの復元に失敗しました。\r"
                                         "データはVer %1の状態で、Ver %2の更新が途中まで行われたままになっています。\r"
                                         "更新前のバックアップは次の場所に残っています。\r%3\r%4")
                              .arg(leftAt, failedStep, BackupFilePath, failed));
            }
        }
        return false;
    }
    CurMajor = NewMajor;
    CurMinor = NewMinor;
    CurRevision = NewRevision;
    UpdateSucceeded = true;
    if (withBackup)
        record.Remove(); // the run's last act: a run cut before it is found at its target
    BackupFilePath.clear();
    return true;
}
