#include "tools/vant-db/event_line.h"

#include "core/day_number.h"
#include "tools/vant-db/terminal_line.h"

namespace vant {

QString eventLine(const Event& event, bool withId) {
    // One pass of arg(), so that a "%1" in a text stays as it is.
    const QString line = QStringLiteral("%1  %2  %3")
                             .arg(screenDate(event.due), QString::number(event.repeatDays), terminalLine(event.text));
    return withId ? QStringLiteral("%1  %2").arg(QString::number(event.id), line) : line;
}

} // namespace vant
