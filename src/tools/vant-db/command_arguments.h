#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

namespace vant {

// Reads the arguments after a command's name into parser, against the options the command takes.
// Returns why they cannot be read, in Italian (Qt's own texts are English), or nothing: an unknown
// option, an option without its value or with a value it does not take, an option given twice.
std::optional<QString> readArguments(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                                     const QStringList& arguments);

} // namespace vant
