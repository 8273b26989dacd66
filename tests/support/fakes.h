#pragma once

#include "app/clock.h"
#include "print/line_printer.h"
#include "ui/message_boxes.h"

#include <QList>
#include <functional>

namespace vant::test {

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDate day)
        : day_(day) {}
    QDate today() const override { return day_; }
    void set(QDate day) { day_ = day; }

private:
    QDate day_;
};

struct ShownMessage {
    QString text;
    QString title;
};

// Records every message box and answers OK at once; onShow runs while the box would be open.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    void show(const QString& text, const QString& title) override {
        shown.append({text, title});
        if (onShow)
            onShow();
    }
    QList<ShownMessage> shown;
    std::function<void()> onShow;
};

class CapturingPrinter final : public LinePrinter {
public:
    bool choosePrinter(QWidget*) override {
        ++dialogs;
        return acceptDialog;
    }
    void printLines(const QStringList& lines) override { jobs.append(lines); }

    bool acceptDialog = true;
    int dialogs = 0;
    QList<QStringList> jobs;
};

} // namespace vant::test
