#pragma once

#include <QString>

namespace vant {

// The book's path in a folder, as the program looks for it beside itself: db_vant.mdb there, with
// exactly one separator between them.
QString bookPathIn(const QString& folder);

} // namespace vant
