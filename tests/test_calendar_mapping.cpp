#include "core/event.h"
#include "sync/calendar_file.h"
#include "sync/calendar_mapping.h"
#include "sync/sync_failure.h"
#include "tools/vant-db/calendar_writer.h"

#include <QTest>
#include <QTimeZone>

using namespace vant;

Q_DECLARE_METATYPE(vant::CalendarEvent::Rule)

namespace {

// A calendar object around the lines given, with LF made CRLF.
QByteArray calendar(const QByteArray& inside) {
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Prova//IT\n" + inside + "END:VCALENDAR\n";
    return text.replace("\n", "\r\n");
}

QByteArray vevent(const QByteArray& lines, const QByteArray& uid = "prova-1@example.invalid") {
    return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20260101T120000Z\n" + lines + "END:VEVENT\n";
}

CalendarEvent readOne(const QByteArray& body, QDate onOrAfter = QDate(2026, 6, 1)) {
    const std::optional<CalendarEvent> read = readCalendarResource(body, onOrAfter);
    if (!read)
        throw std::runtime_error("no event");
    return *read;
}

// The lines of a serialised calendar with their folds undone.
QList<QByteArray> unfoldedLines(QByteArray text) {
    text.replace("\r\n ", "");
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        line = line.trimmed();
    return lines;
}

const QByteArray alarmAndMore = "DESCRIPTION:Portare i documenti\\, tutti\n"
                                "LOCATION:Ufficio postale\n"
                                "CATEGORIES:Casa,Tasse\n"
                                "X-VANT-PROVA;X-PARAM=1:resta com'è\n"
                                "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Promemoria\nTRIGGER:-PT15M\nEND:VALARM\n";

} // namespace

class TestCalendarMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsRules_data();
    void readsRules();
    void readsTimesAsLocalDates_data();
    void readsTimesAsLocalDates();
    void readsSummary_data();
    void readsSummary();
    void readsTextWithByteOrderMark();
    void leavesResourcesWithoutEvents_data();
    void leavesResourcesWithoutEvents();
    void refusesBodiesThatAreNotWhole_data();
    void refusesBodiesThatAreNotWhole();
    void editsInPlace();
    void shiftsDates_data();
    void shiftsDates();
    void editsInterval_data();
    void editsInterval();
    void editsTextOfMonthlyEvent();
    void editedTextRoundTrips_data();
    void editedTextRoundTrips();
    void newResourceReadsBack_data();
    void newResourceReadsBack();
    void newResourceIsTheExportsEvent_data();
    void newResourceIsTheExportsEvent();
    void readsCalendarFile();
    void readsCalendarFileWithPartsFarApart();
    void madeUidsFollowTheContent_data();
    void madeUidsFollowTheContent();
    void refusesCutCalendarFile();
};

void TestCalendarMapping::initTestCase() {
    qputenv("TZ", "Europe/Rome");
    // The zone is in force: midnight UTC of a summer day is two in the morning here.
    QCOMPARE(QDateTime(QDate(2026, 7, 1), QTime(23, 0), QTimeZone::utc()).toLocalTime().date(), QDate(2026, 7, 2));
}

void TestCalendarMapping::readsRules_data() {
    using Rule = CalendarEvent::Rule;
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QDate>("onOrAfter");
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<qint64>("repeatDays");
    QTest::addColumn<QDate>("due");

    const QByteArray start = "DTSTART;VALUE=DATE:20260105\n"; // a Monday
    QTest::newRow("no rule, in the past") << start << QDate(2026, 6, 1) << Rule::None << qint64(0) << QDate(2026, 1, 5);
    QTest::newRow("daily, on an occurrence") << start + "RRULE:FREQ=DAILY;INTERVAL=3\n"
                                             << QDate(2026, 1, 11) << Rule::InDays << qint64(3) << QDate(2026, 1, 11);
    QTest::newRow("daily, between occurrences")
        << start + "RRULE:FREQ=DAILY;INTERVAL=3\n"
        << QDate(2026, 1, 12) << Rule::InDays << qint64(3) << QDate(2026, 1, 14);
    QTest::newRow("daily, before the start") << start + "RRULE:FREQ=DAILY\n"
                                             << QDate(2025, 1, 1) << Rule::InDays << qint64(1) << QDate(2026, 1, 5);
    QTest::newRow("weekly every two weeks") << start + "RRULE:FREQ=WEEKLY;INTERVAL=2\n"
                                            << QDate(2026, 1, 20) << Rule::InDays << qint64(14) << QDate(2026, 2, 2);
    QTest::newRow("weekly on the start's weekday")
        << start + "RRULE:FREQ=WEEKLY;BYDAY=MO\n"
        << QDate(2026, 1, 6) << Rule::InDays << qint64(7) << QDate(2026, 1, 12);
    QTest::newRow("weekly begun years ago") << QByteArray("DTSTART;VALUE=DATE:20010101\nRRULE:FREQ=WEEKLY\n")
                                            << QDate(2026, 6, 10) << Rule::InDays << qint64(7) << QDate(2026, 6, 15);
    QTest::newRow("daily begun centuries ago")
        << QByteArray("DTSTART;VALUE=DATE:17000101\nRRULE:FREQ=DAILY;INTERVAL=5\n") << QDate(2026, 6, 10)
        << Rule::InDays << qint64(5)
        << QDate(1700, 1, 1).addDays((QDate(1700, 1, 1).daysTo(QDate(2026, 6, 10)) + 4) / 5 * 5);
    QTest::newRow("weekly on another weekday") << start + "RRULE:FREQ=WEEKLY;BYDAY=TU\n"
                                               << QDate(2026, 1, 7) << Rule::Other << qint64(0) << QDate(2026, 1, 13);
    QTest::newRow("weekly on two weekdays") << start + "RRULE:FREQ=WEEKLY;BYDAY=MO,TH\n"
                                            << QDate(2026, 1, 6) << Rule::Other << qint64(0) << QDate(2026, 1, 8);
    QTest::newRow("weekly on two weekdays, years ago")
        << QByteArray("DTSTART;VALUE=DATE:20010101\nRRULE:FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,FR\n") << QDate(2026, 6, 10)
        << Rule::Other << qint64(0) << QDate(2026, 6, 22);
    QTest::newRow("monthly") << QByteArray("DTSTART;VALUE=DATE:20260315\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15\n")
                             << QDate(2026, 6, 16) << Rule::Other << qint64(0) << QDate(2026, 7, 15);
    QTest::newRow("yearly begun long ago") << QByteArray("DTSTART;VALUE=DATE:19900704\nRRULE:FREQ=YEARLY\n")
                                           << QDate(2026, 7, 5) << Rule::Other << qint64(0) << QDate(2027, 7, 4);
    QTest::newRow("daily with a count, one left") << start + "RRULE:FREQ=DAILY;COUNT=5\n"
                                                  << QDate(2026, 1, 9) << Rule::Other << qint64(0) << QDate(2026, 1, 9);
    QTest::newRow("yearly with a count, none left")
        << QByteArray("DTSTART;VALUE=DATE:20200401\nRRULE:FREQ=YEARLY;COUNT=3\n") << QDate(2026, 1, 1) << Rule::Other
        << qint64(0) << QDate(2022, 4, 1);
    QTest::newRow("daily until, none left") << start + "RRULE:FREQ=DAILY;UNTIL=20260110\n"
                                            << QDate(2026, 2, 1) << Rule::Other << qint64(0) << QDate(2026, 1, 10);
    QTest::newRow("daily until, decades after a long run")
        << QByteArray("DTSTART;VALUE=DATE:19900101\nRRULE:FREQ=DAILY;INTERVAL=2;UNTIL=20300101\n") << QDate(2035, 1, 1)
        << Rule::Other << qint64(0) << QDate(2030, 1, 1);
    QTest::newRow("EXDATE on the next occurrence")
        << QByteArray("DTSTART;VALUE=DATE:20260101\nRRULE:FREQ=DAILY;INTERVAL=7\nEXDATE;VALUE=DATE:20260115\n")
        << QDate(2026, 1, 10) << Rule::Other << qint64(0) << QDate(2026, 1, 22);
    QTest::newRow("EXDATE on the start, no rule")
        << QByteArray("DTSTART;VALUE=DATE:20260101\nEXDATE;VALUE=DATE:20260101\nRDATE;VALUE=DATE:20260110\n")
        << QDate(2025, 1, 1) << Rule::Other << qint64(0) << QDate(2026, 1, 10);
    QTest::newRow("RDATE alone") << QByteArray("DTSTART;VALUE=DATE:20260101\nRDATE;VALUE=DATE:20260301\n")
                                 << QDate(2026, 2, 1) << Rule::Other << qint64(0) << QDate(2026, 3, 1);
    QTest::newRow("daily, longer than libical holds")
        << start + "RRULE:FREQ=DAILY;INTERVAL=40000\n"
        << QDate(2026, 6, 1) << Rule::InDays << qint64(40000) << QDate(2026, 1, 5).addDays(40000);
    QTest::newRow("yearly, longer than libical holds")
        << start + "RRULE:FREQ=YEARLY;INTERVAL=70000\n"
        << QDate(2026, 6, 1) << Rule::Other << qint64(0) << QDate(2026, 1, 5);
    QTest::newRow("weekly EXDATE at a time of day")
        << QByteArray("DTSTART;TZID=Europe/Rome:20260105T090000\nRRULE:FREQ=WEEKLY\n"
                      "EXDATE;TZID=Europe/Rome:20260112T090000\n")
        << QDate(2026, 1, 6) << Rule::Other << qint64(0) << QDate(2026, 1, 19);
}

void TestCalendarMapping::readsRules() {
    QFETCH(QByteArray, lines);
    QFETCH(QDate, onOrAfter);
    QFETCH(CalendarEvent::Rule, rule);
    QFETCH(qint64, repeatDays);
    QFETCH(QDate, due);
    const CalendarEvent read = readOne(calendar(vevent(lines + "SUMMARY:Prova\n")), onOrAfter);
    QCOMPARE(read.rule, rule);
    QCOMPARE(read.repeatDays, repeatDays);
    QCOMPARE(read.due, due);
    QCOMPARE(read.uid, QStringLiteral("prova-1@example.invalid"));
}

void TestCalendarMapping::readsTimesAsLocalDates_data() {
    QTest::addColumn<QByteArray>("inside");
    QTest::addColumn<QDate>("onOrAfter");
    QTest::addColumn<QDate>("due");

    QTest::newRow("UTC, after midnight here")
        << vevent("DTSTART:20260331T223000Z\n") << QDate(2026, 1, 1) << QDate(2026, 4, 1);
    QTest::newRow("UTC, before midnight here")
        << vevent("DTSTART:20260331T213000Z\n") << QDate(2026, 1, 1) << QDate(2026, 3, 31);
    QTest::newRow("IANA TZID without VTIMEZONE")
        << vevent("DTSTART;TZID=America/New_York:20260331T200000\n") << QDate(2026, 1, 1) << QDate(2026, 4, 1);
    QTest::newRow("Windows TZID") << vevent("DTSTART;TZID=Tokyo Standard Time:20260401T050000\n") << QDate(2026, 1, 1)
                                  << QDate(2026, 3, 31);
    QTest::newRow("TZID known only by its VTIMEZONE")
        << QByteArray("BEGIN:VTIMEZONE\nTZID:Fuso dell'ufficio\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                      "TZOFFSETFROM:-1000\nTZOFFSETTO:-1000\nEND:STANDARD\nEND:VTIMEZONE\n") +
               vevent("DTSTART;TZID=Fuso dell'ufficio:20260331T200000\n")
        << QDate(2026, 1, 1) << QDate(2026, 4, 1);
    QTest::newRow("floating, taken as it is")
        << vevent("DTSTART:20260331T233000\n") << QDate(2026, 1, 1) << QDate(2026, 3, 31);
    // Monday 08:00 in Auckland is Sunday evening here, each week.
    QTest::newRow("weekly across the date line")
        << vevent("DTSTART;TZID=Pacific/Auckland:20260105T080000\nRRULE:FREQ=WEEKLY\n") << QDate(2026, 1, 12)
        << QDate(2026, 1, 18);
}

void TestCalendarMapping::readsTimesAsLocalDates() {
    QFETCH(QByteArray, inside);
    QFETCH(QDate, onOrAfter);
    QFETCH(QDate, due);
    QCOMPARE(readOne(calendar(inside), onOrAfter).due, due);
}

void TestCalendarMapping::readsSummary_data() {
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("SUMMARY:Pagare l'affitto\n") << QStringLiteral("Pagare l'affitto");
    QTest::newRow("escapes") << QByteArray("SUMMARY:Tasse\\, bollo\\; e \\\\ altro\n")
                             << QStringLiteral("Tasse, bollo; e \\ altro");
    QTest::newRow("line breaks") << QByteArray("SUMMARY:prima\\nseconda\\Nterza\n")
                                 << QStringLiteral("prima\nseconda\nterza");
    QTest::newRow("folded non-ASCII") << QByteArray("SUMMARY:Scadenza bollo auto: è già \n  l'ultimo giorno\n")
                                      << QStringLiteral("Scadenza bollo auto: è già  l'ultimo giorno");
    // As the server wrote it: a backslash that escapes nothing stays, a control character is a space
    // (as any text is sent), bare commas and semicolons and the spaces at both ends belong to it.
    QTest::newRow("control characters") << QByteArray("SUMMARY:a\\bb\x01"
                                                      "c\tdopo un tab\n")
                                        << QStringLiteral("a\\bb c\tdopo un tab");
    QTest::newRow("unknown escape") << QByteArray("SUMMARY:\\/  spazi\n") << QStringLiteral("\\/  spazi");
    // Some programs escape a colon too.
    QTest::newRow("escaped colon") << QByteArray("SUMMARY:ore 10\\:30\n") << QStringLiteral("ore 10:30");
    QTest::newRow("bare comma and semicolon")
        << QByteArray("SUMMARY:Dentista, ore 11; sala 2\n") << QStringLiteral("Dentista, ore 11; sala 2");
    QTest::newRow("spaces at both ends") << QByteArray("SUMMARY:   tre spazi davanti, due dietro  \n")
                                         << QStringLiteral("   tre spazi davanti, due dietro  ");
    QTest::newRow("parameter with a colon")
        << QByteArray("SUMMARY;ALTREP=\"http://x/y\":Visita, controllo\n") << QStringLiteral("Visita, controllo");
    // A line ends at a line feed: a carriage return alone is part of the text, a line break as sent.
    QTest::newRow("carriage return alone")
        << QByteArray("SUMMARY:prima\rseconda\nDESCRIPTION:x\rRRULE:y\n") << QStringLiteral("prima\nseconda");
    QTest::newRow("none") << QByteArray() << QString();
}

void TestCalendarMapping::readsSummary() {
    QFETCH(QByteArray, summary);
    QFETCH(QString, text);
    QCOMPARE(readOne(calendar(vevent("DTSTART;VALUE=DATE:20260105\n" + summary))).text, text);
}

void TestCalendarMapping::readsTextWithByteOrderMark() {
    const QByteArray body = "\xEF\xBB\xBF" + calendar(vevent("DTSTART;VALUE=DATE:20260105\nSUMMARY:Con BOM\n"));
    QCOMPARE(readOne(body).text, QStringLiteral("Con BOM"));
    const CalendarFileEvents file = readCalendarFile(body, QDate(2026, 1, 1));
    QCOMPARE(file.events.size(), std::size_t(1));
    QCOMPARE(file.events.front().first.due, QDate(2026, 1, 5));
}

void TestCalendarMapping::leavesResourcesWithoutEvents_data() {
    QTest::addColumn<QByteArray>("inside");
    QTest::newRow("to-do") << QByteArray(
        "BEGIN:VTODO\nUID:t@x\nDTSTAMP:20260101T120000Z\nSUMMARY:Compiti\nEND:VTODO\n");
    QTest::newRow("journal") << QByteArray(
        "BEGIN:VJOURNAL\nUID:j@x\nDTSTAMP:20260101T120000Z\nSUMMARY:Diario\nEND:VJOURNAL\n");
}

void TestCalendarMapping::leavesResourcesWithoutEvents() {
    QFETCH(QByteArray, inside);
    QVERIFY(!readCalendarResource(calendar(inside), QDate(2026, 6, 1)));
}

void TestCalendarMapping::refusesBodiesThatAreNotWhole_data() {
    QTest::addColumn<QByteArray>("body");
    const QByteArray whole = calendar(vevent("DTSTART;VALUE=DATE:20260105\nSUMMARY:Prova\n"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a calendar") << QByteArray("hello\r\n");
    QTest::newRow("cut inside the event") << whole.left(whole.indexOf("SUMMARY") + 4);
    QTest::newRow("no END:VCALENDAR") << whole.left(whole.indexOf("END:VCALENDAR"));
    QTest::newRow("cut inside END:VCALENDAR") << whole.left(whole.size() - 5);
    QTest::newRow("a second calendar cut short") << whole + "BEGIN:VCALENDAR\r\nBEGIN:VEV";
    QTest::newRow("two calendars") << whole + whole;
    QTest::newRow("an event without a calendar")
        << QByteArray("BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20260105\r\nEND:VEVENT\r\n");
    QTest::newRow("a root that libical cannot write")
        << QByteArray("BEGIN:V/X/CALENDAR\r\nBEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20260105\r\nEND:VEVENT\r\n"
                      "END:V/X/CALENDAR\r\n");
    QTest::newRow("END with a parameter") << QByteArray(whole).replace("END:VEVENT", "END;VEVENT\r\nEND:VEVENT");
    QTest::newRow("a NUL inside") << QByteArray(whole).insert(whole.indexOf("SUMMARY"), '\0');
    QTest::newRow("no UID") << calendar(
        "BEGIN:VEVENT\nDTSTAMP:20260101T120000Z\nDTSTART;VALUE=DATE:20260105\nEND:VEVENT\n");
    QTest::newRow("no DTSTART") << calendar(vevent("SUMMARY:Prova\n"));
    QTest::newRow("DTSTART that does not read") << calendar(vevent("DTSTART:2026x\nSUMMARY:Prova\n"));
    QTest::newRow("a date that does not exist") << calendar(vevent("DTSTART;VALUE=DATE:20260231\n"));
    QTest::newRow("RRULE that does not read")
        << calendar(vevent("DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=SOMETIMES\n"));
    QTest::newRow("RRULE with no interval")
        << calendar(vevent("DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=DAILY;INTERVAL=0\n"));
    QTest::newRow("EXDATE that does not read")
        << calendar(vevent("DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=DAILY\nEXDATE:ieri\n"));
}

void TestCalendarMapping::refusesBodiesThatAreNotWhole() {
    QFETCH(QByteArray, body);
    try {
        readCalendarResource(body, QDate(2026, 6, 1));
        QFAIL("an unreadable body was read");
    } catch (const SyncFailure& failure) {
        QCOMPARE(failure.reason(), SyncFailure::Reason::UnreadableAnswer);
        QVERIFY2(failure.description().startsWith(QStringLiteral("risposta del server illeggibile (")),
                 qPrintable(failure.description()));
    }
    QVERIFY_THROWS_EXCEPTION(SyncFailure, editCalendarResource(body, EventEdit{QStringLiteral("nuovo"), {}, {}, {}}));
}

void TestCalendarMapping::editsInPlace() {
    const QByteArray body =
        calendar("BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19701025T030000\nTZOFFSETFROM:+0200\n"
                 "TZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n" +
                 vevent("DTSTART;TZID=Europe/Berlin:20260316T090000\nDTEND;TZID=Europe/Berlin:20260316T093000\n"
                        "SUMMARY:Riunione\n" +
                        alarmAndMore) +
                 "BEGIN:VTODO\nUID:t@x\nDTSTAMP:20260101T120000Z\nSUMMARY:Altro\nEND:VTODO\n");
    const QByteArray edited =
        editCalendarResource(body, EventEdit{QStringLiteral("Riunione spostata"), QDate(2026, 3, 19), 2, {}});
    const QList<QByteArray> lines = unfoldedLines(edited);
    for (const QByteArray& kept :
         {QByteArray("DESCRIPTION:Portare i documenti\\, tutti"), QByteArray("LOCATION:Ufficio postale"),
          // libical writes each category on a line of its own, which means the same.
          QByteArray("CATEGORIES:Casa"), QByteArray("CATEGORIES:Tasse"),
          QByteArray("X-VANT-PROVA;X-PARAM=1:resta com'è"), QByteArray("BEGIN:VALARM"), QByteArray("TRIGGER:-PT15M"),
          QByteArray("DESCRIPTION:Promemoria"), QByteArray("BEGIN:VTIMEZONE"), QByteArray("TZID:Europe/Berlin"),
          QByteArray("BEGIN:VTODO"), QByteArray("SUMMARY:Altro"), QByteArray("SUMMARY:Riunione spostata"),
          QByteArray("DTSTART;TZID=Europe/Berlin:20260319T090000"),
          QByteArray("DTEND;TZID=Europe/Berlin:20260319T093000"), QByteArray("RRULE:FREQ=DAILY;INTERVAL=2")})
        QVERIFY2(lines.contains(kept), kept.constData());
    QVERIFY(!edited.contains("X-LIC"));
    QVERIFY(!edited.contains("X-VANT-NEW-RRULE"));
    QVERIFY(edited.endsWith("END:VCALENDAR\r\n"));
    QCOMPARE(edited.count("\r\n"), edited.count('\n'));

    const CalendarEvent read = readOne(edited, QDate(2026, 3, 20));
    QCOMPARE(read.text, QStringLiteral("Riunione spostata"));
    QCOMPARE(read.rule, CalendarEvent::Rule::InDays);
    QCOMPARE(read.repeatDays, qint64(2));
    QCOMPARE(read.due, QDate(2026, 3, 21));
}

void TestCalendarMapping::shiftsDates_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<qint64>("shiftDays");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("all-day, over the year's end")
        << QByteArray("DTSTART;VALUE=DATE:20261230\nDTEND;VALUE=DATE:20261231\n") << qint64(3)
        << QList<QByteArray>{"DTSTART;VALUE=DATE:20270102", "DTEND;VALUE=DATE:20270103"};
    QTest::newRow("all-day, back") << QByteArray("DTSTART;VALUE=DATE:20260301\nDTEND;VALUE=DATE:20260302\n")
                                   << qint64(-1)
                                   << QList<QByteArray>{"DTSTART;VALUE=DATE:20260228", "DTEND;VALUE=DATE:20260301"};
    QTest::newRow("TZID date-time, DURATION untouched")
        << QByteArray("DTSTART;TZID=America/New_York:20260308T013000\nDURATION:PT2H\n") << qint64(1)
        << QList<QByteArray>{"DTSTART;TZID=America/New_York:20260309T013000", "DURATION:PT2H"};
    QTest::newRow("after the year 3000")
        << QByteArray("DTSTART;VALUE=DATE:70260105\nDTEND;TZID=Europe/Rome:70260105T093000\n") << qint64(1)
        << QList<QByteArray>{"DTSTART;VALUE=DATE:70260106", "DTEND;TZID=Europe/Rome:70260106T093000"};
    QTest::newRow("UTC date-time") << QByteArray("DTSTART:20260331T223000Z\nDTEND:20260331T233000Z\n") << qint64(10)
                                   << QList<QByteArray>{"DTSTART:20260410T223000Z", "DTEND:20260410T233000Z"};
}

void TestCalendarMapping::shiftsDates() {
    QFETCH(QByteArray, lines);
    QFETCH(qint64, shiftDays);
    QFETCH(QList<QByteArray>, expected);
    const QByteArray body = calendar(vevent(lines + "SUMMARY:Prova\n"));
    const QDate start = readOne(body).due;
    const QList<QByteArray> edited =
        unfoldedLines(editCalendarResource(body, EventEdit{{}, start.addDays(shiftDays), {}, {}}));
    for (const QByteArray& line : expected)
        QVERIFY2(edited.contains(line), line.constData());
    QVERIFY(edited.contains("SUMMARY:Prova"));
}

void TestCalendarMapping::editsInterval_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<qint64>("repeatDays");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("a rule where there was none")
        << QByteArray() << qint64(10) << QByteArray("RRULE:FREQ=DAILY;INTERVAL=10");
    QTest::newRow("weekly made daily") << QByteArray("RRULE:FREQ=WEEKLY\n") << qint64(3)
                                       << QByteArray("RRULE:FREQ=DAILY;INTERVAL=3");
    QTest::newRow("removed") << QByteArray("RRULE:FREQ=DAILY;INTERVAL=4\n") << qint64(0) << QByteArray();
    QTest::newRow("longer than libical holds")
        << QByteArray() << qint64(40000) << QByteArray("RRULE:FREQ=DAILY;INTERVAL=40000");
}

void TestCalendarMapping::editsInterval() {
    QFETCH(QByteArray, rule);
    QFETCH(qint64, repeatDays);
    QFETCH(QByteArray, written);
    const QByteArray edited = editCalendarResource(
        calendar(vevent("DTSTART;VALUE=DATE:20260105\n" + rule + "SUMMARY:Prova\n" + alarmAndMore)),
        EventEdit{{}, {}, repeatDays, {}});
    const QList<QByteArray> lines = unfoldedLines(edited);
    QCOMPARE(edited.count("RRULE"), written.isEmpty() ? 0 : 1);
    if (!written.isEmpty())
        QVERIFY2(lines.contains(written), edited.constData());
    QVERIFY(lines.contains("TRIGGER:-PT15M"));
    QVERIFY(lines.contains("X-VANT-PROVA;X-PARAM=1:resta com'è"));
    QVERIFY(lines.contains("DTSTART;VALUE=DATE:20260105"));
    const CalendarEvent read = readOne(edited, QDate(2026, 1, 1));
    QCOMPARE(read.rule, repeatDays > 0 ? CalendarEvent::Rule::InDays : CalendarEvent::Rule::None);
    QCOMPARE(read.repeatDays, repeatDays);
}

void TestCalendarMapping::editsTextOfMonthlyEvent() {
    const QByteArray body = calendar(vevent("DTSTART;VALUE=DATE:20260315\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15\n"
                                            "SUMMARY:Affitto\n" +
                                            alarmAndMore));
    const QByteArray edited = editCalendarResource(body, EventEdit{QStringLiteral("Affitto di casa"), {}, {}, {}});
    const QList<QByteArray> lines = unfoldedLines(edited);
    QVERIFY(lines.contains("RRULE:FREQ=MONTHLY;BYMONTHDAY=15"));
    QVERIFY(lines.contains("DTSTART;VALUE=DATE:20260315"));
    QVERIFY(lines.contains("BEGIN:VALARM"));
    const CalendarEvent read = readOne(edited, QDate(2026, 6, 16));
    QCOMPARE(read.text, QStringLiteral("Affitto di casa"));
    QCOMPARE(read.rule, CalendarEvent::Rule::Other);
    QCOMPARE(read.due, QDate(2026, 7, 15));
}

void TestCalendarMapping::editedTextRoundTrips_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("line break") << QStringLiteral("prima riga\nseconda riga");
    QTest::newRow("non-ASCII, folded") << QString(QStringLiteral("Überprüfe è già così; ") + QString(40, QChar(u'ü')));
    QTest::newRow("escapes") << QStringLiteral("a, b; c \\ d");
}

void TestCalendarMapping::editedTextRoundTrips() {
    QFETCH(QString, text);
    const QByteArray edited = editCalendarResource(
        calendar(vevent("DTSTART;VALUE=DATE:20260105\nSUMMARY:Prova\n" + alarmAndMore)), EventEdit{text, {}, {}, {}});
    for (const QByteArray& line : edited.split('\n'))
        QVERIFY2(line.size() <= 76, line.constData());
    QCOMPARE(readOne(edited).text, text);
}

void TestCalendarMapping::newResourceReadsBack_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<qint64>("repeatDays");
    QTest::addColumn<QString>("text");
    QTest::newRow("once") << QDate(2026, 8, 1) << qint64(0) << QStringLiteral("Revisione, auto; e moto");
    QTest::newRow("every 30 days") << QDate(2026, 8, 1) << qint64(30) << QStringLiteral("riga 1\nriga 2 è così");
    QTest::newRow("last day") << QDate(9999, 12, 31) << qint64(0) << QStringLiteral("fine");
    QTest::newRow("longer than libical holds") << QDate(2026, 8, 1) << qint64(40000) << QStringLiteral("secolo");
}

void TestCalendarMapping::newResourceReadsBack() {
    QFETCH(QDate, due);
    QFETCH(qint64, repeatDays);
    QFETCH(QString, text);
    const QString uid = QStringLiteral("7-abcd@vant");
    const QByteArray resource =
        newCalendarResource(uid, due, repeatDays, text, QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc()));
    const CalendarEvent read = readOne(resource, due);
    QCOMPARE(read.uid, uid);
    QCOMPARE(read.due, due);
    QCOMPARE(read.repeatDays, repeatDays);
    QCOMPARE(read.text, text);
    QCOMPARE(read.rule, repeatDays > 0 ? CalendarEvent::Rule::InDays : CalendarEvent::Rule::None);
    if (repeatDays > 0)
        QCOMPARE(readOne(resource, due.addDays(1)).due, due.addDays(repeatDays));
}

void TestCalendarMapping::newResourceIsTheExportsEvent_data() {
    QTest::addColumn<Event>("event");
    QTest::newRow("plain") << Event{12, QDate(2026, 3, 1), 0, QStringLiteral("Bollo"), std::nullopt};
    QTest::newRow("repeating, long text") << Event{
        345, QDate(2026, 3, 1), 365, QStringLiteral("Assicurazione: ") + QString(80, QChar(u'è')), std::nullopt};
    QTest::newRow("last day") << Event{1, QDate(9999, 12, 31), 0, QStringLiteral("a,b;c\nd"), std::nullopt};
}

void TestCalendarMapping::newResourceIsTheExportsEvent() {
    QFETCH(Event, event);
    const QDateTime stamp(QDate(2026, 5, 1), QTime(10, 30), QTimeZone::utc());
    const CalendarWriter writer(QStringLiteral("f00d-libro"), stamp);
    const QByteArray resource =
        newCalendarResource(writer.uid(event.id), event.due, event.repeatDays, event.text, stamp);
    QCOMPARE(QString::fromUtf8(resource), writer.begin() + writer.event(event) + writer.end());
}

void TestCalendarMapping::readsCalendarFile() {
    const QByteArray zone = "BEGIN:VTIMEZONE\nTZID:Fuso dell'ufficio\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                            "TZOFFSETFROM:-1000\nTZOFFSETTO:-1000\nEND:STANDARD\nEND:VTIMEZONE\n";
    const QByteArray file = calendar(
        "METHOD:PUBLISH\n" + zone + vevent("DTSTART;VALUE=DATE:20260105\nSUMMARY:Semplice\n", "a@x") +
        vevent("DTSTART;TZID=Fuso dell'ufficio:20260331T200000\nSUMMARY:Nel fuso\n", "b@x") +
        vevent("DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=WEEKLY\nSUMMARY:Settimanale\n", "c@x") +
        vevent("RECURRENCE-ID;VALUE=DATE:20260112\nDTSTART;VALUE=DATE:20260113\nSUMMARY:Spostato\n", "c@x") +
        "BEGIN:VEVENT\nDTSTAMP:20260101T120000Z\nDTSTART;VALUE=DATE:20260105\nSUMMARY:Senza nome\nEND:VEVENT\n" +
        vevent("DTSTART:domani\nSUMMARY:Rotto\n", "d@x") +
        "BEGIN:VTODO\nUID:t@x\nDTSTAMP:20260101T120000Z\nEND:VTODO\n");
    const CalendarFileEvents read = readCalendarFile(file, QDate(2026, 1, 10));

    QCOMPARE(read.events.size(), std::size_t(4));
    QCOMPARE(read.events[0].first.uid, QStringLiteral("a@x"));
    QCOMPARE(read.events[0].first.due, QDate(2026, 1, 5));
    QCOMPARE(read.events[1].first.uid, QStringLiteral("b@x"));
    QCOMPARE(read.events[1].first.due, QDate(2026, 4, 1));
    QCOMPARE(read.events[2].first.uid, QStringLiteral("c@x"));
    QCOMPARE(read.events[2].first.rule, CalendarEvent::Rule::Other);
    QCOMPARE(read.events[2].first.due, QDate(2026, 1, 13));
    // An event without a UID gets one made from what it says.
    QVERIFY2(read.events[3].first.uid.startsWith(QStringLiteral("vant-import-")), qPrintable(read.events[3].first.uid));
    QCOMPARE(read.events[3].first.text, QStringLiteral("Senza nome"));
    // Each component stands alone as a server would hold it: the zone goes with the event using it.
    for (const auto& [readEvent, component] : read.events) {
        QCOMPARE(component.count("BEGIN:VCALENDAR"), 1);
        QVERIFY(!component.contains("METHOD"));
        QCOMPARE(component.contains("BEGIN:VTIMEZONE"), readEvent.uid == QStringLiteral("b@x"));
        QCOMPARE(component.count("BEGIN:VEVENT"), readEvent.uid == QStringLiteral("c@x") ? 2 : 1);
        const CalendarEvent again = readOne(component, QDate(2026, 1, 10));
        QCOMPARE(again.uid, readEvent.uid);
        QCOMPARE(again.due, readEvent.due);
        QCOMPARE(again.text, readEvent.text);
    }
    QCOMPARE(read.skipped.size(), std::size_t(1));
    QCOMPARE(read.skipped[0].uid, QStringLiteral("d@x"));
    QCOMPARE(read.skipped[0].reason, QStringLiteral("DTSTART illeggibile"));
    QCOMPARE(read.otherComponents.size(), std::size_t(1));
    QCOMPARE(read.otherComponents[0].first, QStringLiteral("attività (VTODO)"));
    QCOMPARE(read.otherComponents[0].second, qint64(1));
}

void TestCalendarMapping::readsCalendarFileWithPartsFarApart() {
    // The override at the end of the file, the zone after the event that uses it, in another
    // calendar of the same file.
    const QByteArray zone = "BEGIN:VTIMEZONE\nTZID:Fuso dell'ufficio\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                            "TZOFFSETFROM:-1000\nTZOFFSETTO:-1000\nEND:STANDARD\nEND:VTIMEZONE\n";
    QByteArray file =
        calendar(
            vevent("DTSTART;TZID=Fuso dell'ufficio:20260105T200000\nRRULE:FREQ=WEEKLY\nSUMMARY:Settimanale\n", "c@x") +
            vevent("DTSTART;VALUE=DATE:20260301\nSUMMARY:In mezzo\n", "m@x") + zone) +
        calendar(vevent("RECURRENCE-ID;TZID=Fuso dell'ufficio:20260112T200000\n"
                        "DTSTART;TZID=Fuso dell'ufficio:20260113T200000\nSUMMARY:Spostato\n",
                        "c@x"));
    const CalendarFileEvents read = readCalendarFile(file, QDate(2026, 1, 10));
    QCOMPARE(read.skipped.size(), std::size_t(0));
    QCOMPARE(read.events.size(), std::size_t(2));
    const auto& [weekly, component] = read.events[0];
    QCOMPARE(weekly.uid, QStringLiteral("c@x"));
    QCOMPARE(weekly.text, QStringLiteral("Settimanale"));
    QCOMPARE(weekly.rule, CalendarEvent::Rule::Other);
    // 20:00 at -10:00 is the next morning here; the occurrence of the 12th moved to the 13th.
    QCOMPARE(weekly.due, QDate(2026, 1, 14));
    QCOMPARE(component.count("BEGIN:VEVENT"), 2);
    QCOMPARE(component.count("BEGIN:VTIMEZONE"), 1);
    QCOMPARE(readOne(component, QDate(2026, 1, 10)).due, weekly.due);
    QCOMPARE(read.events[1].first.uid, QStringLiteral("m@x"));
}

void TestCalendarMapping::madeUidsFollowTheContent_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("same");
    const QByteArray event = "DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=DAILY;INTERVAL=3\nSUMMARY:Annaffiare\n";
    QTest::newRow("the same event") << event << event << true;
    QTest::newRow("another stamp and description") << event << event + "DTSTAMP:20270101T000000Z\nDESCRIPTION:altro\n"
                                                   << true;
    QTest::newRow("another start") << event << QByteArray(event).replace("20260105", "20260106") << false;
    QTest::newRow("another text") << event << QByteArray(event).replace("Annaffiare", "Innaffiare") << false;
    QTest::newRow("another rule") << event << QByteArray(event).replace("INTERVAL=3", "INTERVAL=4") << false;
}

void TestCalendarMapping::madeUidsFollowTheContent() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, same);
    const auto uidOf = [](const QByteArray& lines, const QByteArray& before) {
        const CalendarFileEvents read =
            readCalendarFile(calendar(before + "BEGIN:VEVENT\n" + lines + "END:VEVENT\n"), QDate(2026, 1, 1));
        return read.events.empty() ? QString() : read.events.back().first.uid;
    };
    const QString one = uidOf(first, QByteArray());
    // Wherever the event stands in its file.
    const QString other = uidOf(second, vevent("DTSTART;VALUE=DATE:20260101\n", "prima@x"));
    QVERIFY(one.startsWith(QStringLiteral("vant-import-")));
    QVERIFY(other.startsWith(QStringLiteral("vant-import-")));
    QCOMPARE(one == other, same);
}

void TestCalendarMapping::refusesCutCalendarFile() {
    const QByteArray file = calendar(vevent("DTSTART;VALUE=DATE:20260105\nSUMMARY:Semplice\n", "a@x") +
                                     vevent("DTSTART;VALUE=DATE:20260106\nSUMMARY:Altro\n", "b@x"));
    try {
        readCalendarFile(file.left(file.indexOf("SUMMARY:Altro")), QDate(2026, 1, 1));
        QFAIL("a cut file was read");
    } catch (const CalendarFileError& failure) {
        QCOMPARE(failure.reason(), CalendarFileError::Reason::Unreadable);
        QCOMPARE(failure.description(), QStringLiteral("calendario illeggibile (testo incompleto)"));
    }
}

QTEST_GUILESS_MAIN(TestCalendarMapping)
#include "test_calendar_mapping.moc"
