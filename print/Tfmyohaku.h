#pragma once
// The margin dialog of the preview ("設定"): a top and a left margin (0.1 mm, -100 to
// 100) that shift the printout, and a vertical and a horizontal size correction
// (thousandths, 950 to 1050, shown as -50 to 50). Only "ＯＫ" takes the values; closing
// any other way cancels. Carries CheckNumKey, the key filter of its number fields.

#include <QDialog>

#include <cstdint>

class QGroupBox;
class TEditPgv;
class TUpDown;

// The key as typed into a number field whose text is text, or 0 when the key is
// refused. Modes: 0 digits; 1 digits and Backspace; 2 also "."; 3 digits, "-" and
// Backspace; 4 digits, ".", "-" and Backspace. allSelected: the whole text is selected.
char16_t CheckNumKey(const QString& text, char16_t key, int mode, bool allSelected);

class Tfmyohaku : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmyohaku(QWidget* parent = nullptr);

    int32_t TopMargin() const { return m_topMargin; }
    void SetTopMargin(int32_t value);
    int32_t LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(int32_t value);
    int32_t VRatio() const { return m_vRatio; }
    void SetVRatio(int32_t value);
    int32_t HRatio() const { return m_hRatio; }
    void SetHRatio(int32_t value);

    // The spacing group, shown only when the printer's paper is the job's.
    void SetSpacingVisible(bool visible);
    // The form's height: 320 with the spacing group, 220 without.
    int FormHeight() const { return m_formHeight; }

    // The range handler: the field's number limited to its range.
    void LimitField(TEditPgv* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOKClick();
    TEditPgv* makeField(QWidget* group, int left, int top);
    bool isMarginField(const TEditPgv* field) const;

    int32_t m_topMargin = 0;
    int32_t m_leftMargin = 0;
    int32_t m_vRatio = 0;
    int32_t m_hRatio = 0;
    int m_formHeight = 320;

    QGroupBox* m_marginGroup;
    QGroupBox* m_spacingGroup;
    QWidget* m_bottom;
    TEditPgv* m_top;
    TEditPgv* m_left;
    TEditPgv* m_vertical;
    TEditPgv* m_horizontal;
    TUpDown* UpDown1;
    TUpDown* UpDown2;
    TUpDown* UpDown3;
    TUpDown* UpDown4;
};
