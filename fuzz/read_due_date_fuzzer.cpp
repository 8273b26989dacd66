// Any text typed as a due date: readDueDate never fails, and a date it accepts is storable and
// reads back the same from the form the lists show it in.
#include "core/day_number.h"
#include "core/typed_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Any year does: a date without one falls in it.
constexpr int currentYear = 2027;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QDate> date = vant::readDueDate(text, currentYear);
    if (!date)
        return 0;
    if (!vant::isStorableDay(*date))
        std::abort();
    if (vant::readDueDate(vant::screenDate(*date), currentYear) != date)
        std::abort();
    if (vant::parseScreenDate(vant::screenDate(*date)) != date)
        std::abort();
    return 0;
}
