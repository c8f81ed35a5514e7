#pragma once
// The suite's edit for amounts, codes and names: keys filtered by EditStyle,
// "00"/"000" for a chosen key (Zero2Key, Zero3Key), the minus key negating the
// number, thousands separators while typing (Comma) or on leaving (OutputFormat),
// moving on by itself when full or on Tab and Down (AutoNextCtls) with the reason
// in AutoNextCtls_Result, the reading of what is typed in Kana, the input-method
// state in ImeOnFlg, a background Brush or Transparent, and optional paste refusal.
// Enter and the arrows move the focus through KeyStyles ([ksEnter] by default).
// Carries InsertText and FormatText.

#include <QBrush>
#include <QLineEdit>

#include <cstdint>

#include "ui/controls/KeyStyles.h"

class TAmbrelEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum TEditStyle { esNone, esNumeric, esFloat, esNumericMinus, esFloatMinus };
    enum TKanaMode { kmNone, kmZenkaku, kmHankaku };
    enum TZeroKey { zkNone, zkDot, zkPlus, zkMinus, zkAsterisk, zkSlash };
    enum TAutoNextCtl : uint8_t { acMaxLength = 1, acTabKey = 2, acDownKey = 4, acSendEnter = 8 };
    Q_DECLARE_FLAGS(TAutoNextCtls, TAutoNextCtl)

    explicit TAmbrelEdit(QWidget* parent = nullptr);

    TAutoNextCtls AutoNextCtls() const { return m_autoNextCtls; }
    void SetAutoNextCtls(TAutoNextCtls ctls) { m_autoNextCtls = ctls; }
    // Why the control last wanted to move on; emptied on entering and leaving.
    TAutoNextCtls AutoNextCtls_Result() const { return m_autoNextResult; }
    QBrush Brush() const { return m_brush; }
    void SetBrush(const QBrush& brush);
    TEditStyle EditStyle() const { return m_editStyle; }
    void SetEditStyle(TEditStyle style) { m_editStyle = style; }
    QString Kana() const { return m_kana; }
    void SetKana(const QString& kana) { m_kana = kana; }
    TKanaMode KanaMode() const { return m_kanaMode; }
    void SetKanaMode(TKanaMode mode) { m_kanaMode = mode; }
    bool KillPaste() const { return m_killPaste; }
    void SetKillPaste(bool on) { m_killPaste = on; }
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void SetKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    QString OutputFormat() const { return m_outputFormat; }
    void SetOutputFormat(const QString& format) { m_outputFormat = format; }
    bool Comma() const { return m_comma; }
    void SetComma(bool on);
    TZeroKey Zero2Key() const { return m_zero2Key; }
    void SetZero2Key(TZeroKey key) { m_zero2Key = key; }
    TZeroKey Zero3Key() const { return m_zero3Key; }
    void SetZero3Key(TZeroKey key) { m_zero3Key = key; }
    bool ImeOnFlg() const { return m_imeOn; }
    bool AllowBlank() const { return m_allowBlank; }
    void SetAllowBlank(bool on) { m_allowBlank = on; }
    bool EnterKeyNoBeep() const { return m_enterKeyNoBeep; }
    void SetEnterKeyNoBeep(bool on) { m_enterKeyNoBeep = on; }
    // Characters allowed, separators not counted while Comma is on; 0 for no limit.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    // The input method switched off for this edit (the imDisable mode).
    bool ImeDisabled() const { return !testAttribute(Qt::WA_InputMethodEnabled); }
    void SetImeDisabled(bool off) { setAttribute(Qt::WA_InputMethodEnabled, !off); }
    // The text when the control was last entered.
    QString EntryText() const { return m_entryText; }

    // Inserts at the caret in place of the selection, cut to MaxLength.
    void InsertText(const QString& s);
    // Writes the number of t in OutputFormat (numeric styles only).
    void FormatText(const QString& t);

signals:
    void MouseEnter(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint pos);
    void MouseLeave(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint pos);
    void ImeStatusChange(); // a composition started or ended

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool keyDown(const QKeyEvent* event);
    char16_t keyPress(char16_t ch, const QKeyEvent* event);
    bool zeroKeyWorks(TZeroKey key) const;
    bool styleAccepts(char16_t ch) const;
    void captureReading(const QString& piece);
    void changed();
    void moveOn(bool next);
    int plainLength(const QString& text) const;
    void applyBackground();
    void setLimitedText(const QString& text);

    TAutoNextCtls m_autoNextCtls;
    TAutoNextCtls m_autoNextResult;
    QBrush m_brush{Qt::white, Qt::SolidPattern};
    TEditStyle m_editStyle = esNone;
    QString m_kana;
    TKanaMode m_kanaMode = kmNone;
    TKeyStyles m_keyStyles = ksEnter;
    bool m_killPaste = false;
    bool m_transparent = false;
    QString m_entryText;
    QString m_outputFormat;
    bool m_comma = false;
    bool m_typed = false; // a key other than Tab, Enter and the arrows since the last live formatting
    TZeroKey m_zero2Key = zkNone;
    TZeroKey m_zero3Key = zkNone;
    bool m_imeOn = false;
    bool m_allowBlank = false;
    bool m_enterKeyNoBeep = false;
    int m_maxLength = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TAmbrelEdit::TAutoNextCtls)
