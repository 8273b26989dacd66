#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace vant::test {

// Every byte of a file; nothing when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes bytes as the whole of a file; returns whether all were written.
bool writeFile(const QString& path, const QByteArray& bytes);
// The names of everything in a folder, hidden ones too, by name.
QStringList entries(const QString& folder);
// A file's permission bits; mode_t(-1) when it cannot be read.
mode_t fileMode(const QString& path);
bool setMode(const QString& path, mode_t mode);

} // namespace vant::test
