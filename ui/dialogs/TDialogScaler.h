#pragma once
// The first-show layout work of the base dialog form: the frame-margin shift,
// the recording of the layout (minimum size, hints, data-kind captions, the
// grids' row heights and column widths) and the scaling of the whole form by
// the operator's font against the standard font.

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QVector>

class QWidget;

class TDialogScaler
{
public:
    // The scale percentage: the operator font's size over the standard font's,
    // each first scaled to the screen's pixels per inch; 100 when either is unset.
    static int ScalePercent(int operatorSize, int standardSize, int screenDpi);
    // The form's new pixels per inch: base x percent / 100, halves away from zero.
    static int FormDpi(int baseDpi, int percent);

    // Moves the controls left by the frame margin (forms with a sizeable border).
    static void ShiftFrameMargin(QWidget* form, int margin);
    // Minimum size, the data-kind captions and the grids' saved sizes.
    void RecordLayout(QWidget* form, bool sizeSaving, bool dialogBorder, int dataType,
                      int standardFontSize, int screenDpi);
    // Scales the form and its controls from the standard to the operator's font and
    // gives the form that font. Returns the form's new pixels per inch.
    int ScaleFonts(QWidget* form, const QFont& operatorFont, int standardFontSize, int screenDpi);
    // Drops the saved grid sizes (the size is saved, or the form goes).
    void Clear() { m_rowHeights.clear(); m_colWidths.clear(); }

    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }

private:
    QHash<QWidget*, int> m_rowHeights;        // string grids: default row height
    QHash<QWidget*, QVector<int>> m_colWidths; // string grids and list views
    int m_minWidth = -1;
    int m_minHeight = -1;
};
