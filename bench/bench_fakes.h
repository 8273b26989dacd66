#pragma once

#include "print/line_printer.h"
#include "print/qt_line_printer.h"
#include "ui/message_boxes.h"

#include <QString>
#include <QTemporaryDir>

namespace vant::bench {

// Answers every message box at once, as a user who presses OK without delay, and keeps the
// first failure so that a benchmark that met one reports it instead of a time.
class AnsweringMessageBoxes final : public MessageBoxes {
public:
    void show(const QString& text, const QString& title) override {
        ++shown;
        last = text;
        if (title == QLatin1String(errorTitle) && failure.isEmpty())
            failure = text;
    }
    bool ask(const QString& text, const QString& title) override {
        show(text, title);
        return false;
    }
    int shown = 0;
    QString last;
    QString failure;
};

// A printer behind a dialog that is always accepted: it takes the lines a page at a time, as the
// real printer does, and drops them.
class DiscardingPrinter final : public LinePrinter {
public:
    // About a landscape A4 page of 9-point lines.
    static constexpr qint64 pageLength = 50;

    bool choosePrinter(QWidget*) override { return true; }
    bool print(const LineSource& source, const PrintProgress& progress) override {
        const qint64 count = source.lineCount();
        const int pages = static_cast<int>((count + pageLength - 1) / pageLength);
        lines = 0;
        characters = 0;
        for (int page = 0; page < pages; ++page) {
            const QStringList taken = source.lines(page * pageLength, pageLength);
            lines += taken.size();
            for (const QString& line : taken)
                characters += line.size();
            if (progress && !progress(page + 1, pages))
                return false;
        }
        return true;
    }

    qint64 lines = 0;
    qint64 characters = 0;
};

// The real printer as the print dialog leaves it when the user prints to a PDF file: a file in a
// folder of its own, written anew by every job.
class PdfFilePrinter final : public LinePrinter {
public:
    PdfFilePrinter() { printer_.printToPdf(path()); }

    bool choosePrinter(QWidget*) override { return true; }
    bool print(const LineSource& source, const PrintProgress& progress) override {
        lines = source.lineCount();
        return printer_.print(source, progress);
    }
    QString path() const { return folder_.filePath(QStringLiteral("stampa.pdf")); }

    qint64 lines = 0;

private:
    QTemporaryDir folder_;
    QtLinePrinter printer_;
};

} // namespace vant::bench
