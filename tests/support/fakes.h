#pragma once

#include "core/clock.h"
#include "print/line_printer.h"
#include "tools/vant-db/desktop_notifier.h"
#include "ui/message_boxes.h"
#include "ui/password_prompt.h"

#include <QList>
#include <QString>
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

// Records every message box and answers OK at once, and a question with answer; onShow runs while the
// box would be open.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    void show(const QString& text, const QString& title) override {
        shown.append({text, title});
        if (onShow)
            onShow();
    }
    // Recorded as shown too; answered with answer.
    bool ask(const QString& text, const QString& title) override {
        show(text, title);
        return answer;
    }
    QList<ShownMessage> shown;
    std::function<void()> onShow;
    bool answer = false;
};

// Takes every job's lines, a page of pageLength lines at a time, and tells the progress after
// each page as a printer does; onPage runs after each page is taken, while the job goes on.
class CapturingPrinter final : public LinePrinter {
public:
    bool choosePrinter(QWidget*) override {
        ++dialogs;
        return acceptDialog;
    }
    bool print(const LineSource& source, const PrintProgress& progress) override {
        QStringList lines;
        const qint64 count = source.lineCount();
        const int pages = static_cast<int>((count + pageLength - 1) / pageLength);
        for (int page = 0; page < pages; ++page) {
            lines += source.lines(page * pageLength, pageLength);
            if (onPage)
                onPage(page + 1);
            if (progress && !progress(page + 1, pages)) {
                jobs.append(lines);
                return false;
            }
        }
        jobs.append(lines);
        return true;
    }

    bool acceptDialog = true;
    int dialogs = 0;
    qint64 pageLength = 50;
    QList<QStringList> jobs;
    std::function<void(int pagesDone)> onPage;
};

// One time the user was asked for a book's password, as the prompt was told.
struct PasswordRequest {
    QString bookPath;
    bool offerRemember = false;
    QString problem;
};

// Gives the answers it holds in turn, Annulla when an answer is none or none is left, and records
// each request; onAsk runs while the prompt would be open.
class ScriptedPasswordPrompt final : public PasswordPrompt {
public:
    std::optional<PasswordAnswer> ask(const QString& bookPath, bool offerRemember, const QString& problem) override {
        requests.append({bookPath, offerRemember, problem});
        if (onAsk)
            onAsk();
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    QList<std::optional<PasswordAnswer>> answers;
    QList<PasswordRequest> requests;
    std::function<void()> onAsk;
};

// A notification the tool sent.
struct SentNotification {
    QString appName;
    QString summary;
    QString body;
    // The words for a click on it; empty for a notice that cannot be clicked.
    QString clickLabel{};
};

// Records every notice; one that can be clicked is clicked when click is set, as the service
// would tell.
class RecordingNotifier final : public DesktopNotifier {
public:
    using DesktopNotifier::notify;
    bool notify(const DesktopNotice& notice) override {
        sent.append({notice.appName, notice.summary, notice.body, notice.onClick ? notice.clickLabel : QString()});
        if (!failure.isEmpty())
            return false;
        if (click && notice.onClick)
            notice.onClick();
        return true;
    }
    QString errorString() const override { return failure; }

    QList<SentNotification> sent;
    // When set, every notification fails with it.
    QString failure;
    bool click = false;
};

} // namespace vant::test
