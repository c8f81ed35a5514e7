#pragma once
// A conversion by a library written for trusted input, run by a converter program of its
// own under bounds of memory, processor time and waiting time: a metafile that makes its
// converter run away costs the print its picture, never the program. The converter is
// started with exec (never a bare fork of this threaded program, whose child could wait
// for ever on a lock another thread held), ends with the thread that started it, and
// inherits no descriptor but its input, its output and a null error stream.

#include <QByteArray>
#include <QString>

struct ConversionBounds
{
    qint64 Bytes = 256 << 20;        // address space the converter may add to what it starts with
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

// The program of that name installed beside the running program.
QString ProgramBesideThisOne(const QString& name);

// Runs the converter program (see print/converter/ConverterProcess.h) on input for the
// kind of metafile, within the bounds. A converter that passes one, is ended by a signal
// or runs out of memory ends OverBounds; a program that is not there, or that another
// account could have changed, ends Failed and is not started.
ConversionResult RunBoundedConversion(const QString& program, const QByteArray& kind, const QByteArray& input,
                                      const ConversionBounds& bounds);
