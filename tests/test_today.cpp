// Today's list and the roll-forward of repeating events, checked in the file afterwards.
#include "app/startup.h"
#include "support/window_fixture.h"
#include "ui/main_window/caption_label.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/index_tree.h"

#include <QLineEdit>
#include <QPushButton>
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
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("rip");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QDate>("dueAfter");
        QTest::addColumn<bool>("moved");
        QTest::newRow("due today, no repeat") << june10 << 0 << true << june10 << false;
        QTest::newRow("due today, weekly") << june10 << 7 << true << june10 << false;
        QTest::newRow("repeats today") << QDate(2003, 6, 3) << 7 << true << june10 << true;
        QTest::newRow("repeated yesterday") << QDate(2003, 6, 2) << 7 << false << QDate(2003, 6, 2) << false;
        QTest::newRow("due tomorrow") << QDate(2003, 6, 11) << 0 << false << QDate(2003, 6, 11) << false;
        QTest::newRow("repeats today across a year") << QDate(2002, 6, 10) << 365 << true << june10 << true;
        QTest::newRow("past, no repeat") << QDate(2003, 6, 3) << 0 << false << QDate(2003, 6, 3) << false;
    }

    void event_listedAndMovedAsItsDatesSay() {
        QFETCH(QDate, due);
        QFETCH(int, rip);
        QFETCH(bool, listed);
        QFETCH(QDate, dueAfter);
        QFETCH(bool, moved);
        WindowFixture f(june10);
        const qint64 id = f.db.add(due, rip, QStringLiteral("L'evento"));
        f.start();

        QCOMPARE(f.rowTexts(0), listed ? QStringList{QStringLiteral("L'evento")} : QStringList{});
        const StoredEvent stored = *f.db.event(id);
        QCOMPARE(stored.scadenza, dueAfter);
        QCOMPARE(stored.rip, qint64(rip));
        QCOMPARE(stored.davi.has_value(), moved);
        if (moved)
            QCOMPARE(*stored.davi, june10);
    }

    void secondRunSameDay_listsMovedEventAgainAndWritesNothing() {
        WindowFixture f(june10);
        f.db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        f.db.add(QDate(2003, 5, 27), 7, QStringLiteral("Due settimane fa"));
        f.start();
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Settimanale")});
        const QByteArray afterFirstRun = f.db.bytes();

        f.clickNode(QStringLiteral("Lista Eventi Odierni"));
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Settimanale")});
        QCOMPARE(f.db.bytes(), afterFirstRun);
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
        SharedVariables module;
        TestDatabase db;
        db.add(QDate(2003, 6, 3), 7, QStringLiteral("Settimanale"));
        MidnightClock clock;
        RecordingMessageBoxes messages;
        CapturingPrinter printer;
        auto window = avvio_programma(module, {db.path(), TestDatabase::password}, clock, messages, printer);
        QVERIFY(window);
        QCOMPARE(window->lblint->caption(), QStringLiteral("Lista Eventi Odierni - 10 giugno 2003"));
        QCOMPARE(db.event(1)->scadenza, june10);
        QCOMPARE(db.event(1)->davi, std::optional<QDate>(june10));
    }

    void noEventToday_oneHeaderNoRowsPrintDefault() {
        WindowFixture f(june10);
        f.db.add(QDate(2003, 7, 1), 0, QStringLiteral("Luglio"));
        Frmsca& w = f.start();
        QCOMPARE(f.headerTexts(), QStringList{QStringLiteral("Evento")});
        QCOMPARE(w.lsteve->columnWidthTwips(0), 8000);
        QCOMPARE(w.lsteve->listModel().headers().first().image, 0);
        QCOMPARE(w.lsteve->listModel().rowCount(), 0);
        QVERIFY(w.pulsanti[Frmsca::Stampa]->isEnabled());
        QVERIFY(w.pulsanti[Frmsca::Stampa]->isDefault());
        QVERIFY(!w.pulsanti[Frmsca::Salva]->isEnabled());
        QCOMPARE(w.lblint->caption(), QStringLiteral("Lista Eventi Odierni - 10 giugno 2003"));
    }

    void title_monthFromRegionalSettings_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("title");
        QTest::newRow("june") << june10 << "Lista Eventi Odierni - 10 giugno 2003";
        QTest::newRow("single-digit day") << QDate(2027, 3, 5) << "Lista Eventi Odierni - 05 marzo 2027";
        QTest::newRow("december") << QDate(2026, 12, 24) << "Lista Eventi Odierni - 24 dicembre 2026";
    }

    void title_monthFromRegionalSettings() {
        QFETCH(QDate, today);
        QFETCH(QString, title);
        WindowFixture f(today);
        QCOMPARE(f.start().lblint->caption(), title);
    }

    void titleCaption_onlyOneBlankOpensTodaysList_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("opens");
        QTest::newRow("one blank") << " " << true;
        QTest::newRow("a view's title") << "Aggiorna Lista Eventi" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two blanks") << "  " << false;
    }

    void titleCaption_onlyOneBlankOpensTodaysList() {
        QFETCH(QString, caption);
        QFETCH(bool, opens);
        WindowFixture f(june10);
        f.db.add(june10, 0, QStringLiteral("Oggi"));
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Lista Eventi Memorizzati"));
        w.lblint->setCaption(QStringLiteral("qualcosa"));
        w.lblint->setCaption(caption);
        QCOMPARE(f.headerTexts() == QStringList{QStringLiteral("Evento")}, opens);
        if (opens)
            QCOMPARE(w.lblint->caption(), QStringLiteral("Lista Eventi Odierni - 10 giugno 2003"));
    }

    void todaysView_rowClickAndHeaderClickChangeNothing() {
        WindowFixture f(june10);
        f.db.add(june10, 0, QStringLiteral("Oggi"));
        Frmsca& w = f.start();
        f.clickNode(QStringLiteral("Aggiorna Lista Eventi"));
        f.clickNode(QStringLiteral("Lista Eventi Odierni"));
        const QString order = w.ordine_scadenza;
        f.clickHeader(0);
        f.clickRow(0);
        QCOMPARE(w.ordine_scadenza, order);
        QCOMPARE(f.rowTexts(0), QStringList{QStringLiteral("Oggi")});
        QVERIFY(w.txtscad->text().isEmpty());
        QCOMPARE(w.riga_selezionata, 0);
    }
};

QTEST_MAIN(TestToday)
#include "test_today.moc"
