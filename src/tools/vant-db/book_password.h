#pragma once

#include <QString>

namespace vant {

struct ToolContext;

// The password of the book at path as the tool finds it: from the sources, otherwise asked on a
// terminal. Throws Error when none opens the book. A book still to be made gets VANT_DB_PASSWORD
// or the default password.
QString toolBookPassword(const ToolContext& context, const QString& path);

// Whether password opens the book at path; other failures are thrown.
bool opensBook(const QString& path, const QString& password);

} // namespace vant
