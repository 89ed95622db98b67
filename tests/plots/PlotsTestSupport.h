#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt strings (found by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace kv::test {

// The stored answers shipped with the installation.
inline QString shippedAnswersDir()
{
    return QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all/Answers");
}

inline QStringList shippedPlots(const QString& pattern)
{
    return QDir(shippedAnswersDir()).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace kv::test
