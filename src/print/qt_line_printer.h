#pragma once
#include "print/line_printer.h"
namespace vant {
class QtLinePrinter : public LinePrinter {
public:
    bool choosePrinter(QWidget*) override { return false; }
    void printLines(const QStringList&) override {}
};
}
