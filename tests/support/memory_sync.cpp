#include "support/memory_sync.h"

#include "store/book_file.h"
#include "support/files.h"
#include "sync/calendar_mapping.h"

#include <QDir>
#include <QSet>
#include <stdexcept>

namespace vant::test {

namespace {

QString memoryFolder() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vant-sync-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/vant-sync-XXXXXX");
}

// Computed apart from the code under test.
QDate fromToday(QDate due, qint64 repeatDays, QDate today) {
    if (repeatDays <= 0 || due >= today)
        return due;
    return due.addDays((due.daysTo(today) + repeatDays - 1) / repeatDays * repeatDays);
}

} // namespace

MemorySync::MemorySync(QDate day, MemoryCalendar::Options options)
    : today(day)
    , calendar(options)
    , dir_(memoryFolder())
    , path_(bookPathIn(dir_.path())) {
    EventStore::create(path_, rawKey);
    reopen();
    const QString url = QStringLiteral("http://127.0.0.1:1") + calendar.path();
    ledger_->setAccount({url, url, QStringLiteral("anna"), QStringLiteral("Vant"), {}, false});
}

MemorySync::~MemorySync() = default;

void MemorySync::reopen() {
    store.close();
    ledger_.reset();
    store.open(path_, rawKey);
    ledger_ = std::make_unique<SyncLedger>();
    ledger_->open(path_, rawKey);
}

SyncReport MemorySync::sync(bool allowMassDelete) {
    return syncCalendar(*ledger_, calendar, {.today = today, .now = now(), .allowMassDelete = allowMassDelete});
}

bool MemorySync::settle() {
    for (int i = 0; i < 4; ++i) {
        const int writes = calendar.writesAsked();
        const SyncReport report = sync(true);
        if (calendar.writesAsked() == writes && report.received == 0 && report.deleted == 0 &&
            report.conflicts.isEmpty())
            return true;
    }
    return false;
}

qint64 MemorySync::add(QDate due, qint64 repeatDays, const QString& text) {
    return store.add({0, due, repeatDays, text, {}});
}

Event MemorySync::event(qint64 id) const {
    for (const Event& e : events())
        if (e.id == id)
            return e;
    throw std::runtime_error("no such event");
}

void MemorySync::edit(qint64 id, QDate due, qint64 repeatDays, const QString& text) {
    const Event loaded = event(id);
    Event changed = loaded;
    changed.due = due;
    changed.repeatDays = repeatDays;
    changed.text = text;
    if (!store.updateIfUnchanged(loaded, changed))
        throw std::runtime_error("edit refused");
}

void MemorySync::remove(qint64 id) {
    if (!store.removeIfUnchanged(event(id)))
        throw std::runtime_error("delete refused");
}

std::vector<Event> MemorySync::events() const {
    std::vector<Event> all;
    ledger_->forEachEvent([&](const Event& e) { all.push_back(e); });
    return all;
}

QByteArray MemorySync::phoneEvent(const QString& uid, QDate start, qint64 repeatDays, const QByteArray& summary,
                                  const QByteArray& more) {
    QByteArray rule;
    if (repeatDays > 0)
        rule = "RRULE:FREQ=DAILY;INTERVAL=" + QByteArray::number(repeatDays) + "\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid.toUtf8() +
           "\r\nDTSTAMP:20260101T120000Z\r\nDTSTART;VALUE=DATE:" + start.toString(u"yyyyMMdd").toUtf8() + "\r\n" +
           rule + "SUMMARY:" + summary + "\r\n" + more + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

QString MemorySync::hrefOf(const QString& text) const {
    for (const auto& [href, resource] : calendar.resources())
        if (const std::optional<CalendarEvent> e = readCalendarResource(resource.body, today); e && e->text == text)
            return href;
    throw std::runtime_error("no resource with that text");
}

QString MemorySync::line(QDate due, qint64 repeatDays, const QString& text) {
    return QStringLiteral("%1 %2 %3").arg(due.toString(Qt::ISODate)).arg(repeatDays).arg(text);
}

QStringList MemorySync::bookLines() const {
    QStringList lines;
    for (const Event& e : events())
        lines << line(fromToday(e.due, e.repeatDays, today), e.repeatDays, e.text);
    lines.sort();
    return lines;
}

QStringList MemorySync::serverLines() const {
    QSet<QString> aside;
    for (const AsideResource& resource : ledger_->asideResources())
        aside.insert(resource.href);
    QStringList lines;
    for (const auto& [href, resource] : calendar.resources())
        if (aside.contains(href))
            continue;
        else if (const std::optional<CalendarEvent> e = readCalendarResource(resource.body, today))
            lines << line(e->due, e->repeatDays, e->text);
    lines.sort();
    return lines;
}

MemorySync::Snapshot MemorySync::snapshot() {
    store.close();
    ledger_.reset();
    Snapshot snapshot{fileBytes(path_), std::make_shared<MemoryCalendar>(calendar)};
    reopen();
    return snapshot;
}

void MemorySync::restore(const Snapshot& snapshot) {
    store.close();
    ledger_.reset();
    if (!writeFile(path_, snapshot.book))
        throw std::runtime_error("book not written back");
    calendar = *snapshot.calendar;
    reopen();
}

} // namespace vant::test
