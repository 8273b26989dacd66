// The unit beside the interval in the edit panel: what a save of each unit stores, what a loaded
// event shows, how the lists write it, and how such events move on at start-up and from the
// expired list.
#include "core/day_number.h"
#include "core/typed_input.h"
#include "store/calendar_repeats.h"
#include "store/database.h"
#include "store/sync_ledger.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTest>
#include <algorithm>

using namespace vant;
using namespace vant::test;

Q_DECLARE_METATYPE(vant::RepeatUnit)

namespace {

QComboBox* unitBox(WindowFixture& f) {
    auto* box = f.window().findChild<QComboBox*>(QStringLiteral("repeatUnit"));
    if (!box)
        qFatal("no unit box");
    return box;
}

void chooseUnit(WindowFixture& f, RepeatUnit unit) {
    QComboBox* box = unitBox(f);
    box->setCurrentIndex(box->findData(int(unit)));
}

// The one event of a book with one, as the store reads it.
Event onlyEvent(WindowFixture& f) {
    const std::vector<Event> all = f.store.everyEventUnordered();
    if (all.size() != 1)
        qFatal("expected one event, the book has %d", int(all.size()));
    return *f.store.event(all.front().id);
}

Event monthlyOn31(qint64 id, QDate due, const QString& text) {
    const CalendarRepeat repeat{RepeatUnit::Months, 1, 31};
    return Event{id, due, daysToNextOccurrence(due, repeat), text, std::nullopt, repeat};
}

} // namespace

class TestRepeatUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void unitBox_offersDaysMonthsYears_daysFirst_rightAfterTheInterval() {
        WindowFixture f;
        f.startOn(editingNode);
        QComboBox* box = unitBox(f);
        QCOMPARE(box->accessibleName(), QStringLiteral("Unità di ripetizione"));
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, (QStringList{"gg.", "mesi", "anni"}));
        QCOMPARE(box->currentText(), QStringLiteral("gg."));
        QCOMPARE(f.repeatBox()->nextInFocusChain(), box);
        QCOMPARE(box->nextInFocusChain(), f.textBox());
    }

    void save_storesTheUnitAndTheDaysToTheNextOccurrence_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<RepeatUnit>("unit");
        QTest::addColumn<qint64>("expectedRip");
        QTest::addColumn<bool>("expectedRule");
        QTest::addColumn<QString>("expectedText");

        QTest::newRow("days as before") << "31/01/2004"
                                        << "30" << RepeatUnit::Days << qint64(30) << false << "30";
        QTest::newRow("31 January monthly, to 29 February")
            << "31/01/2004"
            << "1" << RepeatUnit::Months << qint64(29) << true << "1 mese";
        QTest::newRow("quarterly") << "16/01/2004"
                                   << "3" << RepeatUnit::Months << qint64(91) << true << "3 mesi";
        QTest::newRow("29 February every 2 years") << "29/02/2004"
                                                   << "2" << RepeatUnit::Years << qint64(730) << true << "2 anni";
        QTest::newRow("0 months: no repetition") << "16/01/2004"
                                                 << "0" << RepeatUnit::Months << qint64(0) << false << "0";
    }

    void save_storesTheUnitAndTheDaysToTheNextOccurrence() {
        QFETCH(QString, due);
        QFETCH(QString, interval);
        QFETCH(RepeatUnit, unit);
        QFETCH(qint64, expectedRip);
        QFETCH(bool, expectedRule);
        QFETCH(QString, expectedText);
        WindowFixture f;
        f.startOn(editingNode);
        f.fill(due, interval, QStringLiteral("Scadenza"));
        chooseUnit(f, unit);
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});

        const Event stored = onlyEvent(f);
        QCOMPARE(stored.repeatDays, expectedRip);
        QCOMPARE(stored.calendar.has_value(), expectedRule);
        if (expectedRule)
            QCOMPARE(*stored.calendar, calendarRepeatFrom(*readDueDate(due, 2004), unit, interval.toInt()));
        QCOMPARE(f.rowTexts(2), QStringList{expectedText});
        // The panel is empty again, its unit back to days.
        QCOMPARE(unitBox(f)->currentText(), QStringLiteral("gg."));
    }

    void save_refusesAnIntervalThatIsNoNumber_whateverTheUnit() {
        WindowFixture f;
        f.startOn(editingNode);
        f.fill(QStringLiteral("16/01/2004"), QStringLiteral("uno"), QStringLiteral("Affitto"));
        chooseUnit(f, RepeatUnit::Months);
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{QStringLiteral(
                                       "DA RIPETERE ... Valore Invalido o Mancante. / Vant - Aggiorna Lista Eventi")});
        QVERIFY(f.store.everyEventUnordered().empty());
    }

    // The sync would send it as repeating every so many days: a book with a server keeps to days.
    void save_byMonths_inABookThatSyncs_isRefused() {
        WindowFixture f;
        {
            SyncLedger ledger;
            ledger.open(f.db.path(), TestBook::password);
            ledger.setAccount({QStringLiteral("http://127.0.0.1:9/"),
                               QStringLiteral("http://127.0.0.1:9/cal/"),
                               QStringLiteral("anna"),
                               QStringLiteral("calendar"),
                               {},
                               false});
        }
        f.startOn(editingNode);
        f.messages.shown.clear();
        f.fill(QStringLiteral("16/01/2004"), QStringLiteral("1"), QStringLiteral("F24"));
        chooseUnit(f, RepeatUnit::Months);
        f.click(Salva);
        QCOMPARE(f.messageTexts(),
                 QStringList{QStringLiteral("La ripetizione in mesi o anni non si sincronizza ancora con il server di "
                                            "calendario: usare i giorni (gg.). / Vant - Aggiorna Lista Eventi")});
        QVERIFY(f.store.everyEventUnordered().empty());
        QCOMPARE(f.window().focusWidget(), f.repeatBox());
        // In days it goes in.
        chooseUnit(f, RepeatUnit::Days);
        f.click(Salva);
        QCOMPARE(f.store.everyEventUnordered().size(), std::size_t(1));
    }

    void load_showsTheCountAndUnit_andASaveKeepsTheDayOfTheMonth() {
        WindowFixture f;
        // An event of the 31st that stands on 30 April.
        f.addBeforeStart({monthlyOn31(0, QDate(2004, 4, 30), QStringLiteral("Affitto"))});
        f.startOn(editingNode);
        QCOMPARE(f.rowTexts(2), QStringList{"1 mese"});
        f.clickRow(0);
        QCOMPARE(f.repeatBox()->text(), QStringLiteral("1"));
        QCOMPARE(unitBox(f)->currentText(), QStringLiteral("mesi"));

        f.textBox()->setText(QStringLiteral("Affitto di maggio"));
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
        const Event stored = onlyEvent(f);
        QCOMPARE(stored.calendar->dayOfMonth, 31);
        // On to 31 May, not 30 May.
        QCOMPARE(stored.nextRepetition(), QDate(2004, 5, 31));
    }

    void load_thenChangeToYears_storesTheNewRule() {
        WindowFixture f;
        f.addBeforeStart({monthlyOn31(0, QDate(2004, 1, 31), QStringLiteral("Bollo"))});
        f.startOn(editingNode);
        f.clickRow(0);
        chooseUnit(f, RepeatUnit::Years);
        f.click(Salva);
        QCOMPARE(f.messageTexts(), QStringList{savedMessage});
        const Event stored = onlyEvent(f);
        QCOMPARE(stored.calendar, std::optional(CalendarRepeat{RepeatUnit::Years, 1, 31}));
        QCOMPARE(stored.nextRepetition(), QDate(2005, 1, 31));
        QCOMPARE(f.rowTexts(2), QStringList{"1 anno"});
    }

    void load_ofADayEvent_showsDays() {
        WindowFixture f;
        f.addBeforeStart({monthlyOn31(0, QDate(2004, 1, 31), QStringLiteral("Affitto")),
                          Event{0, QDate(2004, 2, 1), 7, QStringLiteral("Riunione"), std::nullopt}});
        f.startOn(editingNode);
        f.clickRow(0);
        QCOMPARE(unitBox(f)->currentText(), QStringLiteral("mesi"));
        f.clickRow(1);
        QCOMPARE(unitBox(f)->currentText(), QStringLiteral("gg."));
        QCOMPARE(f.repeatBox()->text(), QStringLiteral("7"));
    }

    void delete_takesTheRuleAway() {
        WindowFixture f;
        f.addBeforeStart({monthlyOn31(0, QDate(2004, 1, 31), QStringLiteral("Affitto"))});
        f.startOn(editingNode);
        f.clickRow(0);
        f.click(Elimina);
        QVERIFY(f.store.everyEventUnordered().empty());
        Database raw;
        raw.open(f.db.path(), TestBook::password);
        Statement rows = raw.prepare("SELECT count(*) FROM vant_calendar_repeat");
        QVERIFY(rows.step());
        QCOMPARE(rows.integer(0), qint64(0));
    }

    // The start on 28 February lists the event of the 31st and moves it there, its next
    // occurrence 31 March.
    void startUp_rollsAMonthlyEventOntoTheMonthsLastDay() {
        WindowFixture f(QDate(2003, 2, 28));
        f.addBeforeStart({monthlyOn31(0, QDate(2003, 1, 31), QStringLiteral("Affitto"))});
        f.start();
        QCOMPARE(f.eventTexts(), QStringList{"Affitto"});
        const Event moved = onlyEvent(f);
        QCOMPARE(moved.due, QDate(2003, 2, 28));
        QCOMPARE(moved.nextRepetition(), QDate(2003, 3, 31));
        QCOMPARE(moved.lastMoved, std::optional(QDate(2003, 2, 28)));
    }

    void print_writesTheUnit() {
        WindowFixture f;
        f.addBeforeStart({monthlyOn31(0, QDate(2004, 1, 31), QStringLiteral("Affitto"))});
        f.startOn(storedNode);
        f.click(Stampa);
        QCOMPARE(f.printer.jobs.size(), 1);
        const QStringList printed = f.printer.jobs.front();
        QVERIFY2(std::any_of(printed.begin(), printed.end(),
                             [](const QString& line) { return line.contains(QStringLiteral("1 mese")); }),
                 qPrintable(printed.join(u'\n')));
    }
};

QTEST_MAIN(TestRepeatUnits)
#include "test_repeat_units.moc"
