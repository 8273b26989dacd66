#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace vant {

// The lines of one print job, handed out a page at a time so that a long list is never held whole.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual qint64 lineCount() const = 0;
    // Lines first to first + count - 1. Throws Error.
    virtual QStringList lines(qint64 first, qint64 count) const = 0;
};

// Told after each page how many of the job's pages are done; returns false to stop the job.
using PrintProgress = std::function<bool(int pagesDone, int pageCount)>;

// Where the printed list goes: the system's print dialog and printer, or a test's capture.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    // Shows the print dialog; false when the user cancelled it.
    virtual bool choosePrinter(QWidget* parent) = 0;
    // Prints the lines one after another in a fixed-pitch font, a new page when one is full.
    // Returns false when progress stopped the job: nothing more is printed then. Throws Error when
    // the printer fails.
    virtual bool print(const LineSource& source, const PrintProgress& progress) = 0;
};

} // namespace vant
