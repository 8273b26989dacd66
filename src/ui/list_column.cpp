#include "ui/list_column.h"

#include "core/day_number.h"

namespace vant {

QVector<ListColumn> eventColumns() {
    return {{QString(), 0, ColumnAlignment::Left, 0, EventField::Id},
            {QStringLiteral("Scadenza"), 1050, ColumnAlignment::Centre, 1, EventField::DueDate},
            {QStringLiteral("Rip."), 600, ColumnAlignment::Right, 0, EventField::RepeatDays},
            {QStringLiteral("Evento"), 7000, ColumnAlignment::Left, 0, EventField::Text}};
}

QVector<ListColumn> todayColumns() {
    return {{QStringLiteral("Evento"), 8000, ColumnAlignment::Left, 0, EventField::Text}};
}

QVector<ListColumn> dateColumns() {
    return {{QStringLiteral("Rip."), 600, ColumnAlignment::Left, 0, EventField::RepeatDays},
            {QStringLiteral("Evento"), 7000, ColumnAlignment::Left, 0, EventField::Text}};
}

QString fieldText(const Event& event, EventField field) {
    switch (field) {
    case EventField::Id:
        return QString::number(event.id);
    case EventField::DueDate:
        return screenDate(event.due);
    case EventField::RepeatDays:
        return repeatText(event.repeatDays, event.calendar);
    case EventField::Text:
        break;
    }
    return event.text;
}

} // namespace vant
