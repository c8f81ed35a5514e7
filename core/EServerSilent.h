#pragma once
// A run broken off because its database server gave no answer within the answer watch's
// bound: the operator is told that reason, not only that the run stopped.
// Carries: EServerSilent.

#include <QString>

#include <stdexcept>

class EServerSilent : public std::runtime_error
{
public:
    // step: the failed step's text, which the error log gets before the reason.
    EServerSilent(const QString& step, const QString& server)
        : std::runtime_error((step + reasonFor(server)).toStdString()), m_reason(reasonFor(server))
    {
    }
    // What the operator is told: the server that did not answer.
    const QString& Reason() const { return m_reason; }

private:
    static QString reasonFor(const QString& server)
    {
        return QStringLiteral("データベースサーバー(%1)が応答しないため、処理を中断しました。").arg(server);
    }
    QString m_reason;
};
