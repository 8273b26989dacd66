#pragma once

#include "print/line_printer.h"

#include <QFont>
#include <QPrinter>

namespace vant {

// Prints on the printer chosen in the system's print dialog, in landscape so that a full line of
// the list fits on the page.
class QtLinePrinter final : public LinePrinter {
public:
    QtLinePrinter();

    bool choosePrinter(QWidget* parent) override;
    bool print(const LineSource& source, const PrintProgress& progress) override;

    // Sends the next job to a PDF file in landscape, without the dialog.
    void printToPdf(const QString& path);
    // The printer with what the user chose; tests set a page range here.
    QPrinter& printer() { return printer_; }

    // The fixed-pitch font of the printed list.
    static QFont listFont();

private:
    QPrinter printer_;
};

} // namespace vant
