#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vant {

class EventList;
class EventSequence;
class LinePrinter;

// Copies a list's rows as they stand now, for a job that other connections' writes must not change.
using RowHolder = std::function<std::unique_ptr<EventSequence>(const EventSequence& rows)>;

// Prints the list on the screen under its title, for today, after the print dialog (cancelled,
// nothing). Page by page, with a dialog that can stop the job shown from half a second on, so the
// window keeps painting meanwhile. hold, when set, copies the rows first.
void printShownList(LinePrinter& printer, const EventList& list, const QString& title, QDate today,
                    const RowHolder& hold, QWidget* parent);

} // namespace vant
