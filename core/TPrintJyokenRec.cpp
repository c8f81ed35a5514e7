/*
 * Fills a print-conditions record with its defaults and the operator's form colours, and maps font
 * numbers to face names.
 */
#include "core/TPrintJyokenRec.h"

#include "core/TSystemDef.h"

void InitPrintJyokenRec(TPrintJyokenRec& rec)
{
    const TSystemDef& sd = SystemDef();
    // Resets the whole record, so Name and Text have to be set after this call.
    rec = TPrintJyokenRec();
    rec.LineColor1 = sd.PLineColor1;
    rec.LineColor2 = sd.PLineColor2;
    rec.NetColor1 = sd.NetColor1;
    rec.NetColor2 = sd.NetColor2;
}

QString PrintJyokenFontName(int32_t fontNumber)
{
    static const QString kFaces[] = {QStringLiteral("ＭＳ 明朝"), QStringLiteral("ＭＳ ゴシック"),
                                     QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("ＭＳ Ｐゴシック")};
    return fontNumber >= 1 && fontNumber <= 3 ? kFaces[fontNumber] : kFaces[0];
}
