#pragma once
// The suite's shared windows on the demo's data, driven like an operator through the suite
// stand-in (keys and mouse clicks on the real windows): the data selection's operations, the
// print dialog with a printed job and the preview with its own windows (page jump, margins,
// printer settings, 頁印刷 with its progress), the shared list with its help key, 共有割当 and a
// shared data set taken out and stored back, the version-up of the old data set (refused first
// while the demo holds the database's update claim, as another program's run would) and F3 refused
// on a free row, the server check, a data send and a data receive through the relay stand-ins,
// the progress windows of the operations and the transfers' step window as they pass,
// the cash-book application's import window (run mode 3), the logged-in users with a second
// operator, the log-on's maintenance keys (run mode 2), and the client-server log-on with its
// server settings and computer browser and the data places on the demo's own server. Each scene is one
// run of the stand-in; every window it meets is pictured, and every message box on the way is
// pictured and answered with agreement (the agree tick set first).
// Carries: TourShots, RunSuiteTour.

#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

// The pictures of a run: numbered in the order taken, each remembered so that a picture
// that was never written is found.
class TourShots
{
public:
    explicit TourShots(const QString& folder) : m_folder(folder) {}
    void Take(QWidget* window, const QString& name);
    // The first page of a printed PDF file as the next picture; false when it could not be made.
    bool TakePdf(const QString& pdf, const QString& name);
    // The next picture's file name without ".png", remembered: for a picture made otherwise.
    QString Next(const QString& name);
    const QString& Folder() const { return m_folder; }
    // The pictures taken that are not on the disk.
    QStringList Missing() const;
    const QStringList& Taken() const { return m_taken; }

private:
    QString m_folder;
    QStringList m_taken;
};

// Runs every scene on the demo's data root (prepared, set in the environment, the relay
// stand-ins and the demo's Firebird server started); sharedFolder holds the shared server's
// ShareDir folder, which the operator assigns with 共有割当. Answers the scenes that stopped because a window did not come, and what
// a window showed wrong (更新 changing the list's versions); empty when all went well.
QStringList RunSuiteTour(QApplication& app, TourShots& shots, const QString& appDataRoot, const QString& sharedFolder);
