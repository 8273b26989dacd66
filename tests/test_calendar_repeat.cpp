// Repetition by months and years: the next occurrence on the due date's day or the month's last,
// the move of a long-missed due date, the days the book stores for it, and its text in the lists.
#include "core/calendar_repeat.h"
#include "core/event.h"

#include <QTest>

using vant::CalendarRepeat;
using vant::RepeatUnit;

Q_DECLARE_METATYPE(vant::RepeatUnit)
Q_DECLARE_METATYPE(vant::Event)

class TestCalendarRepeat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nextOccurrence_data();
    void nextOccurrence();
    void occurrenceOnOrAfter_data();
    void occurrenceOnOrAfter();
    void daysToNextOccurrence_matchesTheNextDate_data();
    void daysToNextOccurrence_matchesTheNextDate();
    void repeatText_data();
    void repeatText();
    void event_rollsByItsRule_data();
    void event_rollsByItsRule();
};

void TestCalendarRepeat::nextOccurrence_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<RepeatUnit>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("dayOfMonth");
    QTest::addColumn<QDate>("expected");

    const RepeatUnit months = RepeatUnit::Months;
    const RepeatUnit years = RepeatUnit::Years;
    QTest::newRow("16th monthly") << QDate(2027, 1, 16) << months << 1 << 16 << QDate(2027, 2, 16);
    QTest::newRow("31 January to 28 February") << QDate(2027, 1, 31) << months << 1 << 31 << QDate(2027, 2, 28);
    QTest::newRow("31 January to 29 February, leap year")
        << QDate(2028, 1, 31) << months << 1 << 31 << QDate(2028, 2, 29);
    QTest::newRow("28 February back to 31 March") << QDate(2027, 2, 28) << months << 1 << 31 << QDate(2027, 3, 31);
    QTest::newRow("31 March to 30 April") << QDate(2027, 3, 31) << months << 1 << 31 << QDate(2027, 4, 30);
    QTest::newRow("30 April back to 31 May") << QDate(2027, 4, 30) << months << 1 << 31 << QDate(2027, 5, 31);
    QTest::newRow("30th keeps 30 after February") << QDate(2027, 2, 28) << months << 1 << 30 << QDate(2027, 3, 30);
    QTest::newRow("last day of December to January") << QDate(2027, 12, 31) << months << 1 << 31 << QDate(2028, 1, 31);
    QTest::newRow("December to February across the year")
        << QDate(2027, 12, 31) << months << 2 << 31 << QDate(2028, 2, 29);
    QTest::newRow("quarterly 16th") << QDate(2027, 11, 16) << months << 3 << 16 << QDate(2028, 2, 16);
    QTest::newRow("12 months is a year") << QDate(2027, 5, 16) << months << 12 << 16 << QDate(2028, 5, 16);
    QTest::newRow("13 months") << QDate(2027, 12, 31) << months << 13 << 31 << QDate(2029, 1, 31);
    QTest::newRow("13 months onto a short month") << QDate(2027, 1, 31) << months << 13 << 31 << QDate(2028, 2, 29);
    QTest::newRow("yearly") << QDate(2027, 7, 1) << years << 1 << 1 << QDate(2028, 7, 1);
    QTest::newRow("29 February yearly to 28 February") << QDate(2028, 2, 29) << years << 1 << 29 << QDate(2029, 2, 28);
    QTest::newRow("28 February back to 29 in a leap year")
        << QDate(2031, 2, 28) << years << 1 << 29 << QDate(2032, 2, 29);
    QTest::newRow("29 February every 4 years") << QDate(2028, 2, 29) << years << 4 << 29 << QDate(2032, 2, 29);
    QTest::newRow("29 February over 2100, no leap year")
        << QDate(2096, 2, 29) << years << 4 << 29 << QDate(2100, 2, 28);
    QTest::newRow("every 2 years, last day of December")
        << QDate(2027, 12, 31) << years << 2 << 31 << QDate(2029, 12, 31);
    QTest::newRow("count 0 never repeats") << QDate(2027, 1, 16) << months << 0 << 16 << QDate();
    QTest::newRow("a rule of days is not this one") << QDate(2027, 1, 16) << RepeatUnit::Days << 7 << 16 << QDate();
}

void TestCalendarRepeat::nextOccurrence() {
    QFETCH(QDate, due);
    QFETCH(RepeatUnit, unit);
    QFETCH(int, count);
    QFETCH(int, dayOfMonth);
    QFETCH(QDate, expected);
    QCOMPARE(vant::nextOccurrence(due, CalendarRepeat{unit, count, dayOfMonth}), expected);
}

void TestCalendarRepeat::occurrenceOnOrAfter_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<RepeatUnit>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("dayOfMonth");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("expected");

    const RepeatUnit months = RepeatUnit::Months;
    const RepeatUnit years = RepeatUnit::Years;
    QTest::newRow("due later stays") << QDate(2027, 3, 16) << months << 1 << 16 << QDate(2027, 3, 1)
                                     << QDate(2027, 3, 16);
    QTest::newRow("due today stays") << QDate(2027, 3, 16) << months << 1 << 16 << QDate(2027, 3, 16)
                                     << QDate(2027, 3, 16);
    QTest::newRow("the occurrence on the day")
        << QDate(2027, 1, 16) << months << 1 << 16 << QDate(2027, 3, 16) << QDate(2027, 3, 16);
    QTest::newRow("later in the day's month")
        << QDate(2027, 1, 16) << months << 1 << 16 << QDate(2027, 3, 10) << QDate(2027, 3, 16);
    QTest::newRow("past in the day's month: the next month")
        << QDate(2027, 1, 16) << months << 1 << 16 << QDate(2027, 3, 20) << QDate(2027, 4, 16);
    QTest::newRow("within the first step")
        << QDate(2027, 1, 16) << months << 3 << 16 << QDate(2027, 2, 1) << QDate(2027, 4, 16);
    QTest::newRow("quarterly, years unopened")
        << QDate(2019, 1, 16) << months << 3 << 16 << QDate(2027, 5, 2) << QDate(2027, 7, 16);
    QTest::newRow("31st monthly, years unopened, onto February")
        << QDate(2010, 1, 31) << months << 1 << 31 << QDate(2027, 2, 3) << QDate(2027, 2, 28);
    QTest::newRow("31st monthly, years unopened, onto April")
        << QDate(2010, 1, 31) << months << 1 << 31 << QDate(2027, 4, 30) << QDate(2027, 4, 30);
    QTest::newRow("13 months, years unopened")
        << QDate(2000, 1, 15) << months << 13 << 15 << QDate(2027, 1, 1) << QDate(2027, 2, 15);
    QTest::newRow("29 February yearly, unopened to a common year")
        << QDate(2000, 2, 29) << years << 1 << 29 << QDate(2027, 1, 10) << QDate(2027, 2, 28);
    QTest::newRow("29 February yearly, unopened to a leap year")
        << QDate(2000, 2, 29) << years << 1 << 29 << QDate(2028, 2, 29) << QDate(2028, 2, 29);
    QTest::newRow("yearly, passed this year: next year")
        << QDate(2020, 12, 31) << years << 1 << 31 << QDate(2027, 12, 31).addDays(1) << QDate(2028, 12, 31);
    QTest::newRow("every 2 years keeps its parity")
        << QDate(2021, 6, 1) << years << 2 << 1 << QDate(2028, 1, 1) << QDate(2029, 6, 1);
    QTest::newRow("count 0 stays") << QDate(2020, 6, 1) << months << 0 << 1 << QDate(2028, 1, 1) << QDate(2020, 6, 1);
}

void TestCalendarRepeat::occurrenceOnOrAfter() {
    QFETCH(QDate, due);
    QFETCH(RepeatUnit, unit);
    QFETCH(int, count);
    QFETCH(int, dayOfMonth);
    QFETCH(QDate, day);
    QFETCH(QDate, expected);
    const CalendarRepeat repeat{unit, count, dayOfMonth};
    const QDate moved = vant::occurrenceOnOrAfter(due, repeat, day);
    QCOMPARE(moved, expected);
    // As the roll-forward run on each day would have moved it: one step at a time.
    QDate stepped = due;
    while (count > 0 && stepped < day)
        stepped = vant::nextOccurrence(stepped, repeat);
    QCOMPARE(moved, stepped);
}

void TestCalendarRepeat::daysToNextOccurrence_matchesTheNextDate_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<RepeatUnit>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("16 January to 16 February") << QDate(2027, 1, 16) << RepeatUnit::Months << 1 << qint64(31);
    QTest::newRow("31 January to 28 February") << QDate(2027, 1, 31) << RepeatUnit::Months << 1 << qint64(28);
    QTest::newRow("a leap year") << QDate(2028, 1, 1) << RepeatUnit::Years << 1 << qint64(366);
    QTest::newRow("29 February to 28 February") << QDate(2028, 2, 29) << RepeatUnit::Years << 1 << qint64(365);
    QTest::newRow("count 0: no repetition") << QDate(2027, 1, 16) << RepeatUnit::Months << 0 << qint64(0);
}

void TestCalendarRepeat::daysToNextOccurrence_matchesTheNextDate() {
    QFETCH(QDate, due);
    QFETCH(RepeatUnit, unit);
    QFETCH(int, count);
    QFETCH(qint64, expected);
    QCOMPARE(vant::daysToNextOccurrence(due, vant::calendarRepeatFrom(due, unit, count)), expected);
}

void TestCalendarRepeat::repeatText_data() {
    QTest::addColumn<qint64>("repeatDays");
    QTest::addColumn<bool>("byCalendar");
    QTest::addColumn<RepeatUnit>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("days") << qint64(7) << false << RepeatUnit::Days << 0 << "7";
    QTest::newRow("no repetition") << qint64(0) << false << RepeatUnit::Days << 0 << "0";
    QTest::newRow("1 month") << qint64(31) << true << RepeatUnit::Months << 1 << "1 mese";
    QTest::newRow("3 months") << qint64(92) << true << RepeatUnit::Months << 3 << "3 mesi";
    QTest::newRow("1 year") << qint64(365) << true << RepeatUnit::Years << 1 << "1 anno";
    QTest::newRow("2 years") << qint64(731) << true << RepeatUnit::Years << 2 << "2 anni";
}

void TestCalendarRepeat::repeatText() {
    QFETCH(qint64, repeatDays);
    QFETCH(bool, byCalendar);
    QFETCH(RepeatUnit, unit);
    QFETCH(int, count);
    QFETCH(QString, expected);
    const std::optional<CalendarRepeat> repeat =
        byCalendar ? std::optional(CalendarRepeat{unit, count, 1}) : std::nullopt;
    QCOMPARE(vant::repeatText(repeatDays, repeat), expected);
}

// An event that repeats by the calendar moves by its rule, and takes the days to its next
// occurrence from where it lands; one of days moves whole intervals and keeps its days.
void TestCalendarRepeat::event_rollsByItsRule_data() {
    QTest::addColumn<vant::Event>("event");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expectedDue");
    QTest::addColumn<qint64>("expectedDays");

    vant::Event monthly{1, QDate(2027, 1, 31), 28, "affitto", std::nullopt, CalendarRepeat{RepeatUnit::Months, 1, 31}};
    QTest::newRow("monthly onto April") << monthly << QDate(2027, 4, 2) << QDate(2027, 4, 30) << qint64(31);
    vant::Event days{2, QDate(2027, 1, 31), 30, "ogni 30 giorni", std::nullopt, std::nullopt};
    QTest::newRow("days drift") << days << QDate(2027, 4, 2) << QDate(2027, 5, 1) << qint64(30);
}

void TestCalendarRepeat::event_rollsByItsRule() {
    QFETCH(vant::Event, event);
    QFETCH(QDate, today);
    QFETCH(QDate, expectedDue);
    QFETCH(qint64, expectedDays);
    const QDate moved = event.repetitionOnOrAfter(today);
    QCOMPARE(moved, expectedDue);
    QCOMPARE(event.repeatDaysFrom(moved), expectedDays);
}

QTEST_APPLESS_MAIN(TestCalendarRepeat)
#include "test_calendar_repeat.moc"
