#pragma once
// The exception of the export: a message for the operator, a detail line and a code.
// Codes: 4 an asset without acquisition date, 7 reading the register failed,
// 16 no asset to export, 256 a business prefix SetBasicNode does not know.

#include <stdexcept>

#include <QString>

class EDataExportError : public std::runtime_error
{
public:
    EDataExportError(const QString& message, int errorCode, const QString& detail)
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail), m_errorCode(errorCode)
    {
    }

    const QString& Message() const { return m_message; }
    const QString& Detail() const { return m_detail; }
    int ErrorCode() const { return m_errorCode; }

private:
    QString m_message;
    QString m_detail;
    int m_errorCode;
};
