#pragma once

#include "core/event.h"
#include "store/database.h"

namespace vant {

// Every statement that reads whole events selects these columns, in this order.
#define VANT_EVENT_COLUMNS "ID, scadenza, rip, info, davi"

// The event on the current row of a statement that selects VANT_EVENT_COLUMNS.
Event readEvent(const Statement& row);

} // namespace vant
