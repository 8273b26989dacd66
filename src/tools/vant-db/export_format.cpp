#include "tools/vant-db/export_format.h"

namespace vant {

QString ExportFormat::event(const Event& event) const {
    const QByteArray utf8 = exportUtf8(event.text);
    QByteArray text;
    appendEvent(HeldEvent{event.id, event.due, event.repeatDays, utf8, event.lastMoved}, {}, text);
    return QString::fromUtf8(text);
}

} // namespace vant
