// Today's list and the roll-forward of repeating events, checked in the file afterwards.
#include "support/window_fixture.h"
#include "ui/startup.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace vant;
using namespace vant::test;

namespace {

const QDate june10(2003, 6, 10);

// Gives one day at the first question and the next day afterwards, as a run across midnight would.
class MidnightClock final : public Clock {
public:
    QDate today() const override { return asked_++ == 0 ? june10 : june10.addDays(1); }

private:
    mutable int asked_ = 0;
};

} // namespace

class TestToday : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void event_listedAndMovedAsItsDatesSay_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("rip");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QDate>("dueAfter");
        QTest::addColumn<bool>("moved");
        QTest::newRow("due today, no repeat") << june10 << june10 << 0 << true << june10 << false;
        QTest::newRow("due today, weekly") << june10 << june10 << 7 << true << june10 << false;
        QTest::newRow("repeats today") << june10 << QDate(2003, 6, 3) << 7 << true << june10 << true;
        QTest::newRow("repeated yesterday") << june10 << QDate(2003, 6, 2) << 7 << false << QDate(2003, 6, 2) << false;
        QTest::newRow("repeats tomorrow") << june10 << QDate(2003, 6, 4) << 7 << false << QDate(2003, 6, 4) << false;
        QTest::newRow("due tomorrow") << june10 << QDate(2003, 6, 11) << 0 << false << QDate(2003, 6, 11) << false;
        QTest::newRow("past, no repeat") << june10 << QDate(2003, 6, 3) << 0 << false << QDate(2003, 6, 3) << false;
        QTest::newRow("repeats today across a year") << june10 << QDate(2002, 6, 10) << 365 << true << june10 << true;
        QTest::newRow("repeats today across 29 February")
            << QDate(2004, 3, 1) << QDate(2004, 2, 23) << 7 << true << QDate(2004, 3, 1) << true;
        QTest::newRow("first storable day, due")
            << QDate(100, 1, 1) << QDate(100, 1, 1) << 30 << true << QDate(100, 1, 1) << false;
        QTest::newRow("last storable day, due")
            << QDate(9999, 12, 31) << QDate(9999, 12, 31) << 0 << true << QDate(9999, 12, 31) << false;
        QTest::newRow("first storable day, repeats on the last")
            << QDate(9999, 12, 31) << QDate(100, 1, 1) << 3615899 << true << QDate(9999, 12, 31) << true;
        QTest::newRow("next repetition past the last storable day")
            << QDate(9999, 12, 31) << QDate(9999, 12, 30) << 2 << false << QDate(9999, 12, 30) << false;
    }

    void event_listedAndMovedAsItsDatesSay() {
        QFETCH(QDate, today);
        QFETCH(QDate, due);
        QFETCH(int, rip);
        QFETCH(bool, listed);
        QFETCH(QDate, dueAfter);
        QFETCH(bool, moved);

        WindowFixture f(today);
        const qint64 id = f.db.add(due, rip, QStringLiteral("L'evento"));
        f.start();

        QCOMPARE(f.headerTexts(), QStringList{QStringLiteral("Evento")});
        QCOMPARE(f.rowTexts(0), listed ? QStringList{QStringLiteral("L'evento")} : QStringList{});
        StoredEvent expected{id, dueAfter, rip, QStringLiteral("L'evento"), std::nullopt};
        if (moved)
            expected.davi = today;
        QCOMPARE(f.db.event(id), std::optional<StoredEvent>(expected));
    }

    void startUp_listsEventsThenTheStoredListShowsThemMoved() {
        WindowFixture f(june10);
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.db.add(june10, 30, QStringLiteral("Mensile"));
        f.db.add(QDate(2003, 5, 11), 30, QStringLiteral("Trenta giorni"));
        f.db.add(QDate(2003, 6, 20), 0, QStringLiteral("Più avanti"));
        f.start();

        QStringList listed = f.rowTexts(0);
        listed.sort();
        QCOMPARE(listed, (QStringList{"Mensile", "Settimanale", "Trenta giorni"}));
        const std::vector<StoredEvent> expected{
            {1, june10, 7, QStringLiteral("Settimanale"), june10},
            {2, june10, 30, QStringLiteral("Mensile"), std::nullopt},
            {3, june10, 30, QStringLiteral("Trenta giorni"), june10},
            {4, QDate(2003, 6, 20), 0, QStringLiteral("Più avanti"), std::nullopt},
        };
        QCOMPARE(f.db.events(), expected);

        // The full list reads the book as the move left it.
        f.clickNode(storedNode);
        QCOMPARE(f.rowTexts(1), (QStringList{"10/06/2003", "10/06/2003", "10/06/2003", "20/06/2003"}));
        QCOMPARE(f.rowTexts(0), (QStringList{"1", "2", "3", "4"}));
    }

    void secondRunSameDay_listsMovedEventAgainAndWritesNothing() {
        WindowFixture f(june10);
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.db.add(QDate(2003, 5, 27), 7, QStringLiteral("Due settimane fa"));
        f.start();
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Settimanale")});
        const std::vector<StoredEvent> afterFirstRun = f.db.events();
        const QByteArray fileAfterFirstRun = f.db.bytes();

        f.clickNode(todayNode);
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Settimanale")});
        QCOMPARE(f.db.events(), afterFirstRun);
        QCOMPARE(f.db.bytes(), fileAfterFirstRun);
    }

    void nextDay_movesAgainOnlyWhatRepeatsThatDay() {
        WindowFixture f(june10);
        f.db.add(QDate(2003, 6, 9), 1, QStringLiteral("Ogni giorno"));
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.start();
        QStringList listed = f.rowTexts(0);
        listed.sort();
        QCOMPARE(listed, (QStringList{"Ogni giorno", "Settimanale"}));

        f.clock.set(june10.addDays(1));
        f.clickNode(todayNode);
        QCOMPARE(f.rowTexts(0), QStringList{"Ogni giorno"});
        QCOMPARE(f.title()->text(), QStringLiteral("Lista Eventi Odierni - 11 giugno 2003"));
        QCOMPARE(f.db.event(1)->scadenza, june10.addDays(1));
        QCOMPARE(f.db.event(1)->davi, std::optional<QDate>(june10.addDays(1)));
        QCOMPARE(f.db.event(2)->scadenza, june10);
        QCOMPARE(f.db.event(2)->davi, std::optional<QDate>(june10));
    }

    void manyMovedEvents_eachListedOnceAndMovedOnce() {
        // The moves land on the index the query may walk; none may come back into the list.
        WindowFixture f(june10);
        QStringList expected;
        for (int i = 0; i < 300; ++i) {
            const QString text = QStringLiteral("evento %1").arg(i, 3, 10, QLatin1Char('0'));
            f.db.add(june10.addDays(-(i % 5 + 1)), i % 5 + 1, text);
            expected << text;
        }
        f.start();
        QStringList listed = f.rowTexts(0);
        listed.sort();
        QCOMPARE(listed, expected);
        for (const StoredEvent& e : f.db.events()) {
            QCOMPARE(e.scadenza, june10);
            QCOMPARE(e.davi, std::optional<QDate>(june10));
        }
    }

    void runAcrossMidnight_usesOneDay() {
        TestBook db;
        db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        EventStore store;
        MidnightClock clock;
        RecordingMessageBoxes messages;
        CapturingPrinter printer;
        const std::unique_ptr<MainWindow> window =
            startProgram(store, {db.path(), TestBook::password}, clock, messages, printer);
        QVERIFY(window);
        const auto* title = window->findChild<QLabel*>(QStringLiteral("lblint"));
        QVERIFY(title);
        QCOMPARE(title->text(), todayTitle);
        QCOMPARE(db.event(1)->scadenza, june10);
        QCOMPARE(db.event(1)->davi, std::optional<QDate>(june10));
        const auto* list = window->findChild<QTableView*>(QStringLiteral("lsteve"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
    }

    void noEventToday_oneHeaderNoRowsPrintDefault() {
        WindowFixture f(june10);
        f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Luglio"));
        f.start();
        QCOMPARE(f.headerTexts(), QStringList{QStringLiteral("Evento")});
        // 8000 twips.
        QCOMPARE(f.listHeader()->sectionSize(0), 533);
        QCOMPARE(f.headerArrow(0), QStringLiteral("none"));
        QCOMPARE(f.list()->model()->rowCount(), 0);
        QVERIFY(f.button(Stampa)->isEnabled());
        QVERIFY(f.button(Stampa)->isDefault());
        QVERIFY(!f.button(Salva)->isEnabled());
        QVERIFY(!f.button(Elimina)->isEnabled());
        QCOMPARE(f.title()->text(), todayTitle);
    }

    void title_monthFromRegionalSettings_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("title");
        QTest::newRow("june") << june10 << "Lista Eventi Odierni - 10 giugno 2003";
        QTest::newRow("single-digit day") << QDate(2027, 3, 5) << "Lista Eventi Odierni - 05 marzo 2027";
        QTest::newRow("december") << QDate(2026, 12, 24) << "Lista Eventi Odierni - 24 dicembre 2026";
        QTest::newRow("first storable day") << QDate(100, 1, 1) << "Lista Eventi Odierni - 01 gennaio 0100";
        QTest::newRow("last storable day") << QDate(9999, 12, 31) << "Lista Eventi Odierni - 31 dicembre 9999";
    }

    void title_monthFromRegionalSettings() {
        QFETCH(QDate, today);
        QFETCH(QString, title);
        WindowFixture f(today);
        f.start();
        QCOMPARE(f.title()->text(), title);
        // Chosen again from the index, the same title.
        f.clickNode(editingNode);
        f.clickNode(todayNode);
        QCOMPARE(f.title()->text(), title);
    }

    void todaysList_rowClickAndHeaderClickChangeNothing() {
        WindowFixture f(june10);
        f.db.add(june10, 0, QStringLiteral("Oggi"));
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.start();
        f.clickNode(editingNode);
        f.clickNode(todayNode);
        const QStringList rows = f.rowTexts(0);
        QCOMPARE(rows.size(), 2);

        f.clickHeader(0);
        f.clickRow(0);
        QCOMPARE(f.headerTexts(), QStringList{QStringLiteral("Evento")});
        QCOMPARE(f.headerArrow(0), QStringLiteral("none"));
        QCOMPARE(f.rowTexts(0), rows);
        QCOMPARE(f.selectedNode(), todayNode);
        QVERIFY(f.dueDateBox()->text().isEmpty());
        QVERIFY(f.repeatBox()->text().isEmpty());
        QVERIFY(f.textBox()->text().isEmpty());
        QVERIFY(!f.button(Salva)->isEnabled());
        QVERIFY(!f.button(Elimina)->isEnabled());
        QVERIFY(f.button(Stampa)->isDefault());
    }
};

QTEST_MAIN(TestToday)
#include "test_today.moc"
