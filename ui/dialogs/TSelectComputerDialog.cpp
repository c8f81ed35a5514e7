/*
 * Lets the operator pick one computer name from a list built from this machine's own name and a
 * hosts file. fnSelectComputer gathers the names with KnownComputerNames, runs the dialog modally
 * and reads ChosenName after it closes. The chosen name comes from the list's current item, so the
 * list must still exist then, which holds because the dialog is a local of fnSelectComputer.
 */
#include "ui/dialogs/TSelectComputerDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/SystemUtils.h"

TSelectComputerDialog::TSelectComputerDialog(const QString& prompt, const QStringList& names, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectComputerDialog"));
    setWindowTitle(QStringLiteral("コンピュータの参照"));
    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("lblPrompt"));
    label->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstComputers"));
    m_list->addItems(names);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    // OK with no current item leaves the dialog open; accept is reached only with a name to
    // return.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!ChosenName().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TSelectComputerDialog::ChosenName() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text() : QString();
}

QStringList KnownComputerNames(const QString& hostsFile)
{
    // The own name goes in first, so it heads the list and is the whole result when the file can't
    // be opened.
    QStringList names{fnGetComputerName()};
    QFile f(hostsFile);
    if (f.open(QIODevice::ReadOnly)) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        while (!f.atEnd()) {
            const QString line = QString::fromLocal8Bit(f.readLine()).section(u'#', 0, 0).trimmed();
            const QStringList parts = line.split(blanks, Qt::SkipEmptyParts);
            // Part 0 is the address, so names start at 1. A line whose parts are address, alpha,
            // ALPHA and beta adds alpha and beta; blank or comment-only lines have no parts and
            // add nothing.
            for (qsizetype i = 1; i < parts.size(); ++i)
                if (!names.contains(parts.at(i), Qt::CaseInsensitive))
                    names << parts.at(i);
        }
    }
    return names;
}

bool fnSelectComputer(const QString& prompt, QString& name, QWidget* parent)
{
    TSelectComputerDialog dialog(prompt.isEmpty() ? QStringLiteral("コンピュータを選択して下さい") : prompt,
                                 KnownComputerNames(), parent);
    // wait: the operator's own choice; no work waits
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenName().isEmpty())
        return false;
    // Written only after acceptance, so a cancelled dialog leaves the caller's name as it was.
    name = dialog.ChosenName();
    return true;
}
