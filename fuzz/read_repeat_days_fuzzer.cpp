// Any text typed as an interval, against any due date: readRepeatDays never fails, and an interval
// it accepts is 0 or more, keeps the next due date storable and reads back the same as a number.
#include "core/day_number.h"
#include "core/typed_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first eight bytes are the due date's day number, of any value; the rest is the text.
    qint64 day = 0;
    const std::size_t dayBytes = size < sizeof day ? size : sizeof day;
    std::memcpy(&day, data, dayBytes);
    const QDate due = vant::fromDayNumber(day);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + dayBytes), qsizetype(size - dayBytes));

    const std::optional<qint64> days = vant::readRepeatDays(text, due);
    if (!days)
        return 0;
    if (*days < 0 || !vant::isStorableDay(due.addDays(*days)))
        std::abort();
    if (vant::readRepeatDays(QString::number(*days), due) != days)
        std::abort();
    return 0;
}
