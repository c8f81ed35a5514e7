#pragma once
// The form-colour dialog ("帳票色の選択"): the four colours of a report's forms (frame
// lines, rules, heading and total shading), each changed through the colour dialog, a
// link back to the operator's environment colours (mode 1), and the colour dialog's
// custom colours kept per operator. Carries the colour setters, Refresh and the OK step.

#include <QStringList>

#include <cstdint>
#include <functional>

#include "ui/dialogs/TBSDI.h"

class QFrame;
class QLabel;
class TxPlButton;

class TPrnColorSetBox : public TBSDI
{
    Q_OBJECT
public:
    enum Swatch { kFrameLine = 0, kRules = 1, kHeading = 2, kTotal = 3 };

    explicit TPrnColorSetBox(QWidget* parent = nullptr);

    // 1 when opened from a print dialog that keeps the report's own colours, else 0.
    int Mode = 0;
    // The colour dialog's custom colours: "ColorA=FFFFFF" to "ColorP=...", one a line.
    QString CustomColors;
    // The colour dialog: starts at the colour, true when one was chosen; tests replace it.
    std::function<bool(QColor& color)> PickColor;

    int32_t Color(int swatch) const { return m_colors[swatch]; }
    // Stores the colour ($BBGGRR) and paints its swatch.
    void SetColor(int swatch, int32_t color);
    void Refresh();
    int ShowModal();
    // The link: after a Yes, the four colours are the operator's environment colours.
    void ResetToEnvironment();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void changeClick(int swatch);
    void btnOKClick();
    void applyCustomColors();
    void keepCustomColors();

    int32_t m_colors[4] = {0, 0, 0, 0};
    QFrame* m_swatches[4];
    QLabel* lblReset;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
    bool m_closed = false;
};
