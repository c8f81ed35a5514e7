#pragma once
// For tests that compare lists of Japanese texts written as UTF-8 literals.

#include <QStringList>

#include <initializer_list>

inline QStringList utf8List(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* t : texts)
        list << QString::fromUtf8(t);
    return list;
}
