// The search over the list on the screen: Ctrl+F, the words typed and what the list keeps, the
// list's own work on what it keeps, and the full-text index that every write of Vant's keeps and
// that a check brings back after another program's change.
#include "core/day_number.h"
#include "store/database.h"
#include "store/search_index.h"
#include "store/sync_ledger.h"
#include "support/tool_run.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <sqlcipher/sqlite3.h>

using namespace vant;
using namespace vant::test;

namespace {

const QDate today(2003, 6, 10);

// In the editing list by due date: these texts, row by row.
const QStringList seededTexts{
    QStringLiteral("Città di Castello: tassa"),
    QStringLiteral("Bolletta della luce"),
    QStringLiteral("Rata del mutuo, città nuova"),
    QStringLiteral("PERCHÉ l'ufficio è chiuso?"),
    QStringLiteral("Dentista"),
};

void seed(WindowFixture& f) {
    for (int i = 0; i < seededTexts.size(); ++i)
        f.db.add(today.addDays(10 + i), i % 2 ? 7 : 0, seededTexts[i]);
}

QLineEdit* searchBox(WindowFixture& f) {
    return control<QLineEdit>(f.window(), QStringLiteral("cerca"));
}

QLabel* searchCount(WindowFixture& f) {
    return control<QLabel>(f.window(), QStringLiteral("conteggioRicerca"));
}

// Ctrl+F where the focus is, then the words a key at a time, accented letters too.
void search(WindowFixture& f, const QString& typed) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : f.list();
    QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(searchBox(f), &press);
        QApplication::sendEvent(searchBox(f), &release);
    }
}

// Another program's own connection, with nothing of Vant's: its writes keep no index.
void writeAsAnotherProgram(const TestBook& book, const char* sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(book.path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const QByteArray key = TestBook::password.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

SearchIndex::Standing standingOf(const TestBook& book) {
    Database database;
    database.open(book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
    return SearchIndex::check(database);
}

std::vector<qint64> matchingIds(const TestBook& book, const QString& typed, bool useIndex) {
    Database database;
    database.open(book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
    return SearchIndex::matching(database, SearchIndex::words(typed), useIndex);
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void search_keepsTheEventsWithEveryWord_data();
    void search_keepsTheEventsWithEveryWord();
    void escapeOrEmptying_bringsTheListAndTitleBack_data();
    void escapeOrEmptying_bringsTheListAndTitleBack();
    void filteredList_loadsSavesAndDeletesAsTheWholeOne();
    void search_filtersEachListInItsOrder();
    void index_keptByEveryWriteOfVants();
    void anotherProgramsChange_isFoundAndBuiltAgain_data();
    void anotherProgramsChange_isFoundAndBuiltAgain();
};

void TestSearch::search_keepsTheEventsWithEveryWord_data() {
    QTest::addColumn<bool>("indexCurrent");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("count");
    for (const bool indexCurrent : {true, false}) {
        const char* how = indexCurrent ? "index" : "every text read";
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", how, name) << indexCurrent;
        };
        row("without its accent") << QStringLiteral("citta") << QStringList{seededTexts[0], seededTexts[2]}
                                  << QStringLiteral("2 eventi");
        row("in capitals, with an accent, two words")
            << QStringLiteral("CITTÀ rata") << QStringList{seededTexts[2]} << QStringLiteral("1 evento");
        row("the start of a word") << QStringLiteral("bol") << QStringList{seededTexts[1]}
                                   << QStringLiteral("1 evento");
        row("a word after an apostrophe, accents typed where there are none")
            << QStringLiteral("uffìcio perche") << QStringList{seededTexts[3]} << QStringLiteral("1 evento");
        row("the middle of a word finds nothing")
            << QStringLiteral("ttà") << QStringList{} << QStringLiteral("0 eventi");
        row("a word no text has") << QStringLiteral("città zzz") << QStringList{} << QStringLiteral("0 eventi");
        row("the query language's own signs are words")
            << QStringLiteral("\"tassa\" OR*") << QStringList{} << QStringLiteral("0 eventi");
        row("signs alone: the whole list") << QStringLiteral("--") << seededTexts << QStringLiteral("5 eventi");
    }
}

void TestSearch::search_keepsTheEventsWithEveryWord() {
    QFETCH(bool, indexCurrent);
    QFETCH(QString, typed);
    QFETCH(QStringList, kept);
    QFETCH(QString, count);
    WindowFixture f(today);
    seed(f);
    f.startOn(editingNode);
    QVERIFY(f.store.isSearchIndexCurrent());
    f.store.setSearchIndexCurrent(indexCurrent);
    QCOMPARE(f.eventTexts(), seededTexts);

    search(f, typed);

    QLineEdit* box = searchBox(f);
    QVERIFY(box->isVisible());
    QCOMPARE(box->accessibleName(), QStringLiteral("Cerca"));
    QCOMPARE(QApplication::focusWidget(), box);
    QVERIFY(!f.title()->isVisible());
    QCOMPARE(f.eventTexts(), kept);
    QVERIFY(searchCount(f)->isVisible());
    QCOMPARE(searchCount(f)->text(), count);
    QVERIFY(f.messages.shown.isEmpty());
}

void TestSearch::escapeOrEmptying_bringsTheListAndTitleBack_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("the box emptied") << false;
}

void TestSearch::escapeOrEmptying_bringsTheListAndTitleBack() {
    QFETCH(bool, escape);
    WindowFixture f(today);
    seed(f);
    f.startOn(editingNode);
    search(f, QStringLiteral("ci"));
    QCOMPARE(f.eventTexts().size(), 2);

    if (escape) {
        QTest::keyClick(searchBox(f), Qt::Key_Escape);
    } else {
        QTest::keyClick(searchBox(f), Qt::Key_Backspace);
        // "c" starts "chiuso" too.
        QCOMPARE(f.eventTexts().size(), 3);
        QTest::keyClick(searchBox(f), Qt::Key_Backspace);
    }

    QCOMPARE(f.eventTexts(), seededTexts);
    QVERIFY(!searchBox(f)->isVisible());
    QVERIFY(!searchCount(f)->isVisible());
    QVERIFY(f.title()->isVisible());
    QCOMPARE(f.title()->text(), editingNode);
    QCOMPARE(focusName(), QStringLiteral("lsteve"));
    // Ctrl+F again starts with an empty box.
    QTest::keyClick(f.list(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(searchBox(f)->text(), QString());
    QCOMPARE(f.eventTexts(), seededTexts);
}

// From the box to the list with the keys, a row loaded, changed and saved, another deleted: the
// list stays the search's, each change shown in it.
void TestSearch::filteredList_loadsSavesAndDeletesAsTheWholeOne() {
    WindowFixture f(today);
    seed(f);
    f.startOn(editingNode);
    search(f, QStringLiteral("città"));
    QTest::keyClick(searchBox(f), Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("lsteve"));
    QVERIFY(f.messages.shown.isEmpty());
    QTest::keyClick(f.list(), Qt::Key_Down);
    QTest::keyClick(f.list(), Qt::Key_Space);
    QCOMPARE(f.list()->currentIndex().row(), 1);
    QCOMPARE(f.textBox()->text(), seededTexts[2]);

    f.textBox()->setText(QStringLiteral("Rata del mutuo, città vecchia"));
    f.click(Salva);
    QCOMPARE(f.messageTexts(), QStringList{savedMessage});
    QCOMPARE(f.eventTexts(), (QStringList{seededTexts[0], QStringLiteral("Rata del mutuo, città vecchia")}));
    QCOMPARE(searchBox(f)->text(), QStringLiteral("città"));

    // A text that no longer has the word leaves the list.
    f.clickRow(0);
    f.textBox()->setText(QStringLiteral("Tassa di Castello"));
    f.click(Salva);
    QCOMPARE(f.eventTexts(), (QStringList{QStringLiteral("Rata del mutuo, città vecchia")}));
    QCOMPARE(searchCount(f)->text(), QStringLiteral("1 evento"));

    f.clickRow(0);
    f.click(Elimina);
    QCOMPARE(f.messageTexts(), (QStringList{savedMessage, savedMessage, deletedMessage}));
    QCOMPARE(f.eventTexts(), QStringList{});
    QCOMPARE(searchCount(f)->text(), QStringLiteral("0 eventi"));
    QCOMPARE(int(f.db.events().size()), 4);
    // The delete is taken back into the searched list.
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(f.eventTexts(), (QStringList{QStringLiteral("Rata del mutuo, città vecchia")}));
}

// Today's list, a date's and the expired one keep their order, the sort too; choosing another list
// in the index puts the title back.
void TestSearch::search_filtersEachListInItsOrder() {
    WindowFixture f(today);
    f.db.add(QDate(2003, 5, 1), 0, QStringLiteral("Scaduta la tassa"));
    f.db.add(QDate(2003, 4, 1), 0, QStringLiteral("Scaduto il bollo"));
    f.db.add(QDate(2003, 3, 1), 30, QStringLiteral("Tassa scaduta, ogni mese"));
    f.db.add(today, 0, QStringLiteral("Oggi la tassa"));
    f.db.add(today, 0, QStringLiteral("Oggi il dentista"));
    f.startOn(expiredNode);
    // By next repetition: 31 March, 1 April, 1 May.
    QCOMPARE(f.eventTexts(), (QStringList{"Tassa scaduta, ogni mese", "Scaduto il bollo", "Scaduta la tassa"}));
    search(f, QStringLiteral("tassa"));
    QCOMPARE(f.eventTexts(), (QStringList{"Tassa scaduta, ogni mese", "Scaduta la tassa"}));
    // By due date, then latest first.
    QTest::keyClick(f.list(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.eventTexts(), (QStringList{"Scaduta la tassa", "Tassa scaduta, ogni mese"}));
    QCOMPARE(f.headerArrow(1), QStringLiteral("up"));
    QTest::keyClick(f.list(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.eventTexts(), (QStringList{"Tassa scaduta, ogni mese", "Scaduta la tassa"}));

    f.clickNode(todayNode);
    QVERIFY(!searchBox(f)->isVisible());
    QCOMPARE(f.title()->text(), todayTitle);
    QCOMPARE(f.eventTexts(), (QStringList{"Oggi la tassa", "Oggi il dentista"}));
    search(f, QStringLiteral("dent"));
    QCOMPARE(f.eventTexts(), QStringList{"Oggi il dentista"});
    f.openList(screenDate(today));
    search(f, QStringLiteral("tas"));
    QCOMPARE(f.eventTexts(), QStringList{"Oggi la tassa"});
}

// Every write of Vant's, through each of its connections, keeps the index: the store's, the
// sync's ledger, the tool's.
void TestSearch::index_keptByEveryWriteOfVants() {
    WindowFixture f(today);
    seed(f);
    f.start();
    f.stop();
    QCOMPARE(standingOf(f.db), SearchIndex::Standing::Current);

    EventStore store;
    store.open(f.db.path(), TestBook::password);
    const qint64 added = store.add(Event{0, today.addDays(40), 0, QStringLiteral("Nuova città"), {}});
    const Event loaded{1, today.addDays(10), 0, seededTexts[0], {}};
    QVERIFY(store.updateIfUnchanged(loaded, Event{0, today.addDays(11), 0, QStringLiteral("Paese"), {}}));
    const Event dentist{5, today.addDays(14), 0, seededTexts[4], {}};
    QVERIFY(store.removeIfUnchanged(dentist));
    QVERIFY(store.restore(dentist, true));
    store.close();
    SyncLedger ledger;
    ledger.open(f.db.path(), TestBook::password);
    ledger.setAccount({QStringLiteral("http://127.0.0.1:1/"),
                       QStringLiteral("http://127.0.0.1:1/cal/"),
                       QStringLiteral("anna"),
                       QStringLiteral("Vant"),
                       {},
                       false});
    SyncItem state;
    state.uid = QStringLiteral("telefono@server");
    state.href = QStringLiteral("/cal/telefono.ics");
    state.bornOnServer = true;
    const qint64 phone =
        ledger.addFromServer(state, Event{0, today.addDays(50), 0, QStringLiteral("Dal telefono, città"), {}}, {});
    std::vector<qint64> cities = matchingIds(f.db, QStringLiteral("citta"), true);
    QCOMPARE(cities, (std::vector<qint64>{3, added, phone}));
    const ToolRun imported =
        runInProcess({QStringLiteral("import-mdb"), QStringLiteral(VANT_FIXTURES_DIR "/legacy/dati-v2000.mdb"),
                      QStringLiteral("--append"), QStringLiteral("--db"), f.db.path()});
    QCOMPARE(imported.code, 0);

    QCOMPARE(standingOf(f.db), SearchIndex::Standing::Current);
    cities = matchingIds(f.db, QStringLiteral("citta"), true);
    QCOMPARE(cities, matchingIds(f.db, QStringLiteral("citta"), false));
    QVERIFY(matchingIds(f.db, QStringLiteral("castello"), true).empty());
    QCOMPARE(matchingIds(f.db, QStringLiteral("paese"), true), std::vector<qint64>{1});
    QCOMPARE(matchingIds(f.db, QStringLiteral("dentista"), true), std::vector<qint64>{5});
    // What the old file brought in is found as when every text is read.
    QVERIFY(f.db.events().size() > 7);
    for (const QString& typed : {QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("r")})
        QCOMPARE(matchingIds(f.db, typed, true), matchingIds(f.db, typed, false));
}

void TestSearch::anotherProgramsChange_isFoundAndBuiltAgain_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("repair");
    QTest::addColumn<QStringList>("zFinds");
    QTest::addColumn<QStringList>("bollettaFinds");
    const QStringList none;
    QTest::newRow("a text changed, the window's start")
        << QByteArray("UPDATE dati SET info = 'Zanzara' WHERE ID = 2") << false << QStringList{"Zanzara"} << none;
    QTest::newRow("an event added, the window's start")
        << QByteArray("INSERT INTO dati (scadenza, rip, info) VALUES (40000, 0, 'Zanzara')") << false
        << QStringList{"Zanzara"} << QStringList{seededTexts[1]};
    QTest::newRow("an event deleted, check --repair")
        << QByteArray("DELETE FROM dati WHERE ID = 2") << true << none << none;
    QTest::newRow("the index itself dropped, the window's start")
        << QByteArray("DROP TABLE vant_search; DROP TABLE vant_search_state") << false << none
        << QStringList{seededTexts[1]};
}

void TestSearch::anotherProgramsChange_isFoundAndBuiltAgain() {
    QFETCH(QByteArray, change);
    QFETCH(bool, repair);
    QFETCH(QStringList, zFinds);
    QFETCH(QStringList, bollettaFinds);
    WindowFixture f(today);
    seed(f);
    f.start();
    f.stop();
    writeAsAnotherProgram(f.db, change.constData());
    const bool dropped = change.startsWith("DROP");
    QCOMPARE(standingOf(f.db), dropped ? SearchIndex::Standing::Missing : SearchIndex::Standing::Differs);
    if (repair) {
        const ToolRun run =
            runInProcess({QStringLiteral("check"), QStringLiteral("--repair"), QStringLiteral("--db"), f.db.path()});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(u"Indice di ricerca ricostruito."), qPrintable(run.out));
        QCOMPARE(standingOf(f.db), SearchIndex::Standing::Current);
    }

    f.startOn(editingNode);
    QCOMPARE(standingOf(f.db), SearchIndex::Standing::Current);
    QVERIFY(f.store.isSearchIndexCurrent());
    search(f, QStringLiteral("z"));
    QCOMPARE(f.eventTexts(), zFinds);
    QTest::keyClick(searchBox(f), Qt::Key_Escape);
    search(f, QStringLiteral("bolletta"));
    QCOMPARE(f.eventTexts(), bollettaFinds);
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
