#pragma once
// Choosing a computer of the network: the names this computer knows (its own and those of
// the hosts file), as the browse-for-computer dialog offered them.
// Carries: TSelectComputerDialog, fnSelectComputer.

#include <QDialog>
#include <QStringList>

class QListWidget;

class TSelectComputerDialog : public QDialog
{
    Q_OBJECT
public:
    TSelectComputerDialog(const QString& prompt, const QStringList& names, QWidget* parent = nullptr);
    QString ChosenName() const;

private:
    QListWidget* m_list = nullptr;
};

// The known computer names: this computer first, then the names of the hosts file.
QStringList KnownComputerNames(const QString& hostsFile = QStringLiteral("/etc/hosts"));
// True and the chosen computer's name; an empty prompt gives "コンピュータを選択して下さい".
bool fnSelectComputer(const QString& prompt, QString& name, QWidget* parent = nullptr);
