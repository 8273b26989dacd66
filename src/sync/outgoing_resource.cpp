#include "sync/outgoing_resource.h"

#include "sync/calendar_mapping.h"
#include "sync/shown_properties.h"
#include "sync/sync_decision.h"

namespace vant {

OutgoingResource outgoingResource(const Event& event, const SyncItem& item, const QByteArray& serverCopy, QDate today,
                                  const QDateTime& now) {
    if (serverCopy.isEmpty() && !item.synced)
        return {newCalendarResource(item.uid, event.due, event.repeatDays, event.text, now), {}};
    const QByteArray base =
        !serverCopy.isEmpty()
            ? serverCopy
            : newCalendarResource(item.uid, item.synced->due, item.synced->repeatDays, item.synced->text, now);
    const std::optional<CalendarEvent> read = readCalendarResource(base, today);
    const SyncedValues before = read ? valuesOf(*read) : *item.synced;
    EventEdit edit;
    edit.stamp = now;
    if (textAsSent(event.text) != before.text)
        edit.text = event.text;
    if (item.ruleInDays) {
        if (event.repeatDays != before.repeatDays) {
            edit.repeatDays = event.repeatDays;
            edit.start = event.due;
        } else if (nextOccurrence({event.due, event.repeatDays, event.text}, today) != before.due) {
            edit.start = event.due;
        }
    }
    OutgoingResource outgoing;
    outgoing.body = editCalendarResource(base, edit);
    if (!serverCopy.isEmpty() || edit.start || edit.repeatDays)
        outgoing.keptCopy = outgoing.body;
    return outgoing;
}

} // namespace vant
