#pragma once
// Code schemes of the system database (USERCODE): loads a comma-separated definition
// file into a scheme's row after the product-kind check, and repairs rows whose type
// columns disagree with their own definition header.
// Carries: TCodeTaikeiRec2, TCodeTaikeiIO (UpdateCodeTaikei, UpDateRecored,
// KubunSyufuku, CheckSeihinKbn).

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

struct TCodeTaikeiRec2
{
    int32_t RECNO = 0;
    QString NAME;
    int32_t DATATYPE = 0;
    int32_t CODETYPE = 0;
    QString SEIHINKBN = QStringLiteral("-"); // the product kind the header names; "-" without a header
    std::array<QStringList, 8> INIDAT;       // INIDAT1 .. INIDAT8
};

class TCodeTaikeiIO
{
public:
    TCodeTaikeiIO(); // repairs the type columns (KubunSyufuku)

    const int32_t VerMajor = 1;
    const int32_t VerMinor = 0;
    const QString VerText = QStringLiteral("1.0");

    // Loads the Shift_JIS definition file into the USERCODE row of the scheme number.
    // False when the product-kind check refuses (with an information box) or the row
    // cannot be written.
    bool UpdateCodeTaikei(const QString& fileName, int schemeNo);
    // False at once for an empty name or a data or code type of 0; a number without a
    // row changes nothing and answers true.
    bool UpDateRecored(const TCodeTaikeiRec2& rec);
    void KubunSyufuku();
    // Standard edition: an empty kind or the expected one (OEM + VerTest of the
    // application information); federation edition: only the expected one.
    bool CheckSeihinKbn(const QString& seihinKbn, QString& message) const;

    // The definition lines filed by record kind (the first field); kind 1 also fills the
    // header fields. Lines of other kinds are dropped.
    static TCodeTaikeiRec2 ParseDefinition(const QStringList& lines, int schemeNo);
};
