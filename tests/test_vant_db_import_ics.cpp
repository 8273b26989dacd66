// vant-db import-ics: a calendar file's events come into the book with their UIDs and components,
// what stays out is said by reason, a second import brings in nothing, and a file that is not whole
// leaves the book byte for byte as it was. The files of tests/fixtures/calendars are written as
// other programs write theirs.
#include "store/book_lock.h"
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "sync/calendar_mapping.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vant;
using namespace vant::test;

namespace {

const QDate today(2026, 6, 1);

QByteArray vevent(const QByteArray& uid, const QByteArray& lines) {
    return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20260101T120000Z\n" + lines + "END:VEVENT\n";
}

// A file of several kinds of entry, CRLF as calendars write them.
QByteArray mixedCalendar() {
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Prova//IT\nMETHOD:PUBLISH\n" +
                      vevent("once@x", "DTSTART;VALUE=DATE:20260710\nSUMMARY:Bollo auto\\, moto\n") +
                      vevent("weekly@x", "DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=WEEKLY;INTERVAL=2\n"
                                         "SUMMARY:Riunione\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Tra poco\n"
                                         "TRIGGER:-PT15M\nEND:VALARM\n") +
                      vevent("monthly@x", "DTSTART;VALUE=DATE:20260315\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15\n"
                                          "SUMMARY:Affitto\n") +
                      vevent("zoned@x", "DTSTART;TZID=Pacific/Auckland:20260801T080000\nSUMMARY:Chiamata\n") +
                      vevent("broken@x", "DTSTART:domani\nSUMMARY:Rotto\n") +
                      vevent("ancient@x", "DTSTART;VALUE=DATE:00500101\nSUMMARY:Antico\n") +
                      "BEGIN:VEVENT\nDTSTAMP:20260101T120000Z\nDTSTART;VALUE=DATE:20260105\nSUMMARY:Anonimo\n"
                      "END:VEVENT\n"
                      "BEGIN:VTODO\nUID:todo@x\nDTSTAMP:20260101T120000Z\nSUMMARY:Compito\nEND:VTODO\n"
                      "END:VCALENDAR\n";
    return text.replace("\n", "\r\n");
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("calendario.ics"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

ToolRun importIcs(const TestBook& book, const QString& file) {
    return runInProcess({QStringLiteral("import-ics"), file, QStringLiteral("--db"), book.path()}, {.today = today});
}

QStringList lines(const std::vector<StoredEvent>& events) {
    QStringList result;
    for (const StoredEvent& e : events)
        result << QStringLiteral("%1|%2|%3|%4").arg(e.id).arg(e.scadenza.toString(Qt::ISODate)).arg(e.rip).arg(e.info);
    return result;
}

const QString firstImport = QStringLiteral("Importati 5 eventi.\n"
                                           "Con intervallo 0, perché la loro ripetizione non si dice in giorni: 1.\n"
                                           "Con un UID fatto dal loro contenuto, perché il file non ne dava: 1.\n"
                                           "Non importati, DTSTART illeggibile: 1 (broken@x).\n"
                                           "Non importati, data fuori dagli anni 100-9999: 1 (ancient@x).\n"
                                           "Non importati, attività (VTODO): 1.\n");

const QString fixtures = QStringLiteral(VANT_FIXTURES_DIR "/calendars/");

ToolRun importFixture(const TestBook& book, const QString& name) {
    return importIcs(book, fixtures + name);
}

QStringList texts(const std::vector<StoredEvent>& events) {
    QStringList result;
    for (const StoredEvent& e : events)
        result << e.info;
    return result;
}

// The UIDs of the book's sync states, sorted.
QStringList uidsOf(const TestBook& book) {
    SyncLedger ledger;
    ledger.open(book.path(), TestBook::password);
    QStringList uids;
    for (const SyncItem& item : ledger.items())
        uids << item.uid;
    uids.sort();
    return uids;
}

QStringList exportedUids(const TestBook& book) {
    const ToolRun run = runInProcess(
        {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("-"), QStringLiteral("--db"), book.path()},
        {.today = today});
    QStringList uids;
    for (const QString& line : run.out.split(QStringLiteral("\r\n")))
        if (line.startsWith(QStringLiteral("UID:")))
            uids << line.mid(4);
    return uids;
}

QString importedText(qsizetype count) {
    return count == 1 ? QStringLiteral("Importato 1 evento.\n") : QStringLiteral("Importati %1 eventi.\n").arg(count);
}

const QString noneWithoutDays =
    QStringLiteral("Con intervallo 0, perché la loro ripetizione non si dice in giorni: 0.\n");

} // namespace

class TestVantDbImportIcs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Rome"); }

    void import_severalKinds_bringsEachInWithItsUidAndComponent() {
        TestBook book;
        const qint64 before = book.add(QDate(2026, 9, 1), 0, QStringLiteral("Già qui"));
        QTemporaryDir dir;
        const ToolRun run = importIcs(book, writeFile(dir, mixedCalendar()));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, firstImport);
        // The weekly event is at its next occurrence from today; 08:00 in Auckland is the evening
        // before here.
        QCOMPARE(lines(book.events()), (QStringList{
                                           QStringLiteral("%1|2026-09-01|0|Già qui").arg(before),
                                           QStringLiteral("%1|2026-07-10|0|Bollo auto, moto").arg(before + 1),
                                           QStringLiteral("%1|2026-06-08|14|Riunione").arg(before + 2),
                                           QStringLiteral("%1|2026-06-15|0|Affitto").arg(before + 3),
                                           QStringLiteral("%1|2026-07-31|0|Chiamata").arg(before + 4),
                                           QStringLiteral("%1|2026-01-05|0|Anonimo").arg(before + 5),
                                       }));

        SyncLedger ledger;
        ledger.open(book.path(), TestBook::password);
        const std::optional<SyncItem> weekly = ledger.item(QStringLiteral("weekly@x"));
        QVERIFY(weekly);
        QCOMPARE(weekly->eventId, std::optional<qint64>(before + 2));
        QVERIFY(weekly->ruleInDays);
        QVERIFY(weekly->href.isEmpty());
        const QByteArray copy = ledger.serverCopy(QStringLiteral("weekly@x"));
        QVERIFY2(copy.contains("TRIGGER:-PT15M") && copy.contains("RRULE:FREQ=WEEKLY;INTERVAL=2"), copy.constData());
        QVERIFY(!copy.contains("monthly@x"));
        const std::optional<SyncItem> monthly = ledger.item(QStringLiteral("monthly@x"));
        QVERIFY(monthly);
        QVERIFY(!monthly->ruleInDays);
        QVERIFY(ledger.serverCopy(QStringLiteral("monthly@x")).contains("BYMONTHDAY=15"));
        QVERIFY(!ledger.item(QStringLiteral("todo@x")));
        QVERIFY(!ledger.item(QStringLiteral("broken@x")));
    }

    void import_again_skipsEveryEventAndChangesNothing() {
        TestBook book;
        QTemporaryDir dir;
        const QString file = writeFile(dir, mixedCalendar());
        QCOMPARE(importIcs(book, file).code, 0);
        const std::vector<StoredEvent> once = book.events();

        const ToolRun again = importIcs(book, file);
        QCOMPARE(again.err, QString());
        QCOMPARE(again.code, 0);
        const QStringList madeUid = uidsOf(book).filter(QStringLiteral("vant-import-"));
        QCOMPARE(madeUid.size(), 1);
        QCOMPARE(again.out, QStringLiteral("Importati 0 eventi.\n"
                                           "Con intervallo 0, perché la loro ripetizione non si dice in giorni: 0.\n"
                                           "Non importati, DTSTART illeggibile: 1 (broken@x).\n"
                                           "Non importati, data fuori dagli anni 100-9999: 1 (ancient@x).\n"
                                           "Non importati, UID già nel database: 5 (once@x, weekly@x, monthly@x, "
                                           "zoned@x, %1).\n"
                                           "Non importati, attività (VTODO): 1.\n")
                                .arg(madeUid.first()));
        QCOMPARE(lines(book.events()), lines(once));
    }

    void import_fileNotWhole_changesNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = mixedCalendar();
        QTest::newRow("cut inside an event") << whole.left(whole.indexOf("SUMMARY:Affitto"));
        QTest::newRow("no END:VCALENDAR") << whole.left(whole.indexOf("END:VCALENDAR"));
        QTest::newRow("not a calendar") << QByteArray("Scadenze:\r\n10/07/2026 bollo\r\n");
        QTest::newRow("a Ctrl-Z and more after the end") << whole + "\x1A\r\nBEGIN:VEVENT\r\n";
        QTest::newRow("a NUL inside") << QByteArray(whole).insert(whole.indexOf("SUMMARY:Affitto") + 9, '\0');
        const QString text = QString::fromUtf8(whole);
        QTest::newRow("UTF-16 without its byte order mark")
            << QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    void import_fileNotWhole_changesNothing() {
        QFETCH(QByteArray, bytes);
        TestBook book;
        book.add(QDate(2026, 9, 1), 0, QStringLiteral("Già qui"));
        const QByteArray before = book.bytes();
        QTemporaryDir dir;
        const QString file = writeFile(dir, bytes);
        const ToolRun run = importIcs(book, file);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(
                     QStringLiteral("vant-db: il file %1 non si può importare, calendario illeggibile (").arg(file)),
                 qPrintable(run.err));
        QVERIFY(run.err.endsWith(QStringLiteral("): nessun evento importato.\n")));
        QCOMPARE(book.bytes(), before);
    }

    void import_twoCalendarsInOneFile_bringsInTheEventsOfBoth() {
        TestBook book;
        const ToolRun run = importFixture(book, QStringLiteral("two-calendars.ics"));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("Importati 2 eventi.\n") + noneWithoutDays);
        // 10:00 at +01:00 is 11:00 here, in summer.
        QCOMPARE(lines(book.events()), (QStringList{QStringLiteral("1|2026-07-10|0|Bollo auto"),
                                                    QStringLiteral("2|2026-08-03|0|Riunione di reparto")}));
        // Each event keeps its own calendar's properties and the zone it uses.
        SyncLedger ledger;
        ledger.open(book.path(), TestBook::password);
        const QByteArray home = ledger.serverCopy(QStringLiteral("bollo-2026@casa.example"));
        const QByteArray office = ledger.serverCopy(QStringLiteral("riunione@ufficio.example"));
        QVERIFY2(home.contains("PRODID:-//Casa//Agenda 1.0//IT") && !home.contains("VTIMEZONE"), home.constData());
        QVERIFY2(office.contains("PRODID:-//Ufficio//Agenda 2.3//IT") && office.contains("TZID:Ora dell'ufficio"),
                 office.constData());
    }

    void import_eventsWithoutUid_getOneMadeFromTheirContent_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("firstOut");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("a terminal calendar's export")
            << QStringLiteral("export-without-uids.ics")
            << QStringLiteral("Importati 3 eventi.\n") + noneWithoutDays +
                   QStringLiteral("Con un UID fatto dal loro contenuto, perché il file non ne dava: 3.\n"
                                  "Non importati, attività (VTODO): 1.\n")
            << QStringList{QStringLiteral("1|2026-07-15|0|Revisione caldaia"),
                           QStringLiteral("2|2026-06-01|10|Annaffiare il limone"),
                           QStringLiteral("3|2026-09-04|0|Dentista")};
        QTest::newRow("vCalendar 1.0")
            << QStringLiteral("vcalendar-1.0.vcs")
            << QStringLiteral("Importati 2 eventi.\n") + noneWithoutDays +
                   QStringLiteral("Con un UID fatto dal loro contenuto, perché il file non ne dava: 2.\n")
            << QStringList{QStringLiteral("1|2026-06-20|0|Ritirare gli occhiali"),
                           QStringLiteral("2|2026-09-22|0|Assemblea condominiale")};
    }
    void import_eventsWithoutUid_getOneMadeFromTheirContent() {
        QFETCH(QString, file);
        QFETCH(QString, firstOut);
        QFETCH(QStringList, events);
        TestBook book;
        const ToolRun first = importFixture(book, file);
        QCOMPARE(first.err, QString());
        QCOMPARE(first.out, firstOut);
        QCOMPARE(lines(book.events()), events);
        const QStringList uids = uidsOf(book);
        QCOMPARE(uids.size(), events.size());
        SyncLedger ledger;
        ledger.open(book.path(), TestBook::password);
        for (const QString& uid : uids) {
            QVERIFY2(uid.startsWith(QStringLiteral("vant-import-")), qPrintable(uid));
            // The server copy carries it, as iCalendar: a later sync sends the event under it.
            const QByteArray copy = ledger.serverCopy(uid);
            QVERIFY2(copy.contains("UID:" + uid.toUtf8()) && copy.contains("VERSION:2.0") &&
                         !copy.contains("VERSION:1.0"),
                     copy.constData());
            QCOMPARE(readCalendarResource(copy, today)->uid, uid);
        }

        // Made again the same: the second import adds nothing.
        const ToolRun again = importFixture(book, file);
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.startsWith(QStringLiteral("Importati 0 eventi.\n") + noneWithoutDays +
                                      QStringLiteral("Non importati, UID già nel database: %1 (").arg(events.size())),
                 qPrintable(again.out));
        QCOMPARE(lines(book.events()), events);
    }

    void import_secondEventOfTheSameUid_isNamedAndLeftOut() {
        TestBook book;
        const ToolRun run = importFixture(book, QStringLiteral("duplicate-uid.ics"));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("Importati 2 eventi.\n"
                                         "Con intervallo 0, perché la loro ripetizione non si dice in giorni: 1.\n"
                                         "Non importati, UID ripetuto nel file: 1 (palestra@prova.example).\n"));
        QCOMPARE(texts(book.events()), (QStringList{QStringLiteral("Palestra"), QStringLiteral("Corso di nuoto")}));
        // The first event and its moved occurrence, not the second event.
        SyncLedger ledger;
        ledger.open(book.path(), TestBook::password);
        const QByteArray copy = ledger.serverCopy(QStringLiteral("palestra@prova.example"));
        QCOMPARE(copy.count("BEGIN:VEVENT"), 2);
        QVERIFY2(copy.contains("RECURRENCE-ID") && !copy.contains("copia"), copy.constData());
    }

    void import_cancelledEvent_staysOut() {
        TestBook book;
        const ToolRun run = importFixture(book, QStringLiteral("cancelled.ics"));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("Importato 1 evento.\n") + noneWithoutDays +
                              QStringLiteral("Non importati, annullati: 1 (cena@prova.example).\n"));
        QCOMPARE(texts(book.events()), QStringList{QStringLiteral("Gita al lago")});
        QCOMPARE(uidsOf(book), QStringList{QStringLiteral("gita@prova.example")});
    }

    void import_cancellationOfAnEventInTheBook_saysItStaysThere() {
        TestBook book;
        QCOMPARE(importFixture(book, QStringLiteral("meeting-request.ics")).code, 0);
        const std::vector<StoredEvent> invited = book.events();
        QCOMPARE(texts(invited), QStringList{QStringLiteral("Consiglio di classe")});

        const ToolRun run = importFixture(book, QStringLiteral("meeting-cancel.ics"));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("Importati 0 eventi.\n") + noneWithoutDays +
                              QStringLiteral("Non importati, annullati: 1 (colloqui-2026-06@scuola.example).\n"
                                             "Annullati nel file, ancora nel database, dove restano finché non li "
                                             "elimini: 1 (consiglio-2026-06@scuola.example).\n"));
        QCOMPARE(book.events(), invited);
    }

    void import_textNotUtf8_isRefusedWithItsLine_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QFile latin1(fixtures + QStringLiteral("latin1.ics"));
        QVERIFY(latin1.open(QIODevice::ReadOnly));
        QTest::newRow("Latin-1") << latin1.readAll() << 8;
        const QByteArray calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a@x\r\n"
                                    "DTSTART;VALUE=DATE:20260701\r\nSUMMARY:%\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QTest::newRow("a character cut short at a fold")
            << QByteArray(calendar).replace("%", "Caff\xC3\r\n e\r\nCATEGORIES:x") << 8;
        QTest::newRow("a surrogate written as UTF-8") << QByteArray(calendar).replace("%", "a\xED\xA0\x80") << 7;
        QTest::newRow("an overlong slash") << QByteArray(calendar).replace("%", "a\xC0\xAF") << 7;
    }
    void import_textNotUtf8_isRefusedWithItsLine() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        TestBook book;
        const QByteArray before = book.bytes();
        QTemporaryDir dir;
        const QString file = writeFile(dir, bytes);
        const ToolRun run = importIcs(book, file);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("vant-db: il file %1 non si può importare, calendario illeggibile (testo "
                                         "non in UTF-8 alla riga %2): nessun evento importato. Un file in Latin-1 si "
                                         "converte in UTF-8 con iconv -f latin1 -t utf-8.\n")
                              .arg(file)
                              .arg(line));
        QCOMPARE(book.bytes(), before);
    }

    void import_utf16WithByteOrderMark_reads_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("little-endian") << QStringLiteral("utf16le-bom.ics");
        QTest::newRow("big-endian") << QStringLiteral("utf16be-bom.ics");
    }
    void import_utf16WithByteOrderMark_reads() {
        QFETCH(QString, file);
        TestBook book;
        const ToolRun run = importFixture(book, file);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("Importato 1 evento.\n") + noneWithoutDays);
        QCOMPARE(lines(book.events()), QStringList{QStringLiteral("1|2026-07-01|0|Caffè e città 📅")});
    }

    void import_emptyFile_saysSoAndChangesNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QFile empty(fixtures + QStringLiteral("empty.ics"));
        QVERIFY(empty.open(QIODevice::ReadOnly));
        QTest::newRow("no byte") << empty.readAll();
        QTest::newRow("blank lines") << QByteArray("\r\n  \r\n\t\n");
        QTest::newRow("a byte order mark alone") << QByteArray("\xEF\xBB\xBF\r\n");
        QTest::newRow("a Ctrl-Z alone") << QByteArray("\x1A");
        QTest::newRow("UTF-16, its byte order mark alone") << QByteArray("\xFF\xFE\r\0\n\0", 6);
    }
    void import_emptyFile_saysSoAndChangesNothing() {
        QFETCH(QByteArray, bytes);
        TestBook book;
        const QByteArray before = book.bytes();
        QTemporaryDir dir;
        const QString file = writeFile(dir, bytes);
        const ToolRun run = importIcs(book, file);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("vant-db: il file %1 è vuoto: nessun evento importato.\n").arg(file));
        QCOMPARE(book.bytes(), before);
    }

    void import_trailingCtrlZ_isIgnored_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("events");
        QFile dos(fixtures + QStringLiteral("trailing-ctrl-z.ics"));
        QVERIFY(dos.open(QIODevice::ReadOnly));
        const QByteArray bytes = dos.readAll();
        QVERIFY(bytes.endsWith("END:VCALENDAR\r\n\x1A"));
        QFile other(fixtures + QStringLiteral("two-calendars.ics"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        const QStringList oilChange{QStringLiteral("1|2026-07-05|0|Cambio dell'olio")};
        QTest::newRow("at the end") << bytes << oilChange;
        QTest::newRow("on the last line") << bytes.left(bytes.size() - 3) + "\x1A" << oilChange;
        QTest::newRow("then blank lines") << bytes + "\r\n\r\n" << oilChange;
        // As copying such files one after the other leaves it.
        QTest::newRow("between two files")
            << bytes + other.readAll()
            << oilChange + QStringList{QStringLiteral("2|2026-07-10|0|Bollo auto"),
                                       QStringLiteral("3|2026-08-03|0|Riunione di reparto")};
    }
    void import_trailingCtrlZ_isIgnored() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, events);
        TestBook book;
        QTemporaryDir dir;
        const ToolRun run = importIcs(book, writeFile(dir, bytes));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, importedText(events.size()) + noneWithoutDays);
        QCOMPARE(lines(book.events()), events);
    }

    void import_onlyToDosAndJournals_saysWhatWasLeftOut() {
        TestBook book;
        const ToolRun run = importFixture(book, QStringLiteral("todos-and-journals.ics"));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("Importati 0 eventi.\n") + noneWithoutDays +
                              QStringLiteral("Non importati, attività (VTODO): 2.\n"
                                             "Non importati, voci di diario (VJOURNAL): 1.\n"));
        QVERIFY(book.events().empty());
    }

    void import_theBooksOwnExport_isTheBooksEventsNotNewOnes() {
        TestBook book;
        book.add(QDate(2026, 7, 1), 0, QStringLiteral("Bollo"));
        book.add(QDate(2026, 7, 2), 7, QStringLiteral("Palestra"));
        const qint64 gone = book.add(QDate(2026, 7, 3), 0, QStringLiteral("Cancellato dopo"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("libro.ics"));
        QCOMPARE(
            runInProcess({QStringLiteral("export"), QStringLiteral("--ics"), file, QStringLiteral("--db"), book.path()})
                .code,
            0);
        const QStringList exported = exportedUids(book);
        QCOMPARE(exported.size(), 3);
        // Changed and deleted in the book after the export, never synced.
        QCOMPARE(
            runInProcess({QStringLiteral("delete"), QString::number(gone), QStringLiteral("--db"), book.path()}).code,
            0);
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            const std::optional<Event> bollo = store.event(1);
            QVERIFY(bollo);
            Event changed = *bollo;
            changed.text = QStringLiteral("Bollo auto");
            QVERIFY(store.updateIfUnchanged(*bollo, changed));
        }
        const std::vector<StoredEvent> before = book.events();

        const ToolRun run = importIcs(book, file);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("Importato 1 evento.\n") + noneWithoutDays +
                              QStringLiteral("Non importati, UID già nel database: 2 (%1, %2).\n")
                                  .arg(exported.at(0), exported.at(1)));
        // The book's events stay as the book has them; the deleted one comes back under its UID.
        std::vector<StoredEvent> after = book.events();
        QCOMPARE(after.size(), std::size_t(3));
        QCOMPARE(std::vector<StoredEvent>(after.begin(), after.begin() + 2), before);
        QCOMPARE(after.back().info, QStringLiteral("Cancellato dopo"));
        QCOMPARE(uidsOf(book), QStringList{exported.at(2)});
        // So the next export names each event once.
        const QStringList again = exportedUids(book);
        QCOMPARE(again.size(), 3);
        QCOMPARE(QSet<QString>(again.cbegin(), again.cend()).size(), 3);
        QCOMPARE(QSet<QString>(again.cbegin(), again.cend()), QSet<QString>(exported.cbegin(), exported.cend()));
    }

    void import_textsOfAnExport_comeBackAsTheBookHadThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("imported");
        const QString spaces = QStringLiteral("  spazi davanti e dietro  ");
        QTest::newRow("spaces at both ends") << spaces << spaces;
        // Folded where the spaces are: the fold's own space is not the text's.
        const QString folded = QString(60, u'x') + QStringLiteral("       fine   ");
        QTest::newRow("spaces at a fold") << folded << folded;
        QTest::newRow("escapes") << QStringLiteral("a, b; c \\ d: e") << QStringLiteral("a, b; c \\ d: e");
        QTest::newRow("a line break") << QStringLiteral("prima\nseconda") << QStringLiteral("prima\nseconda");
        // iCalendar writes any line break as \n: the sync holds these the same as LF.
        QTest::newRow("CRLF") << QStringLiteral("prima\r\nseconda") << QStringLiteral("prima\nseconda");
        QTest::newRow("a CR alone") << QStringLiteral("prima\rseconda") << QStringLiteral("prima\nseconda");
    }
    void import_textsOfAnExport_comeBackAsTheBookHadThem() {
        QFETCH(QString, text);
        QFETCH(QString, imported);
        TestBook source;
        source.add(QDate(2026, 7, 1), 0, text);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("libro.ics"));
        QCOMPARE(runInProcess(
                     {QStringLiteral("export"), QStringLiteral("--ics"), file, QStringLiteral("--db"), source.path()})
                     .code,
                 0);
        TestBook book;
        QCOMPARE(importIcs(book, file).code, 0);
        QCOMPARE(texts(book.events()), QStringList{imported});
        // The copy kept for the sync reads the same, so that a first sync finds no change.
        SyncLedger ledger;
        ledger.open(book.path(), TestBook::password);
        const QStringList uids = uidsOf(book);
        QCOMPARE(uids.size(), 1);
        QCOMPARE(readCalendarResource(ledger.serverCopy(uids.first()), today)->text, imported);
    }

    void import_textsAsOtherProgramsWriteThem_readAsTheyMean_data() {
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QString>("text");
        QTest::newRow("an escaped colon")
            << QByteArray("SUMMARY:ore 10\\:30\\, sala 2") << QStringLiteral("ore 10:30, sala 2");
        QTest::newRow("a CR inside") << QByteArray("SUMMARY:prima\rseconda") << QStringLiteral("prima\nseconda");
        QTest::newRow("spaces at both ends") << QByteArray("SUMMARY:  due  ") << QStringLiteral("  due  ");
    }
    void import_textsAsOtherProgramsWriteThem_readAsTheyMean() {
        QFETCH(QByteArray, summary);
        QFETCH(QString, text);
        TestBook book;
        QTemporaryDir dir;
        const QByteArray file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:testo@x\r\n"
                                "DTSTART;VALUE=DATE:20260701\r\n" +
                                summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QCOMPARE(importIcs(book, writeFile(dir, file)).code, 0);
        QCOMPARE(texts(book.events()), QStringList{text});
        SyncLedger ledger;
        ledger.open(book.path(), TestBook::password);
        QCOMPARE(readCalendarResource(ledger.serverCopy(QStringLiteral("testo@x")), today)->text, text);
    }

    void import_missingFileOrBook_isReported() {
        TestBook book;
        const QByteArray before = book.bytes();
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("manca.ics"));
        ToolRun run = importIcs(book, missing);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: il file %1 non esiste.\n").arg(missing));
        QCOMPARE(book.bytes(), before);

        const QString noBook = dir.filePath(QStringLiteral("db_vant.mdb"));
        run = runInProcess(
            {QStringLiteral("import-ics"), writeFile(dir, mixedCalendar()), QStringLiteral("--db"), noBook},
            {.today = today});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: il database %1 non esiste.\n").arg(noBook));
        QVERIFY(!QFile::exists(noBook));
    }

    void import_bookHeldByAnotherProgram_isRefusedAndLeftAsItWas() {
        TestBook book;
        const QByteArray before = book.bytes();
        BookLock holder(book.path());
        QCOMPARE(holder.tryLock(), BookLock::Outcome::Locked);
        QTemporaryDir dir;
        const ToolRun run = importIcs(book, writeFile(dir, mixedCalendar()));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("già aperto in un altro programma")), qPrintable(run.err));
        QCOMPARE(book.bytes(), before);
    }

    void import_usageError_showsTheHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList{};
        QTest::newRow("two files") << QStringList{QStringLiteral("a.ics"), QStringLiteral("b.ics")};
    }
    void import_usageError_showsTheHelp() {
        QFETCH(QStringList, arguments);
        const ToolRun run = runInProcess(QStringList{QStringLiteral("import-ics")} + arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(u"Uso: vant-db import-ics FILE.ics [--db PERCORSO]\n"), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestVantDbImportIcs)
#include "test_vant_db_import_ics.moc"
