#pragma once
// A conversion by a library written for trusted input, run in a child process under
// bounds of memory, processor time and waiting time: a metafile that makes its
// converter run away costs the print its picture, never the program.

#include <QByteArray>
#include <QString>

#include <functional>

struct ConversionBounds
{
    qint64 Bytes = 256 << 20;        // address space the child may add to the program's
    int CpuSeconds = 10;
    int Milliseconds = 15000;        // waited for in all
    qint64 OutputBytes = 32 << 20;   // the largest result taken
};

enum class ConversionEnd { Done, Failed, OverBounds };

struct ConversionResult
{
    ConversionEnd End = ConversionEnd::Failed;
    QByteArray Output; // Done: the converted bytes
    QString Error;     // Failed: the converter's reason
};

// The converter's result, or its reason for failing: empty output with a reason.
using Conversion = std::function<QByteArray(const QByteArray& input, QString& error)>;

// Runs convert on input in a forked child within the bounds; a child that passes one,
// is ended by a signal or runs out of memory ends OverBounds.
ConversionResult RunBoundedConversion(const Conversion& convert, const QByteArray& input,
                                      const ConversionBounds& bounds);
