#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vant::test {

// Every byte of a file; nothing when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes bytes as the whole of a file; returns whether all were written.
bool writeFile(const QString& path, const QByteArray& bytes);
// The names of everything in a folder, hidden ones too, by name.
QStringList entries(const QString& folder);

} // namespace vant::test
