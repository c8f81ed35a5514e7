#pragma once
// Per-operator screen values: one saved text per form, kept in STYLECOLOR of the system
// database under "020-" + the form name. Documented routines: FukugenValue, HozonValue, GetValue.
// Nothing is read or written before an operator has signed on or for an empty form name.

#include <QString>

class TGamenKeyValue
{
public:
    TGamenKeyValue(); // OpCode := the signed-on operator's number

    int OpCode = 0;
    QString Prefix = QStringLiteral("020-");
    QString StyleName; // key of the last call
    QString Value;     // text of the last save

    // Reads the saved text into text; without a saved row text stays as it was.
    void FukugenValue(const QString& formName, QString& text);
    // The saved text, empty when there is none.
    QString GetValue(const QString& formName);
    void HozonValue(const QString& formName, const QString& text);

private:
    void buildStyleName(const QString& formName);
};
