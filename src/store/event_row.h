#pragma once

#include "core/event.h"
#include "store/database.h"
#include "store/held_events.h"

namespace vant {

// Every statement that reads whole events selects these columns, in this order.
#define VANT_EVENT_COLUMNS "ID, scadenza, rip, info, davi"

// The event on the current row of a statement that selects VANT_EVENT_COLUMNS. Another program
// may have stored a value of another type than the schema's, which reads as the engine converts
// it to a whole number: a fraction as its whole part (37782.75 as day 37782), a text as the whole
// number it begins with, 0 when it begins with none (a due date of 30/12/1899); a text that is a
// whole number is stored as one. A day beyond what QDate holds reads as the nearer end of it (see
// fromDayNumber).
Event readEvent(const Statement& row);
// The same with its text as the engine holds it, until the next step.
HeldEvent readHeldEvent(const Statement& row);

// Writes the due date, interval, text and calendar rule of values onto the row with this ID; its
// last move stays.
void writeEventValues(const Database& database, qint64 id, const Event& values);
// Stores a new row with the due date, interval and text of event, and returns its ID.
qint64 insertEvent(const Database& database, const Event& event);
// Whether the row of expected.id reads exactly as expected (ID, due date, interval, text, last move,
// calendar rule).
bool readsAs(const Database& database, const Event& expected);

} // namespace vant
