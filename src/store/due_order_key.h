#pragma once

#include "store/database.h"

#include <QByteArray>

namespace vant {

// An event's place in the list of every event (EventStore::all: by the due date as stored, in the
// engine's order of values, ties by ID) written as bytes, for a reader that sorts events itself:
// two keys compared as unsigned bytes, the shorter first where one begins the other, stand as
// their events stand in that list. Numbers go by value (a whole number and a fraction alike), then
// texts by their bytes, then other bytes; the ID breaks ties. Appends the key of the row's value
// in dueColumn to key.
void appendDueOrderKey(QByteArray& key, const Statement& row, int dueColumn, qint64 id);

} // namespace vant
