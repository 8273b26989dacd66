// What the book keeps of an event that repeats by months or years: its rule beside dati through
// every change, the move of a repetition missed for years, and what the tool checks and copies.
#include "core/day_number.h"
#include "store/calendar_repeats.h"
#include "store/database.h"
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "support/test_book.h"
#include "support/tool_run.h"

#include <QDir>
#include <QTest>
#include <algorithm>

using namespace vant;
using namespace vant::test;

Q_DECLARE_METATYPE(vant::RepeatUnit)
Q_DECLARE_METATYPE(vant::CalendarRepeat)

namespace {

Event byCalendar(QDate due, RepeatUnit unit, int count, const QString& text) {
    const CalendarRepeat repeat = calendarRepeatFrom(due, unit, count);
    return Event{0, due, daysToNextOccurrence(due, repeat), text, std::nullopt, repeat};
}

// Runs one statement on the book behind the store's back, as another program would.
void writeRaw(const TestBook& book, const char* sql) {
    Database raw;
    raw.open(book.path(), TestBook::password);
    raw.execute(sql);
}

} // namespace

class TestRepeatUnitsBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void add_keepsTheRule_andEventReadsItBack() {
        TestBook book;
        EventStore store;
        store.open(book.path(), TestBook::password);
        const qint64 id = store.add(byCalendar(QDate(2027, 1, 16), RepeatUnit::Months, 3, QStringLiteral("IVA")));
        const std::optional<Event> read = store.event(id);
        QVERIFY(read);
        QCOMPARE(read->calendar, std::optional(CalendarRepeat{RepeatUnit::Months, 3, 16}));
        // dati alone lists it on its next occurrence.
        QCOMPARE(book.event(id)->rip, qint64(QDate(2027, 1, 16).daysTo(QDate(2027, 4, 16))));
        QCOMPARE(store.listedOn(QDate(2027, 4, 16)).size(), std::size_t(1));
    }

    // Past a hundred events the rules are read in several statements; each event gets its own.
    void attach_givesEveryListedEventItsOwnRule() {
        TestBook book;
        EventStore store;
        store.open(book.path(), TestBook::password);
        std::vector<Event> events;
        for (int i = 0; i < 250; ++i) {
            const QDate due = QDate(2027, 1, 1).addDays(i);
            events.push_back(i % 3 == 0 ? byCalendar(due, RepeatUnit::Months, 1 + i % 5, QString::number(i))
                                        : Event{0, due, i % 2, QString::number(i), std::nullopt});
        }
        store.addAll(events);
        std::vector<Event> listed = store.everyEventUnordered();
        QCOMPARE(listed.size(), events.size());
        store.attachCalendarRepeats(listed);
        for (const Event& event : listed) {
            const int i = event.text.toInt();
            QCOMPARE(event.calendar, events[std::size_t(i)].calendar);
        }
    }

    void update_toDays_dropsTheRule() {
        TestBook book;
        EventStore store;
        store.open(book.path(), TestBook::password);
        const qint64 id = store.add(byCalendar(QDate(2027, 1, 16), RepeatUnit::Years, 1, QStringLiteral("Bollo")));
        const Event loaded = *store.event(id);
        Event changed = loaded;
        changed.calendar.reset();
        changed.repeatDays = 7;
        QVERIFY(store.updateIfUnchanged(loaded, changed));
        QCOMPARE(store.event(id)->calendar, std::nullopt);
        QCOMPARE(store.event(id)->repeatDays, qint64(7));
    }

    void update_ofARuleAnotherProgramChanged_isRefused() {
        TestBook book;
        EventStore store;
        store.open(book.path(), TestBook::password);
        const qint64 id = store.add(byCalendar(QDate(2027, 1, 16), RepeatUnit::Months, 1, QStringLiteral("Affitto")));
        const Event loaded = *store.event(id);
        writeRaw(book, "UPDATE vant_calendar_repeat SET count = 2");
        Event changed = loaded;
        changed.text = QStringLiteral("Affitto nuovo");
        QVERIFY(!store.updateIfUnchanged(loaded, changed));
        QCOMPARE(store.event(id)->text, QStringLiteral("Affitto"));
    }

    void deleteThenRestore_bringsTheRuleBack() {
        TestBook book;
        EventStore store;
        store.open(book.path(), TestBook::password);
        const qint64 id = store.add(byCalendar(QDate(2028, 2, 29), RepeatUnit::Years, 1, QStringLiteral("Compleanno")));
        const Event loaded = *store.event(id);
        QVERIFY(store.removeIfUnchanged(loaded));
        QCOMPARE(store.event(id), std::nullopt);
        QVERIFY(store.restore(loaded, false));
        QCOMPARE(store.event(id), std::optional(loaded));
    }

    void moveToNextRepetition_afterYearsUnopened_landsOnTheRulesDay_data() {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<RepeatUnit>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expectedDue");
        QTest::addColumn<QDate>("expectedNext");

        QTest::newRow("31st monthly onto February") << QDate(2015, 1, 31) << RepeatUnit::Months << 1
                                                    << QDate(2027, 2, 3) << QDate(2027, 2, 28) << QDate(2027, 3, 31);
        QTest::newRow("29 February yearly onto a common year")
            << QDate(2016, 2, 29) << RepeatUnit::Years << 1 << QDate(2027, 1, 5) << QDate(2027, 2, 28)
            << QDate(2028, 2, 29);
        QTest::newRow("quarterly, last day of December")
            << QDate(2019, 12, 31) << RepeatUnit::Months << 3 << QDate(2027, 1, 2) << QDate(2027, 3, 31)
            << QDate(2027, 6, 30);
    }

    void moveToNextRepetition_afterYearsUnopened_landsOnTheRulesDay() {
        QFETCH(QDate, due);
        QFETCH(RepeatUnit, unit);
        QFETCH(int, count);
        QFETCH(QDate, today);
        QFETCH(QDate, expectedDue);
        QFETCH(QDate, expectedNext);
        for (const bool all : {false, true}) {
            TestBook book;
            EventStore store;
            store.open(book.path(), TestBook::password);
            const qint64 id = store.add(byCalendar(due, unit, count, QStringLiteral("Scadenza")));
            if (all)
                QCOMPARE(store.moveAllToNextRepetition(today), qint64(1));
            else
                QVERIFY(store.moveToNextRepetition(*store.event(id), today));
            const Event moved = *store.event(id);
            QCOMPARE(moved.due, expectedDue);
            QCOMPARE(moved.nextRepetition(), expectedNext);
            QCOMPARE(moved.lastMoved, std::optional(today));
        }
    }

    void check_ofASoundBook_findsNothing_andNamesATamperedInterval() {
        TestBook book;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.add(byCalendar(QDate(2027, 1, 31), RepeatUnit::Months, 1, QStringLiteral("Affitto")));
        }
        const ToolRun sound = runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()});
        QCOMPARE(sound.code, 0);

        writeRaw(book, "UPDATE dati SET rip = 30");
        const ToolRun tampered = runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()});
        QCOMPARE(tampered.code, 1);
        QVERIFY2(tampered.out.contains(QStringLiteral("rip 30")) || tampered.err.contains(QStringLiteral("rip 30")),
                 qPrintable(tampered.out + tampered.err));
    }

    void check_namesARuleForNoEvent() {
        TestBook book;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            const qint64 id =
                store.add(byCalendar(QDate(2027, 1, 31), RepeatUnit::Months, 1, QStringLiteral("Affitto")));
            store.add(Event{0, QDate(2027, 2, 1), 0, QStringLiteral("Altro"), std::nullopt});
            Q_UNUSED(id);
        }
        writeRaw(book, "DELETE FROM dati WHERE info = 'Affitto'");
        const ToolRun run = runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()});
        QCOMPARE(run.code, 1);
        QVERIFY2((run.out + run.err).contains(QStringLiteral("che non c'è")), qPrintable(run.out + run.err));
    }

    // As the program opened every day would list them: the 31st, then the months' last days.
    void todayDays_listsEveryOccurrenceOfTheRange() {
        TestBook book;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.add(byCalendar(QDate(2027, 1, 31), RepeatUnit::Months, 1, QStringLiteral("Affitto")));
            store.add(byCalendar(QDate(2027, 2, 28), RepeatUnit::Years, 1, QStringLiteral("Bollo")));
        }
        const QByteArray before = book.bytes();
        const ToolRun run = runInProcess({QStringLiteral("today"), QStringLiteral("--days"), QStringLiteral("91"),
                                          QStringLiteral("--db"), book.path()},
                                         {.today = QDate(2027, 1, 30)});
        QCOMPARE(run.code, 0);
        QStringList printed = run.out.split(u'\n', Qt::SkipEmptyParts);
        // The days come in order, the lines of one day in the book's.
        const auto day = [](const QString& line) {
            return QDate::fromString(line.left(10), QStringLiteral("dd/MM/yyyy"));
        };
        QVERIFY(std::is_sorted(printed.begin(), printed.end(),
                               [&](const QString& a, const QString& b) { return day(a) < day(b); }));
        std::sort(printed.begin(), printed.end(),
                  [&](const QString& a, const QString& b) { return std::pair(day(a), a) < std::pair(day(b), b); });
        QCOMPARE(printed, (QStringList{"31/01/2027 Affitto", "28/02/2027 Affitto", "28/02/2027 Bollo",
                                       "31/03/2027 Affitto", "30/04/2027 Affitto"}));
        QCOMPARE(book.bytes(), before);
    }

    void exportCalendar_writesTheRuleByMonthsAndYears_neverDays_data() {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<RepeatUnit>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("rule");

        QTest::newRow("16th monthly") << QDate(2027, 1, 16) << RepeatUnit::Months << 1
                                      << "RRULE:FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=16";
        QTest::newRow("31st every 3 months") << QDate(2027, 1, 31) << RepeatUnit::Months << 3
                                             << "RRULE:FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=28,29,30,31;BYSETPOS=-1";
        QTest::newRow("30th every 13 months") << QDate(2027, 1, 30) << RepeatUnit::Months << 13
                                              << "RRULE:FREQ=MONTHLY;INTERVAL=13;BYMONTHDAY=28,29,30;BYSETPOS=-1";
        QTest::newRow("every 2 years") << QDate(2027, 12, 31) << RepeatUnit::Years << 2
                                       << "RRULE:FREQ=YEARLY;INTERVAL=2";
        QTest::newRow("29 February yearly") << QDate(2028, 2, 29) << RepeatUnit::Years << 1
                                            << "RRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1";
    }

    void exportCalendar_writesTheRuleByMonthsAndYears_neverDays() {
        QFETCH(QDate, due);
        QFETCH(RepeatUnit, unit);
        QFETCH(int, count);
        QFETCH(QString, rule);
        TestBook book;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.add(byCalendar(due, unit, count, QStringLiteral("Scadenza")));
        }
        const ToolRun run = runInProcess({QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("-"),
                                          QStringLiteral("--db"), book.path()});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.split(QStringLiteral("\r\n"));
        QVERIFY2(lines.contains(rule), qPrintable(run.out));
        QVERIFY(lines.contains(QStringLiteral("DTSTART;VALUE=DATE:") + due.toString(QStringLiteral("yyyyMMdd"))));
        QVERIFY2(!run.out.contains(QStringLiteral("FREQ=DAILY")), qPrintable(run.out));
    }

    void exportCsv_addsTheUnitAndCountAfterTheBooksColumns() {
        TestBook book;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.add(byCalendar(QDate(2027, 1, 31), RepeatUnit::Months, 3, QStringLiteral("IVA")));
            store.add(byCalendar(QDate(2027, 2, 1), RepeatUnit::Years, 2, QStringLiteral("Revisione")));
            store.add(Event{0, QDate(2027, 2, 2), 7, QStringLiteral("Riunione"), std::nullopt});
            store.add(Event{0, QDate(2027, 2, 3), 0, QStringLiteral("Una volta"), std::nullopt});
        }
        const ToolRun run = runInProcess({QStringLiteral("export"), QStringLiteral("--csv"), QStringLiteral("-"),
                                          QStringLiteral("--db"), book.path()});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                 (QStringList{"ID,scadenza,rip,info,davi,unita,ogni", "1,2027-01-31,89,IVA,,mesi,3",
                              "2,2027-02-01,731,Revisione,,anni,2", "3,2027-02-02,7,Riunione,,gg,7",
                              "4,2027-02-03,0,Una volta,,gg,0"}));
    }

    void syncSetup_ofABookWithRulesByMonths_isRefusedAndSetsNothing() {
        TestBook book;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.add(byCalendar(QDate(2027, 1, 16), RepeatUnit::Months, 1, QStringLiteral("F24")));
        }
        const ToolRun run =
            runInProcess({QStringLiteral("sync"), QStringLiteral("setup"), QStringLiteral("http://127.0.0.1:9/"),
                          QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--db"), book.path()});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("si ripetono per mesi o anni")), qPrintable(run.err));
        EventStore store;
        store.open(book.path(), TestBook::password);
        QVERIFY(!store.hasSyncAccount());
    }

    void add_everyMonthsOrYears_storesTheRule_data() {
        QTest::addColumn<QStringList>("every");
        QTest::addColumn<CalendarRepeat>("expected");
        QTest::newRow("months") << QStringList{"--every", "2", "mesi"} << CalendarRepeat{RepeatUnit::Months, 2, 31};
        QTest::newRow("a month, joined") << QStringList{"--every", "1mese"}
                                         << CalendarRepeat{RepeatUnit::Months, 1, 31};
        QTest::newRow("years") << QStringList{"--every", "1", "ANNI"} << CalendarRepeat{RepeatUnit::Years, 1, 31};
    }

    void add_everyMonthsOrYears_storesTheRule() {
        QFETCH(QStringList, every);
        QFETCH(CalendarRepeat, expected);
        TestBook book;
        const ToolRun run = runInProcess(QStringList{QStringLiteral("add"), QStringLiteral("31/3/2027"),
                                                     QStringLiteral("Affitto"), QStringLiteral("--db"), book.path()} +
                                             every,
                                         {.today = QDate(2027, 3, 5)});
        QCOMPARE(run.code, 0);
        EventStore store;
        store.open(book.path(), TestBook::password);
        const std::optional<Event> added = store.event(run.out.trimmed().toLongLong());
        QVERIFY(added);
        QCOMPARE(added->calendar, std::optional(expected));
        QCOMPARE(added->nextRepetition(), nextOccurrence(QDate(2027, 3, 31), expected));
    }

    void add_everyMonths_inABookThatSyncs_isRefused() {
        TestBook book;
        {
            SyncLedger ledger;
            ledger.open(book.path(), TestBook::password);
            ledger.setAccount({QStringLiteral("http://127.0.0.1:9/"),
                               QStringLiteral("http://127.0.0.1:9/cal/"),
                               QStringLiteral("anna"),
                               QStringLiteral("calendar"),
                               {},
                               false});
        }
        const ToolRun run = runInProcess({QStringLiteral("add"), QStringLiteral("31/3/2027"), QStringLiteral("Affitto"),
                                          QStringLiteral("--every"), QStringLiteral("1"), QStringLiteral("mesi"),
                                          QStringLiteral("--db"), book.path()},
                                         {.today = QDate(2027, 3, 5)});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QStringLiteral("non si sincronizza ancora")), qPrintable(run.err));
        QVERIFY(book.events().empty());
    }

    void backup_copiesTheRules() {
        TestBook book;
        qint64 id = 0;
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            id = store.add(byCalendar(QDate(2027, 1, 16), RepeatUnit::Months, 1, QStringLiteral("F24")));
        }
        const QString copy = book.folder() + QStringLiteral("/copia.mdb");
        const ToolRun run = runInProcess({QStringLiteral("backup"), QStringLiteral("--db"), book.path(), copy});
        QCOMPARE(run.code, 0);
        EventStore copied;
        copied.open(copy, TestBook::password);
        QCOMPARE(copied.event(id)->calendar, std::optional(CalendarRepeat{RepeatUnit::Months, 1, 16}));
    }
};

QTEST_GUILESS_MAIN(TestRepeatUnitsBook)
#include "test_repeat_units_book.moc"
