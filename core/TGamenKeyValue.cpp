/*
 * Loads and saves one text per operator and form through readStyleColor and writeStyleColor. Both
 * directions first build the key in StyleName, then work in IBTransactionDEF, which may already be
 * running for the caller. That difference is noted in started and decides whether report shows an
 * error.
 */
#include "core/TGamenKeyValue.h"

#include <stdexcept>

#include "core/FbErrorLog.h"
#include "core/SjisText.h"
#include "core/StyleColorRows.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

namespace {

// Counted in CP932 bytes, not characters: 512 double-byte characters already fill it.
const int kValueBytes = 1024;

// Reports an error of a statement whose transaction this call started; errors inside a
// caller's transaction are the caller's to handle.
void report(const std::exception& e, bool started, const QString& context, const QString& message)
{
    if (!started)
        return;
    if (const auto* fb = dynamic_cast<const FbError*>(&e))
        FbErrorLog(*fb, context, message);
    else
        fnShowError(message, ExceptionText(e));
}

} // namespace

// Copied once: an object keeps this number when another operator signs on later.
TGamenKeyValue::TGamenKeyValue()
    : OpCode(SystemDef().OPNO)
{
}

void TGamenKeyValue::buildStyleName(const QString& formName)
{
    StyleName = StyleColorName(Prefix, formName);
}

void TGamenKeyValue::FukugenValue(const QString& formName, QString& text)
{
    if (OpCode == 0 || formName.isEmpty())
        return;
    Value.clear();
    buildStyleName(formName);
    FbTransaction& t = dm().IBTransactionDEF;
    // Has to be read before the guard is made, since afterwards a transaction is running in either
    // case.
    const bool started = !t.InTransaction();
    try {
        FbTransactionGuard tr(t);
        readStyleColor(tr, OpCode, StyleName, text);
        tr.Commit();
    } catch (const std::exception& e) {
        report(e, started, QStringLiteral("TGamenValue.FukugenValue"), QStringLiteral("前回の画面値の取得に失敗しました。"));
    }
}

QString TGamenKeyValue::GetValue(const QString& formName)
{
    // Starts empty, so a missing row, which leaves the argument alone, comes out as an empty text.
    QString text;
    FukugenValue(formName, text);
    return text;
}

void TGamenKeyValue::HozonValue(const QString& formName, const QString& text)
{
    if (OpCode == 0 || formName.isEmpty())
        return;
    buildStyleName(formName);
    Value = fnAllTrim(text);
    // Measured after trimming; a text of exactly 1024 bytes passes whole, one of 1025 is cut.
    if (Cp932::ByteLength(Value) > kValueBytes)
        Value = StripBlanksAndControls(fnLeftFix(Value, kValueBytes));
    FbTransaction& t = dm().IBTransactionDEF;
    const bool started = !t.InTransaction();
    try {
        FbTransactionGuard tr(t);
        writeStyleColor(tr, OpCode, StyleName, Value);
        tr.Commit();
    } catch (const std::exception& e) {
        report(e, started, QStringLiteral("TGamenValue.HozonValue"), QStringLiteral("画面値の保存に失敗しました。"));
    }
}
