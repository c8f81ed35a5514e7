/*
 * Lets the operator pick a folder, or a folder and a file name, and hands back one path in
 * ResultPath. The caller fills in the fields first, then Setup turns them into widget contents
 * through InitControls and ShowModal runs the dialog. The folder lives in the combo box and the
 * name in the edit: the browse button fills both, and OK joins them again after a write-permission
 * check. The list of earlier folders is kept in m_history and in an ini section, which is written
 * on OK and on history deletion.
 */
#include "selection/TFileOperationBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/FolderUtils.h"
#include "core/IniUtils.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TSystemDef.h"
#include "selection/ConfirmBox.h"
#include "selection/RoutedDialog.h"
#include "selection/TPathComboBox.h"
#include "selection/DialogButton.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/SelectFolder.h"

namespace {

// The nearest folder of the path that exists: where a new folder would be made.
QString nearestExisting(const QString& path)
{
    // With only /srv existing, /srv/new/sub steps to /srv/new and then /srv, which is returned. An
    // empty path comes back empty.
    QString p = QDir::cleanPath(path);
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).path();
        // A root is its own parent: without this stop a root that does not exist would loop
        // forever.
        if (up == p)
            break;
        p = up;
    }
    return p;
}

} // namespace

TFileOperationBox::TFileOperationBox(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("FileOperationBox"));
    // A default only: InitControls reads the field when Setup runs, so another folder assigned
    // before that is the one used.
    HistFolder = SystemDef().INIDIR;

    lblMain = new QLabel(this);
    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setWordWrap(true);
    // Starts as the label's own text colour, so InitControls changes nothing visible unless
    // another colour is assigned before Setup.
    MessageColor = lblMain->palette().color(QPalette::WindowText);
    lblFileSelect = new QLabel(QStringLiteral("保存先の場所:"), this);
    lblFileSelect->setObjectName(QStringLiteral("lblFileSelect"));
    cmbFileSelect = new TPathComboBox(this);
    cmbFileSelect->setObjectName(QStringLiteral("cmbFileSelect"));
    // The text can then only be one of the list's items, which is why selectFolder inserts an
    // unknown folder before selecting it.
    cmbFileSelect->setEditable(false);
    cmbFileSelect->setMinimumWidth(320);
    btnSansyo = new QPushButton(QStringLiteral("参照"), this);
    btnSansyo->setObjectName(QStringLiteral("btnSansyo"));
    btnHistDelete = new QPushButton(QStringLiteral("履歴削除"), this);
    btnHistDelete->setObjectName(QStringLiteral("btnHistDelete"));
    // Label and edit share this parent so that folder mode hides both with one call.
    m_fileRow = new QWidget(this);
    lblFileName = new QLabel(QStringLiteral("ファイル名:"), m_fileRow);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    txtFileName = new QLineEdit(m_fileRow);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    btnOK = MakeDialogButton(QStringLiteral("OK"), QStringLiteral("btnOK"), 0, this);
    btnCancel = MakeDialogButton(QStringLiteral("キャンセル"), QStringLiteral("btnCancel"), 2, this);
    btnCancel->SetCancel(true);

    auto* place = new QHBoxLayout;
    place->addWidget(cmbFileSelect, 1);
    place->addWidget(btnSansyo);
    place->addWidget(btnHistDelete);
    auto* file = new QHBoxLayout(m_fileRow);
    file->setContentsMargins(0, 0, 0, 0);
    file->addWidget(lblFileName);
    file->addWidget(txtFileName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMain);
    layout->addWidget(lblFileSelect);
    layout->addLayout(place);
    layout->addWidget(m_fileRow);
    layout->addLayout(buttons);
    resize(520, 240);

    connect(btnOK, &TxPlButton::clicked, this, &TFileOperationBox::btnOKClick);
    connect(btnSansyo, &QPushButton::clicked, this, &TFileOperationBox::btnSansyoClick);
    connect(btnHistDelete, &QPushButton::clicked, this, &TFileOperationBox::btnHistDeleteClick);
    Ready = true;
}

TFileOperationBox::~TFileOperationBox() = default;

void TFileOperationBox::Setup(int flag)
{
    m_flag = flag;
    InitControls();
    FirstLayoutPending = false;
}

int TFileOperationBox::ShowModal()
{
    return RunRoutedDialog(*this);
}

void TFileOperationBox::LoadCaptions()
{
    cmbFileSelect->setToolTip(PlaceHint);
    btnSansyo->setToolTip(PlaceHint.isEmpty() ? QStringLiteral("ﾌｧｲﾙ選択ﾀﾞｲｱﾛｸﾞを開きます。") : PlaceHint);
    txtFileName->setToolTip(FileHint);
    btnHistDelete->setToolTip(QStringLiteral("履歴を削除します。|履歴を削除します。"));
    btnOK->setToolTip(QStringLiteral("処理を確定します。"));
    btnCancel->setToolTip(QStringLiteral("処理をキャンセルします。"));
}

// Rebuilds the contents from the caller's fields, clearing the combo, m_history and m_histPath
// first, so a second Setup carries nothing over from the one before.
void TFileOperationBox::InitControls()
{
    LoadCaptions();
    m_fileRow->setVisible(!isFolderMode());
    txtFileName->setText(isFolderMode() ? QString() : DefaultFile);
    btnHistDelete->setVisible(UseHistory != 0);
    setWindowTitle(Title);
    lblMain->setText(Message);
    QPalette palette = lblMain->palette();
    palette.setColor(QPalette::WindowText, MessageColor);
    lblMain->setPalette(palette);
    lblFileSelect->setText(PlaceLabel);

    cmbFileSelect->clear();
    m_history.clear();
    m_histPath.clear();
    // With any of the three missing m_histPath stays empty, which saveHistory and
    // btnHistDeleteClick take as the sign to write no file.
    if (!HistFolder.isEmpty() && !HistFile.isEmpty() && !HistSection.isEmpty()) {
        m_histPath = JoinPath(HistFolder, HistFile);
        const QString lines = fnReadIniSection(m_histPath, HistSection);
        for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // Cuts at the first equals sign, so a folder holding one survives: HIST1=/data/a=b
            // gives /data/a=b. Lines without a key or without a value are dropped.
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && !line.mid(eq + 1).isEmpty())
                m_history << line.mid(eq + 1);
        }
        cmbFileSelect->addItems(m_history);
    }
    // Goes after the history, so the most recently used folder at index 0 is preselected and the
    // default is the first choice only when no history was read. A default already listed is not
    // added twice.
    if (!DefaultFolder.isEmpty() && cmbFileSelect->findText(DefaultFolder, Qt::MatchExactly) < 0)
        cmbFileSelect->addItem(DefaultFolder);
    cmbFileSelect->setCurrentIndex(cmbFileSelect->count() > 0 ? 0 : -1);
}

void TFileOperationBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    cmbFileSelect->setFocus();
}

// Makes the folder the combo's current item, reusing an exact match. A new one goes to the top of
// the combo but not into m_history: only an accepted choice is remembered.
void TFileOperationBox::selectFolder(const QString& folder)
{
    int index = cmbFileSelect->findText(folder, Qt::MatchExactly);
    if (index < 0) {
        cmbFileSelect->insertItem(0, folder);
        index = 0;
    }
    cmbFileSelect->setCurrentIndex(index);
}

// Browses for a folder or a file, depending on the mode. Cancelling leaves the combo and the name
// as they were, and nothing reaches ResultPath before OK.
void TFileOperationBox::btnSansyoClick()
{
    const QString folder = fnExcludeBackslash(cmbFileSelect->currentText());
    if (isFolderMode()) {
        QString chosen;
        if (fnSelectFolder(QStringLiteral("フォルダの選択"), folder, chosen, this))
            selectFolder(fnExcludeBackslash(chosen));
        return;
    }
    QString filter = QStringLiteral("すべてのﾌｧｲﾙ(*.*) (*)");
    // Puts the caller's type before the all-files entry. Both spellings are listed for file
    // systems that tell case apart: the extension Dat gives *.dat *.DAT.
    if (!FilterName.isEmpty() && !DefaultExt.isEmpty())
        filter = QStringLiteral("%1 (*.%2 *.%3);;").arg(FilterName, DefaultExt.toLower(), DefaultExt.toUpper()) + filter;
    const QString current = JoinPath(folder, fnAllTrim(txtFileName->text()));
    QFileDialog dialog(this, QStringLiteral("ファイルの選択"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(DefaultExt);
    dialog.setAcceptMode(Mode == 1 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Mode == 1 ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name to save under need not exist yet and is offered as it stands. When opening, a missing
    // file only sets the starting folder, or DefaultFolder if no place is selected.
    if (Mode == 1 || QFileInfo::exists(current))
        dialog.selectFile(current);
    else
        dialog.setDirectory(folder.isEmpty() ? DefaultFolder : folder);
    // wait: the operator's own choice; no work waits
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString chosen = dialog.selectedFiles().first();
    if (Mode == 1 && !fnCheckSavePath(chosen))
        return;
    // Splits the choice over the two fields that btnOKClick joins again.
    const QFileInfo info(chosen);
    selectFolder(fnExcludeBackslash(info.path()));
    txtFileName->setText(info.fileName());
}

// Tells whether OK may go on with the folder, and may replace it: on Yes the caller's variable
// becomes the documents folder. On any other answer the dialog stays open with the folder
// unchanged.
bool TFileOperationBox::checkWritableFolder(QString& folder)
{
    // A folder not made yet is judged by its nearest existing parent, where it would have to be
    // created. isDir refuses a path that runs into a plain file.
    const QFileInfo existing(nearestExisting(folder));
    if (existing.isDir() && existing.isWritable())
        return true;
    if (AskMessageBox(QStringLiteral("この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
                                     "代わりに［ドキュメント］フォルダに保存しますか？\r"),
                      TMsgDlgType::mtWarning, TMsgButtons::YesNo) != TMsgResult::Yes)
        return false;
    folder = fnGetMyDocumentsFolder();
    return true;
}

// Checks the name, then the folder, and sets ResultPath only once both have passed; each early
// return keeps the dialog open.
void TFileOperationBox::btnOKClick()
{
    const QString fileName = fnAllTrim(txtFileName->text());
    if (!isFolderMode() && fileName.isEmpty()) {
        ShowInfo(QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\r"));
        return;
    }
    const QString selected = cmbFileSelect->currentText();
    QString folder = fnExcludeBackslash(selected);
    if (folder.isEmpty() || !checkWritableFolder(folder))
        return;
    // Stripped again because checkWritableFolder may have put another path here, and the
    // comparison below needs both sides in the same form.
    folder = fnExcludeBackslash(folder);
    ResultPath = isFolderMode() ? folder : JoinPath(folder, fileName);
    // An unreplaced folder is remembered exactly as listed, so saveHistory finds the old entry:
    // /data/ moves to the top instead of gaining a twin /data. After a switch to the documents
    // folder, that one is remembered, not the refused one.
    if (UseHistory)
        saveHistory(folder == fnExcludeBackslash(selected) ? selected : folder);
    done(1);
}

// Keeps the list newest first and free of duplicates: an entry used again moves to the front, and
// the oldest drop off beyond kHistoryMax.
void TFileOperationBox::saveHistory(const QString& chosen)
{
    m_history.removeAll(chosen);
    m_history.prepend(chosen);
    while (m_history.size() > kHistoryMax)
        m_history.removeLast();
    if (m_histPath.isEmpty())
        return;
    QStringList lines;
    // Numbers are given afresh on each save, HIST1 being the newest. InitControls ignores them and
    // relies on the order of the lines.
    for (int i = 0; i < m_history.size(); ++i)
        lines << QStringLiteral("HIST%1=%2").arg(i + 1).arg(m_history[i]);
    fnForceDirectories(HistFolder);
    fnWriteIniSection(m_histPath, HistSection, lines.join(QStringLiteral("\r\n")));
}

// Forgets the earlier folders at once, whether the dialog is later accepted or cancelled. The
// selected folder survives, in the combo and as the sole history entry.
void TFileOperationBox::btnHistDeleteClick()
{
    if (!ConfirmBox({QStringLiteral("履歴を削除します。よろしいですか？")}))
        return;
    const QString current = cmbFileSelect->currentText();
    cmbFileSelect->clear();
    if (!current.isEmpty())
        cmbFileSelect->addItem(current);
    cmbFileSelect->setCurrentIndex(cmbFileSelect->count() > 0 ? 0 : -1);
    // Must be emptied before saveHistory, which would otherwise write the old entries back behind
    // the current one.
    m_history.clear();
    if (!current.isEmpty())
        saveHistory(current);
    else if (!m_histPath.isEmpty())
        fnWriteIniSection(m_histPath, HistSection, QString());
}
