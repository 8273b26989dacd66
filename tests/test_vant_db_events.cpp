// vant-db add, list and delete: an event added through the edit panel's checks and messages, the
// list by due date read a page at a time (its ranges, search and expired events, never holding the
// book from a writer), a delete by ID, and the book's lock kept by the two that write.
#include "core/day_number.h"
#include "core/text_search.h"
#include "core/typed_input.h"
#include "store/book_lock.h"
#include "store/database.h"
#include "store/event_cursor.h"
#include "store/event_store.h"
#include "support/lock_holder_process.h"
#include "support/test_book.h"
#include "support/tool_run.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <set>
#include <variant>

using namespace vant;
using namespace vant::test;

namespace {

// A Friday.
const QDate fixedToday(2027, 3, 5);

InProcessOptions onFixedDay() {
    InProcessOptions options;
    options.today = fixedToday;
    return options;
}

// A command on the book: --db right after the command's name, so that no option before it takes
// it as its value.
ToolRun runOn(const TestBook& book, const QStringList& arguments) {
    QStringList all = arguments;
    all.insert(1, QStringLiteral("--db"));
    all.insert(2, book.path());
    return runInProcess(all, onFixedDay());
}

QStringList linesOf(const QString& text) {
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The message that the panel's Salva shows for the typed boxes.
QString panelMessage(const QString& dueDate, const QString& repeatDays) {
    const auto checked = checkSave({dueDate, repeatDays, QStringLiteral("x")}, fixedToday);
    const auto* refusal = std::get_if<SaveRefusal>(&checked);
    return refusal ? refusal->message : QString();
}

// A book on fixedToday for the listings: events to come, expired ones, one whose repetition is
// today, ties of one day, accents and control characters.
void addListed(TestBook& book) {
    book.add(QDate(2027, 3, 20), 0, QStringLiteral("Dentista"));           // 1
    book.add(QDate(2027, 2, 1), 0, QStringLiteral("Bollo auto"));          // 2, expired
    book.add(QDate(2027, 3, 10), 30, QStringLiteral("Affitto città"));     // 3
    book.add(QDate(2027, 2, 26), 7, QStringLiteral("Riunione"));           // 4, today by repetition
    book.add(QDate(2027, 1, 10), 7, QStringLiteral("Palestra CITTÀ"));     // 5, expired
    book.add(QDate(2027, 3, 10), 0, QStringLiteral("Luce e\ngas\x1b[2J")); // 6
    book.add(QDate(2028, 1, 1), 365, QStringLiteral("Perché no"));         // 7
}

// The IDs of the book's events in the order of the index on the stored due date, read apart.
std::vector<qint64> idsInIndexOrder(const QString& path) {
    Database database;
    database.open(path, TestBook::password, {.access = OpenOptions::Access::ReadOnly});
    Statement rows = database.prepare("SELECT ID FROM dati ORDER BY scadenza, ID");
    std::vector<qint64> ids;
    while (rows.step())
        ids.push_back(rows.integer(0));
    return ids;
}

// Rows as another program may store them: due dates with a fraction, as texts, as bytes.
void addForeignRows(const QString& path) {
    Database database;
    database.open(path, TestBook::password);
    const qint64 day = toDayNumber(QDate(2027, 3, 10));
    for (double due : {double(day) + 0.75, double(day) - 0.25, double(day) + 0.5, -3.5, 1e15}) {
        Statement insert = database.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:due, 0, 'frazione')");
        insert.bindReal(":due", due).run();
    }
    for (const QString& due : {QStringLiteral("%1abc").arg(day), QStringLiteral("testo"), QString()}) {
        Statement insert = database.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:due, 0, 'testo')");
        insert.bind(":due", due).run();
    }
    Statement bytes = database.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:due, 0, 'byte')");
    bytes.bindBytes(":due", QByteArray("\x01\x02", 2)).run();
}

std::vector<Event> cursorEvents(const QString& path, const EventRange& range, int pageSize) {
    EventCursor cursor(path, TestBook::password, range, pageSize);
    std::vector<Event> events;
    while (std::optional<Event> event = cursor.next())
        events.push_back(*event);
    return events;
}

std::vector<qint64> idsOf(const std::vector<Event>& events) {
    std::vector<qint64> ids;
    for (const Event& event : events)
        ids.push_back(event.id);
    return ids;
}

} // namespace

class TestVantDbEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void add_storesTheEventAndPrintsItsId_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<qint64>("repeatDays");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringList{"5/3/2028", "Bollo auto"} << QDate(2028, 3, 5) << qint64(0)
                               << "Bollo auto";
        QTest::newRow("tomorrow") << QStringList{"06-03-27", "Domani"} << QDate(2027, 3, 6) << qint64(0) << "Domani";
        QTest::newRow("a month's name") << QStringList{"5 marzo 2028", "Nome"} << QDate(2028, 3, 5) << qint64(0)
                                        << "Nome";
        QTest::newRow("no year: this one")
            << QStringList{"20/12", "Natale"} << QDate(2027, 12, 20) << qint64(0) << "Natale";
        QTest::newRow("every N") << QStringList{"1/4/2027", "Affitto", "--every", "30"} << QDate(2027, 4, 1)
                                 << qint64(30) << "Affitto";
        QTest::newRow("every N gg") << QStringList{"1/4/2027", "Affitto", "--every", "30", "gg"} << QDate(2027, 4, 1)
                                    << qint64(30) << "Affitto";
        QTest::newRow("every Ngg") << QStringList{"1/4/2027", "Affitto", "--every", "7gg"} << QDate(2027, 4, 1)
                                   << qint64(7) << "Affitto";
        QTest::newRow("every N giorni, option first") << QStringList{"--every", "14 giorni", "1/4/2027", "Affitto"}
                                                      << QDate(2027, 4, 1) << qint64(14) << "Affitto";
        QTest::newRow("every 0") << QStringList{"1/4/2027", "Una volta", "--every", "0"} << QDate(2027, 4, 1)
                                 << qint64(0) << "Una volta";
        QTest::newRow("text as typed") << QStringList{"1/4/2027", "  due righe\ne àccènti %1 "} << QDate(2027, 4, 1)
                                       << qint64(0) << "  due righe\ne àccènti %1 ";
        QTest::newRow("empty text") << QStringList{"1/4/2027", ""} << QDate(2027, 4, 1) << qint64(0) << "";
        QTest::newRow("a text like an option")
            << QStringList{"1/4/2027", "--", "--every"} << QDate(2027, 4, 1) << qint64(0) << "--every";
    }

    void add_storesTheEventAndPrintsItsId() {
        QFETCH(QStringList, arguments);
        QFETCH(QDate, due);
        QFETCH(qint64, repeatDays);
        QFETCH(QString, text);
        TestBook book;
        book.add(QDate(2027, 6, 1), 0, QStringLiteral("Già qui"));
        const ToolRun run = runInProcess(
            QStringList{QStringLiteral("add"), QStringLiteral("--db"), book.path()} + arguments, onFixedDay());
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const std::vector<StoredEvent> events = book.events();
        QCOMPARE(events.size(), size_t(2));
        QCOMPARE(run.out, QStringLiteral("%1\n").arg(events.back().id));
        QCOMPARE(events.back(), (StoredEvent{events.back().id, due, repeatDays, text, std::nullopt}));
        QCOMPARE(events.front().info, QStringLiteral("Già qui"));
    }

    void add_refusedValue_saysThePanelsMessage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The panel's own words for the same boxes, where there are some.
        QTest::addColumn<QString>("dueDate");
        QTest::addColumn<QString>("repeatDays");
        QTest::newRow("no such day") << QStringList{"31/02/2028", "x"} << "SCADENZA Invalida."
                                     << "31/02/2028"
                                     << "0";
        QTest::newRow("no date") << QStringList{"domani", "x"} << "SCADENZA Invalida."
                                 << "domani"
                                 << "0";
        QTest::newRow("today") << QStringList{"5/3/2027", "x"} << "SCADENZA antecedente Data Odierna."
                               << "5/3/2027"
                               << "0";
        QTest::newRow("gone by") << QStringList{"1/1/2020", "x"} << "SCADENZA antecedente Data Odierna."
                                 << "1/1/2020"
                                 << "0";
        QTest::newRow("a date refused before the interval")
            << QStringList{"1/1/2020", "x", "--every", "-1"} << "SCADENZA antecedente Data Odierna."
            << "1/1/2020"
            << "-1";
        QTest::newRow("negative interval")
            << QStringList{"1/4/2027", "x", "--every", "-7"} << "DA RIPETERE ... Valore Invalido o Mancante."
            << "1/4/2027"
            << "-7";
        QTest::newRow("interval not a number")
            << QStringList{"1/4/2027", "x", "--every", "sette"} << "DA RIPETERE ... Valore Invalido o Mancante."
            << "1/4/2027"
            << "sette";
        QTest::newRow("a fraction") << QStringList{"1/4/2027", "x", "--every", "1.5"}
                                    << "DA RIPETERE ... Valore Invalido o Mancante."
                                    << "1/4/2027"
                                    << "1.5";
        QTest::newRow("past the last storable day")
            << QStringList{"1/4/2027", "x", "--every", "99999999"} << "DA RIPETERE ... Valore Invalido o Mancante."
            << "1/4/2027"
            << "99999999";
        QTest::newRow("months, not a number")
            << QStringList{"1/4/2027", "x", "--every", "due", "mesi"} << "DA RIPETERE ... Valore Invalido o Mancante."
            << ""
            << "";
        QTest::newRow("another unit") << QStringList{"1/4/2027", "x", "--every", "2", "settimane"}
                                      << "unità di ripetizione sconosciuta: settimane (gg, mesi o anni)."
                                      << ""
                                      << "";
        QTest::newRow("unit twice") << QStringList{"1/4/2027", "x", "--every", "2gg", "gg"}
                                    << "l'unità di --every è data due volte: 2gg gg."
                                    << ""
                                    << "";
    }

    void add_refusedValue_saysThePanelsMessage() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(QString, dueDate);
        QFETCH(QString, repeatDays);
        if (!dueDate.isEmpty())
            QCOMPARE(panelMessage(dueDate, repeatDays), message);
        TestBook book;
        const QByteArray before = book.bytes();
        const ToolRun run = runOn(book, QStringList{QStringLiteral("add")} + arguments);
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err, QStringLiteral("vant-db: %1\n").arg(message));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY(book.events().empty());
        QCOMPARE(book.bytes(), before);
    }

    void add_list_delete_badArguments_showTheirHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("add without text") << QStringList{"add", "1/4/2027"};
        QTest::newRow("add, text in words") << QStringList{"add", "1/4/2027", "Bollo", "auto"};
        QTest::newRow("add, a unit without --every") << QStringList{"add", "1/4/2027", "x", "gg"};
        QTest::newRow("add, every without N") << QStringList{"add", "1/4/2027", "x", "--every"};
        QTest::newRow("list with a word") << QStringList{"list", "tutti"};
        QTest::newRow("list, search without words") << QStringList{"list", "--search"};
        QTest::newRow("list, expired twice") << QStringList{"list", "--expired", "--expired"};
        QTest::newRow("delete without ID") << QStringList{"delete"};
        QTest::newRow("delete, two IDs") << QStringList{"delete", "1", "2"};
    }

    void add_list_delete_badArguments_showTheirHelp() {
        QFETCH(QStringList, arguments);
        TestBook book;
        book.add(QDate(2027, 6, 1), 0, QStringLiteral("Bollo"));
        const QByteArray before = book.bytes();
        const ToolRun run = runOn(book, arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("Uso: vant-db %1 ").arg(arguments.first())), qPrintable(run.err));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QCOMPARE(book.bytes(), before);
    }

    void addAndDelete_whileAnotherProgramHoldsTheBook_refuseAndWriteNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("add") << QStringList{"add", "1/4/2027", "Nuovo"};
        QTest::newRow("delete") << QStringList{"delete", "1"};
    }

    void addAndDelete_whileAnotherProgramHoldsTheBook_refuseAndWriteNothing() {
        QFETCH(QStringList, arguments);
        TestBook book;
        book.add(QDate(2027, 6, 1), 0, QStringLiteral("Bollo"));
        const QByteArray before = book.bytes();
        LockHolderProcess holder(book.path());
        QVERIFY(holder.locked());
        BookLock probe(book.path());
        QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);
        const ToolRun run = runOn(book, arguments);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: %1\n").arg(probe.refusal().description()));
        QCOMPARE(book.bytes(), before);
        // The list only reads: it lists while the program has the book.
        const ToolRun list = runOn(book, {QStringLiteral("list")});
        QCOMPARE(list.code, 0);
        QCOMPARE(list.out, QStringLiteral("01/06/2027  0  Bollo\n"));
        holder.release();
        QCOMPARE(runOn(book, arguments).code, 0);
        QVERIFY(book.bytes() != before);
    }

    void list_printsTheEventsByDueDate_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        const QString bollo = QStringLiteral("01/02/2027  0  Bollo auto");
        const QString palestra = QStringLiteral("10/01/2027  7  Palestra CITTÀ");
        const QString riunione = QStringLiteral("26/02/2027  7  Riunione");
        const QString affitto = QStringLiteral("10/03/2027  30  Affitto città");
        const QString luce = QStringLiteral("10/03/2027  0  Luce e gas [2J");
        const QString dentista = QStringLiteral("20/03/2027  0  Dentista");
        const QString perche = QStringLiteral("01/01/2028  365  Perché no");
        QTest::newRow("every event") << QStringList{}
                                     << QStringList{palestra, bollo, riunione, affitto, luce, dentista, perche};
        QTest::newRow("from") << QStringList{"--from", "10/03/2027"} << QStringList{affitto, luce, dentista, perche};
        QTest::newRow("to") << QStringList{"--to", "1 feb 2027"} << QStringList{palestra, bollo};
        QTest::newRow("from and to") << QStringList{"--from", "2027-02-02", "--to", "10/3"}
                                     << QStringList{riunione, affitto, luce};
        QTest::newRow("from after to") << QStringList{"--from", "10/3/2027", "--to", "9/3/2027"} << QStringList{};
        QTest::newRow("expired") << QStringList{"--expired"} << QStringList{palestra, bollo};
        QTest::newRow("search without accents") << QStringList{"--search", "citta"} << QStringList{palestra, affitto};
        QTest::newRow("search, every word") << QStringList{"--search", "  CITTÀ   palestra "} << QStringList{palestra};
        QTest::newRow("search inside words") << QStringList{"--search", "perche UNI"} << QStringList{};
        QTest::newRow("search across a line break") << QStringList{"--search", "gas luce"} << QStringList{luce};
        QTest::newRow("expired, searched") << QStringList{"--expired", "--search", "bollo"} << QStringList{bollo};
        QTest::newRow("expired, from") << QStringList{"--expired", "--from", "11/01/2027"} << QStringList{bollo};
        QTest::newRow("with IDs") << QStringList{"--ids", "--from", "20/3/2027"}
                                  << QStringList{QStringLiteral("1  ") + dentista, QStringLiteral("7  ") + perche};
    }

    void list_printsTheEventsByDueDate() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        TestBook book;
        addListed(book);
        const QByteArray before = book.bytes();
        const ToolRun run = runOn(book, QStringList{QStringLiteral("list")} + arguments);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(linesOf(run.out), lines);
        QVERIFY(run.out.isEmpty() || run.out.endsWith(u'\n'));
        for (const QChar c : run.out)
            QVERIFY(c == u'\n' || c.category() != QChar::Other_Control);
        QCOMPARE(book.bytes(), before);
    }

    void list_expired_isTheProgramsExpiredList() {
        TestBook book;
        addListed(book);
        addForeignRows(book.path());
        EventStore store;
        store.open(book.path(), TestBook::password);
        std::set<qint64> expected;
        const std::unique_ptr<EventSequence> expired = store.expired(fixedToday);
        for (const Event& event : expired->read(0, expired->size()))
            expected.insert(event.id);
        const std::vector<Event> listed =
            cursorEvents(book.path(), {std::nullopt, std::nullopt, fixedToday}, EventCursor::defaultPageSize);
        const std::vector<qint64> ids = idsOf(listed);
        QCOMPARE(std::set<qint64>(ids.cbegin(), ids.cend()), expected);
        QCOMPARE(ids.size(), expected.size());
    }

    void list_readOnlyBook_lists() {
        TestBook book;
        addListed(book);
        const QByteArray before = book.bytes();
        QVERIFY(QFile::setPermissions(book.path(), QFile::ReadOwner));
        const ToolRun run = runOn(book, {QStringLiteral("list"), QStringLiteral("--to"), QStringLiteral("1/2/2027")});
        QVERIFY(QFile::setPermissions(book.path(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(run.code, 0);
        QCOMPARE(linesOf(run.out).size(), 2);
        QCOMPARE(book.bytes(), before);
    }

    void list_badDate_isRefusedInOneLine_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("date");
        QTest::newRow("from") << "from"
                              << "31/02/2027";
        QTest::newRow("to") << "to"
                            << "ieri";
    }

    void list_badDate_isRefusedInOneLine() {
        QFETCH(QString, option);
        QFETCH(QString, date);
        TestBook book;
        addListed(book);
        const ToolRun run = runOn(book, {QStringLiteral("list"), QStringLiteral("--") + option, date});
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err, QStringLiteral("vant-db: la data di --%1 non è valida: %2.\n").arg(option, date));
        QVERIFY(run.out.isEmpty());
    }

    void cursor_pagesGiveTheIndexOrderOnce_data() {
        QTest::addColumn<int>("pageSize");
        for (int size : {1, 2, 3, 7, 1000})
            QTest::addRow("pages of %d", size) << size;
    }

    void cursor_pagesGiveTheIndexOrderOnce() {
        QFETCH(int, pageSize);
        TestBook book;
        addListed(book);
        // Many on one day, so that pages end and start within it.
        for (int at = 0; at < 11; ++at)
            book.add(QDate(2027, 3, 10), at, QStringLiteral("Stesso giorno %1").arg(at));
        addForeignRows(book.path());
        const std::vector<Event> all = cursorEvents(book.path(), {}, pageSize);
        QCOMPARE(idsOf(all), idsInIndexOrder(book.path()));
        // A range: exactly the events whose due date reads as one of its days.
        const QDate from(2027, 3, 10);
        const QDate to(2027, 3, 10);
        std::vector<qint64> inRange;
        for (const Event& event : all) {
            if (event.due >= from && event.due <= to)
                inRange.push_back(event.id);
        }
        // The day's own, two fractions of it, and a text that begins with its number.
        QCOMPARE(inRange.size(), size_t(2 + 11 + 2 + 1));
        QCOMPARE(idsOf(cursorEvents(book.path(), {from, to, std::nullopt}, pageSize)), inRange);
        // Ranges open at one end.
        std::vector<qint64> fromOnly;
        std::vector<qint64> toOnly;
        for (const Event& event : all) {
            if (event.due >= from)
                fromOnly.push_back(event.id);
            if (event.due <= to)
                toOnly.push_back(event.id);
        }
        QCOMPARE(idsOf(cursorEvents(book.path(), {from, std::nullopt, std::nullopt}, pageSize)), fromOnly);
        QCOMPARE(idsOf(cursorEvents(book.path(), {std::nullopt, to, std::nullopt}, pageSize)), toOnly);
    }

    void cursor_betweenPages_leavesTheBookToAWriter() {
        TestBook book;
        for (int at = 0; at < 10; ++at)
            book.add(QDate(2027, 4, 1 + at), 0, QStringLiteral("Evento %1").arg(at));
        EventCursor cursor(book.path(), TestBook::password, {}, 3);
        QVERIFY(cursor.next());
        // A writer that does not wait: a reader still in its read would make it fail.
        Database writer;
        writer.open(book.path(), TestBook::password, {.lockWait = std::chrono::milliseconds(0)});
        Statement insert = writer.prepare("INSERT INTO dati (scadenza, rip, info) VALUES (:due, 0, 'scritto')");
        insert.bind(":due", toDayNumber(QDate(2027, 5, 1))).run();
        int rest = 0;
        while (cursor.next())
            ++rest;
        // The event written between pages comes after the page read: it shows.
        QCOMPARE(rest, 9 + 1);
    }

    void search_matchesEveryWordWhateverCaseAndAccents_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("accent in the text") << "citta"
                                            << "Città" << true;
        QTest::newRow("accent in the word") << "CITTÀ"
                                            << "la citta" << true;
        QTest::newRow("composed and decomposed") << QString::fromUtf8("perche\xcc\x81") << "Perché no" << true;
        QTest::newRow("inside a word") << "ucia"
                                       << "Lucia" << true;
        QTest::newRow("every word, any order") << "gas luce"
                                               << "Luce e gas" << true;
        QTest::newRow("one word missing") << "luce acqua"
                                          << "Luce e gas" << false;
        QTest::newRow("a ligature") << "ufficio"
                                    << QString::fromUtf8("U\xef\xac\x83"
                                                         "cio")
                                    << true;
        QTest::newRow("full-width letters") << "vant" << QString::fromUtf8("\xef\xbc\xb6\xef\xbd\x81nt") << true;
        QTest::newRow("no words") << "   "
                                  << "qualsiasi" << true;
        QTest::newRow("another letter") << "cita"
                                        << "Città" << false;
    }

    void search_matchesEveryWordWhateverCaseAndAccents() {
        QFETCH(QString, words);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(TextSearch(words).matches(text), matches);
    }

    void delete_removesTheEventAndSaysWhich() {
        TestBook book;
        addListed(book);
        std::vector<StoredEvent> events = book.events();
        const ToolRun run = runOn(book, {QStringLiteral("delete"), QStringLiteral("6")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("Eliminato: 6  10/03/2027  0  Luce e gas [2J\n"));
        events.erase(events.begin() + 5);
        QCOMPARE(book.events(), events);
    }

    void delete_unknownOrInvalidId_changesNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such event") << "99" << 1 << "nessun evento con ID 99 nel database {book}.";
        QTest::newRow("zero") << "0" << 2 << "ID non valido: 0 (serve un numero intero maggiore di 0).";
        QTest::newRow("negative") << "-3" << 2 << "ID non valido: -3 (serve un numero intero maggiore di 0).";
        QTest::newRow("a word") << "sei" << 2 << "ID non valido: sei (serve un numero intero maggiore di 0).";
        QTest::newRow("a fraction") << "6.5" << 2 << "ID non valido: 6.5 (serve un numero intero maggiore di 0).";
    }

    void delete_unknownOrInvalidId_changesNothing() {
        QFETCH(QString, id);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestBook book;
        addListed(book);
        const QByteArray before = book.bytes();
        // A word that begins with a dash is an option, unless after "--".
        const ToolRun run =
            runOn(book, id.startsWith(u'-') ? QStringList{QStringLiteral("delete"), QStringLiteral("--"), id}
                                            : QStringList{QStringLiteral("delete"), id});
        QCOMPARE(run.code, code);
        QCOMPARE(run.err, QStringLiteral("vant-db: %1\n").arg(message.replace(QStringLiteral("{book}"), book.path())));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(book.bytes(), before);
    }

    void addThenListThenDelete_throughTheBinary() {
        TestBook book;
        const ToolRun added =
            runBinary({QStringLiteral("add"), QStringLiteral("1/1/2099"), QStringLiteral("Città"),
                       QStringLiteral("--every"), QStringLiteral("7"), QStringLiteral("--db"), book.path()});
        QVERIFY2(added.finished && added.code == 0, qPrintable(added.err));
        const QString id = added.out.trimmed();
        const ToolRun listed = runBinary({QStringLiteral("list"), QStringLiteral("--ids"), QStringLiteral("--search"),
                                          QStringLiteral("citta"), QStringLiteral("--db"), book.path()});
        QCOMPARE(listed.out, QStringLiteral("%1  01/01/2099  7  Città\n").arg(id));
        const ToolRun deleted = runBinary({QStringLiteral("delete"), id, QStringLiteral("--db"), book.path()});
        QVERIFY2(deleted.code == 0, qPrintable(deleted.err));
        QVERIFY(book.events().empty());
    }
};

QTEST_GUILESS_MAIN(TestVantDbEvents)
#include "test_vant_db_events.moc"
