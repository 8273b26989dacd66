#pragma once

#include "core/event.h"

#include <QString>
#include <QVector>

namespace vant {

// What a column of the event list shows of each event.
enum class EventField { Id, DueDate, RepeatDays, Text };

enum class ColumnAlignment { Left, Right, Centre };

// A column of the event list: its header text, width in twips, alignment and header image
// number, the field of the event it shows, and the header's tooltip.
struct ListColumn {
    QString title;
    int widthTwips = 0;
    ColumnAlignment alignment = ColumnAlignment::Left;
    int image = 0;
    EventField field = EventField::Text;
    QString toolTip = {};
};

// The column of the full and expired lists that shows the sort direction.
inline constexpr int dueDateColumn = 1;

// Every field of the event: the ID in a hidden, untitled first column, then "Scadenza", "Rip.",
// "Evento". The full and expired lists.
QVector<ListColumn> eventColumns();
// Only the text. Today's list.
QVector<ListColumn> todayColumns();
// The interval and the text. The list of one date.
QVector<ListColumn> dateColumns();

// The text of one field as the list shows it and the printed list prints it.
QString fieldText(const Event& event, EventField field);

} // namespace vant
