#pragma once

#include <QString>
#include <functional>

namespace vant {

struct ToolContext;

// Does what a command does with the book under a password: opens, checks or copies it. Throws the
// store's Error, a refused key among them.
using BookOpening = std::function<void(const QString& password)>;

// Runs open with the book's password as the tool finds it and returns that password: the
// context's sources in turn, each tried by open itself, so that the key is derived once for the
// password that opens the book; when none does, one typed on a terminal. Throws Error when no
// password opens the book. A book that is not there gets the context's password, for create and
// for the command's own message.
QString openWithBookPassword(const ToolContext& context, const QString& path, const BookOpening& open);

// Whether password opens the book at path; other failures are thrown.
bool opensBook(const QString& path, const QString& password);

} // namespace vant
