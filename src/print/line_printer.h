#pragma once

#include <QStringList>

class QWidget;

namespace vant {

// Where the printed list goes: the system's print dialog and printer, or a test's capture.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    // Shows the print dialog; false when the user cancelled it.
    virtual bool choosePrinter(QWidget* parent) = 0;
    // Prints the lines one after another in a fixed-pitch font, a new page when one is full.
    // Throws DbError when the printer fails.
    virtual void printLines(const QStringList& lines) = 0;
};

} // namespace vant
