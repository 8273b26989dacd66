// Any body a calendar server may send: reading it never fails but by SyncFailure, an event it
// reads has a UID and a due date and an interval only for a rule in days, and the edit the sync
// writes into it reads back as written. A calendar file of the same bytes reads too, or fails by
// CalendarFileError.
#include "core/error.h"
#include "sync/calendar_file.h"
#include "sync/calendar_mapping.h"
#include "sync/sync_failure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QDate onOrAfter(2026, 6, 1);

void checkEvent(const vant::CalendarEvent& event) {
    using Rule = vant::CalendarEvent::Rule;
    if (event.uid.isEmpty() || !event.due.isValid())
        std::abort();
    if ((event.rule == Rule::InDays) != (event.repeatDays > 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const std::optional<vant::CalendarEvent> event = vant::readCalendarResource(body, onOrAfter);
        if (event) {
            checkEvent(*event);
            const bool inDays = event->rule != vant::CalendarEvent::Rule::Other;
            const QString text = QStringLiteral("prova, è\nfatto; \\ ok");
            vant::EventEdit edit{text, event->due.addDays(1), std::nullopt, QDateTime::fromSecsSinceEpoch(0)};
            if (inDays)
                edit.repeatDays = 3;
            try {
                const std::optional<vant::CalendarEvent> edited =
                    vant::readCalendarResource(vant::editCalendarResource(body, edit), onOrAfter);
                if (!edited || edited->uid != event->uid || edited->text != text)
                    std::abort();
                if (inDays && (edited->rule != vant::CalendarEvent::Rule::InDays || edited->repeatDays != 3))
                    std::abort();
            } catch (const vant::SyncFailure&) {
                // What was read must be editable and read back.
                std::abort();
            } catch (const vant::Error&) {
                // A shift beyond the years a date can be written in.
            }
        }
    } catch (const vant::SyncFailure&) {
    }
    try {
        const vant::CalendarFileEvents file = vant::readCalendarFile(body, onOrAfter);
        for (const auto& [event, component] : file.events) {
            checkEvent(event);
            const std::optional<vant::CalendarEvent> again = vant::readCalendarResource(component, onOrAfter);
            if (!again || again->uid != event.uid || again->due != event.due || again->text != event.text)
                std::abort();
        }
    } catch (const vant::CalendarFileError&) {
    }
    return 0;
}
