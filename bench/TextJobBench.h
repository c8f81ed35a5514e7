#pragma once
// The print job of the preview and opening benchmarks: pages of a rule and 40 text rows,
// written by the engine; and the preview window the print benchmarks open on a print file.

#include <QApplication>
#include <QString>

#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "print/TPagivent.h"

// Writes a job of that many pages into folder; its path.
inline QString WriteTextJob(const QString& folder, int pages)
{
    TPagivent pgv;
    pgv.SetDataFile(folder + QStringLiteral("/job-%1.pgv").arg(pages));
    pgv.Open(false);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            pgv.NewPage();
        pgv.Line(150, 300, 1950, 300, 4, 0, QStringLiteral("黒"), false);
        for (int row = 0; row < 40; ++row)
            pgv.Text(170, 400 + row * 60,
                     QStringLiteral("%1 株式会社サンプル商事 第%2期 R05/04/01-R06/03/31").arg(row).arg(page), QString(),
                     9, QString(), QStringLiteral("黒"), QStringLiteral("OFF"), QString(), 0);
    }
    pgv.Close();
    return pgv.DataFile();
}

// Opens the preview window on a print file, on A4, at a fixed size, as the active window.
inline void ShowPreviewWindow(TImageDispForm& window, const QString& dataFile)
{
    PgvDef() = TPPgvDEF();
    PgvDef().DataFile = dataFile;
    PgvDef().PaperSize = 9;
    window.Prepare();
    window.resize(1200, 900);
    window.show();
    QApplication::setActiveWindow(&window);
}
