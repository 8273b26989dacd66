// vant-db export: the iCalendar and CSV writers on their own (escaping, folding inside multi-byte
// characters, quoting, dates), the book's identifier in the store, and the command in-process and
// through the real binary: standard output and files, UIDs that survive edits and exports,
// refusals, usage errors and exit codes.
#include "core/error.h"
#include "store/book_identity.h"
#include "store/database.h"
#include "store/event_store.h"
#include "support/as_loaded.h"
#include "support/files.h"
#include "support/process_limits.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "tools/vant-db/calendar_writer.h"
#include "tools/vant-db/csv_writer.h"
#include "tools/vant-db/sorted_records.h"
#include "tools/vant-db/vant_db_command.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <cstring>
#include <grp.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vant;
using namespace vant::test;

namespace {

const QDateTime fixedNow(QDate(2026, 3, 1), QTime(8, 30, 5), QTimeZone::utc());
const QString fixedStamp = QStringLiteral("DTSTAMP:20260301T083005Z");
const QString crlf = QStringLiteral("\r\n");
const QString exportName = QStringLiteral("export");

// A text with every character that iCalendar escapes and CSV quotes, and one that neither does.
const QString trickyText = QStringLiteral("L'anno, il mese; poi\na capo \\ \"fine\"");
const QString trickyEscaped = QStringLiteral("L'anno\\, il mese\\; poi\\na capo \\\\ \"fine\"");

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The octets of the first character of a text in UTF-8.
qsizetype firstCharacterOctets(const QString& text) {
    if (text.isEmpty())
        return 0;
    const qsizetype units = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(units).toUtf8().size();
}

// The physical lines of a text whose lines all end in CRLF; fails on a bare CR or LF.
QStringList physicalLines(const QString& text) {
    [&] {
        QVERIFY2(text.endsWith(crlf), qPrintable(text.right(20)));
        QCOMPARE(text.count(u'\n'), text.count(crlf));
        QCOMPARE(text.count(u'\r'), text.count(crlf));
    }();
    QStringList lines = text.split(crlf);
    lines.removeLast();
    return lines;
}

// Content lines as RFC 5545 unfolds them: a CRLF followed by one space is removed.
QStringList unfolded(const QString& text) {
    QString joined = text;
    joined.replace(crlf + u' ', QString());
    return physicalLines(joined);
}

// Checks the folding rules on every physical line: at most 75 octets, valid UTF-8, continuations
// begin with one space, and no line is broken before it had to be.
void verifyFolding(const QStringList& lines) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray octets = lines.at(i).toUtf8();
        QVERIFY2(octets.size() <= 75, qPrintable(QStringLiteral("%1 octets: %2").arg(octets.size()).arg(lines.at(i))));
        QVERIFY(isValidUtf8(octets));
        QVERIFY2(!lines.at(i).startsWith(u"  "), qPrintable(lines.at(i)));
        if (i + 1 < lines.size() && lines.at(i + 1).startsWith(u' ')) {
            const qsizetype next = firstCharacterOctets(lines.at(i + 1).mid(1));
            QVERIFY2(octets.size() + next > 75, qPrintable(QStringLiteral("folded early: %1").arg(lines.at(i))));
        }
    }
}

// The lines from BEGIN:VEVENT to END:VEVENT, one list per event.
QList<QStringList> calendarEvents(const QStringList& lines) {
    QList<QStringList> events;
    for (const QString& line : lines) {
        if (line == u"BEGIN:VEVENT")
            events.append(QStringList());
        if (!events.isEmpty() && (events.last().isEmpty() || events.last().last() != u"END:VEVENT"))
            events.last().append(line);
    }
    return events;
}

// The value of the first line of an event with this name.
QString propertyValue(const QStringList& event, const QString& name) {
    for (const QString& line : event)
        if (line.startsWith(name + u':'))
            return line.mid(name.size() + 1);
    return QStringLiteral("<none>");
}

// Reads a CSV text by RFC 4180: records end in CRLF, a quoted field may hold commas, CRLF and
// doubled quotes. Nothing when the text breaks the rules.
std::optional<QList<QStringList>> readCsv(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    bool atFieldStart = true;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (atFieldStart && c == u'"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::nullopt;
                if (text.at(i) == u'"') {
                    if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            atFieldStart = false;
            if (i < text.size() && text.at(i) != u',' && text.at(i) != u'\r')
                return std::nullopt;
            continue;
        }
        if (c == u',') {
            record.append(field);
            field.clear();
            atFieldStart = true;
            ++i;
        } else if (c == u'\r') {
            if (i + 1 >= text.size() || text.at(i + 1) != u'\n')
                return std::nullopt;
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            atFieldStart = true;
            i += 2;
        } else if (c == u'\n' || c == u'"') {
            return std::nullopt;
        } else {
            field += c;
            atFieldStart = false;
            ++i;
        }
    }
    if (!record.isEmpty() || !field.isEmpty())
        return std::nullopt; // the last record has no CRLF
    return records;
}

// The records of an export as a program reads them back: one apostrophe taken off the front of
// each text.
std::optional<QList<QStringList>> readCsvText(const QString& text) {
    std::optional<QList<QStringList>> records = readCsv(text);
    if (!records)
        return records;
    for (qsizetype row = 1; row < records->size(); ++row) {
        if ((*records)[row].size() < 4)
            continue;
        QString& info = (*records)[row][3];
        if (info.startsWith(u'\''))
            info.remove(0, 1);
    }
    return records;
}

QString storedIdentifier(const QString& path) {
    Database database;
    database.open(path, TestBook::password);
    Statement value = database.prepare("SELECT value FROM vant_info WHERE name = 'book-id'");
    return value.step() ? value.text(0) : QString();
}

QStringList tables(const QString& path) {
    Database database;
    database.open(path, TestBook::password);
    Statement names = database.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    QStringList result;
    while (names.step())
        result << names.text(0);
    return result;
}

// Records and keys of the sorter's tests: keys of a few bytes from an alphabet with the lowest and
// highest byte, many of them equal or the start of another, and records that say where they came.
std::vector<std::pair<QByteArray, QByteArray>> sorterInput(int count) {
    const char alphabet[] = {'\x00', '\x01', 'a', 'b', '\xff'};
    std::vector<std::pair<QByteArray, QByteArray>> input;
    quint32 state = 12345;
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < count; ++i) {
        QByteArray key;
        for (quint32 length = next() % 4; length > 0; --length)
            key += alphabet[next() % sizeof alphabet];
        input.emplace_back(key, QByteArray("record ") + QByteArray::number(i) + QByteArray(int(next() % 50), '.'));
    }
    return input;
}

bool keyBefore(const QByteArray& one, const QByteArray& other) {
    const int order = std::memcmp(one.constData(), other.constData(), std::size_t(std::min(one.size(), other.size())));
    return order < 0 || (order == 0 && one.size() < other.size());
}

// The descriptors of this process that lead to a file in folder that has no name.
QStringList unnamedFilesIn(const QString& folder) {
    QStringList found;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        if (target.startsWith(folder + u'/') && target.endsWith(QStringLiteral(" (deleted)")))
            found << descriptors.filePath(fd);
    }
    return found;
}

// A book of count events that an export with little memory sorts in many runs: due dates out of ID
// order, and among them what other programs may store (a fraction, a text for a due date, a text
// that is not UTF-8), and the sync's UIDs on some events; each text is followed by padding letters.
void fillLargeBook(TestBook& book, int count, int padding = 0) {
    std::vector<Event> events;
    for (int i = 1; i <= count; ++i)
        events.push_back(Event{i, QDate(2026, 1, 1).addDays((i * 37) % 400), i % 4 == 0 ? 7 : 0,
                               QStringLiteral("evento %1, città \"%2\"").arg(i).arg(i % 13) + QString(padding, u'z'),
                               std::nullopt});
    {
        EventStore store;
        store.open(book.path(), TestBook::password);
        store.addAll(events);
    }
    Database database;
    database.open(book.path(), TestBook::password);
    database.execute("UPDATE dati SET scadenza = scadenza + 0.5 WHERE ID = 5");
    database.execute("UPDATE dati SET scadenza = '46100 circa' WHERE ID = 6");
    database.execute("UPDATE dati SET info = CAST(x'41ff42e282' AS TEXT) WHERE ID = 7");
    database.execute("UPDATE dati SET davi = scadenza WHERE ID % 5 = 0");
    database.execute("CREATE TABLE vant_sync_item (uid TEXT PRIMARY KEY, event_id INTEGER UNIQUE, href TEXT)");
    database.execute("INSERT INTO vant_sync_item SELECT 'dal-telefono-' || ID || ',;', ID, '' FROM dati "
                     "WHERE ID % 9 = 0");
}

// The book's IDs in the order of the list of every event, as the engine keeps it.
QStringList idsByDueDate(const QString& path) {
    Database database;
    database.open(path, TestBook::password);
    Statement ids = database.prepare("SELECT ID FROM dati ORDER BY scadenza, ID");
    QStringList result;
    while (ids.step())
        result << QString::number(ids.integer(0));
    return result;
}

// The UID of every exported event, by the event's text.
QMap<QString, QString> uidsBySummary(const QString& calendar) {
    QMap<QString, QString> uids;
    for (const QStringList& event : calendarEvents(unfolded(calendar)))
        uids.insert(propertyValue(event, QStringLiteral("SUMMARY")), propertyValue(event, QStringLiteral("UID")));
    return uids;
}

} // namespace

class TestVantDbExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo(toolBinaryPath).isExecutable(), qPrintable(toolBinaryPath)); }

    // --- The iCalendar writer on its own ---

    void calendar_beginAndEnd_wrapOneCalendar() {
        const CalendarWriter writer(QStringLiteral("libro"), fixedNow);
        QCOMPARE(physicalLines(writer.begin()),
                 (QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                              QStringLiteral("PRODID:-//Vant//vant-db//IT"), QStringLiteral("CALSCALE:GREGORIAN")}));
        QCOMPARE(writer.end(), QStringLiteral("END:VCALENDAR\r\n"));
    }

    void calendar_event_isOneAllDayEvent_data() {
        QTest::addColumn<Event>("event");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no repeat") << Event{12, QDate(2027, 3, 5), 0, QStringLiteral("Pagare"), std::nullopt}
                                   << QStringList{QStringLiteral("BEGIN:VEVENT"),
                                                  QStringLiteral("UID:12-a1b2@vant"),
                                                  fixedStamp,
                                                  QStringLiteral("DTSTART;VALUE=DATE:20270305"),
                                                  QStringLiteral("DTEND;VALUE=DATE:20270306"),
                                                  QStringLiteral("SUMMARY:Pagare"),
                                                  QStringLiteral("END:VEVENT")};
        QTest::newRow("every 7 days, end of year")
            << Event{3, QDate(2026, 12, 31), 7, QStringLiteral("Bollo"), QDate(2026, 12, 24)}
            << QStringList{QStringLiteral("BEGIN:VEVENT"),
                           QStringLiteral("UID:3-a1b2@vant"),
                           fixedStamp,
                           QStringLiteral("DTSTART;VALUE=DATE:20261231"),
                           QStringLiteral("DTEND;VALUE=DATE:20270101"),
                           QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=7"),
                           QStringLiteral("SUMMARY:Bollo"),
                           QStringLiteral("END:VEVENT")};
        QTest::newRow("leap day, year 100, negative interval")
            << Event{4, QDate(100, 2, 28), -3, QString(), std::nullopt}
            << QStringList{QStringLiteral("BEGIN:VEVENT"),
                           QStringLiteral("UID:4-a1b2@vant"),
                           fixedStamp,
                           QStringLiteral("DTSTART;VALUE=DATE:01000228"),
                           QStringLiteral("DTEND;VALUE=DATE:01000301"),
                           QStringLiteral("SUMMARY:"),
                           QStringLiteral("END:VEVENT")};
        // The day after has no four-digit year: the event lasts a day all the same.
        QTest::newRow("last storable day") << Event{5, QDate(9999, 12, 31), 1, QStringLiteral("Fine"), std::nullopt}
                                           << QStringList{QStringLiteral("BEGIN:VEVENT"),
                                                          QStringLiteral("UID:5-a1b2@vant"),
                                                          fixedStamp,
                                                          QStringLiteral("DTSTART;VALUE=DATE:99991231"),
                                                          QStringLiteral("DURATION:P1D"),
                                                          QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=1"),
                                                          QStringLiteral("SUMMARY:Fine"),
                                                          QStringLiteral("END:VEVENT")};
    }

    void calendar_event_isOneAllDayEvent() {
        QFETCH(Event, event);
        QFETCH(QStringList, expected);
        const CalendarWriter writer(QStringLiteral("a1b2"), fixedNow);
        QCOMPARE(physicalLines(writer.event(event)), expected);
    }

    void calendar_stamp_isWrittenInUtc() {
        const QDateTime inRome(QDate(2026, 7, 1), QTime(0, 15, 0), QTimeZone("Europe/Rome"));
        QVERIFY(inRome.isValid());
        const CalendarWriter writer(QStringLiteral("x"), inRome);
        const QStringList lines = physicalLines(writer.event(Event{1, QDate(2026, 7, 1), 0, QString(), {}}));
        QVERIFY2(lines.contains(u"DTSTAMP:20260630T221500Z"), qPrintable(lines.join(u'|')));
    }

    void calendar_dateOutsideFourDigitYears_isRefused() {
        const CalendarWriter writer(QStringLiteral("x"), fixedNow);
        try {
            writer.event(Event{77, QDate(10000, 1, 1), 0, QStringLiteral("Lontano"), {}});
            QFAIL("no error");
        } catch (const Error& error) {
            QCOMPARE(error.number(), ErrorNumber::invalidValue);
            QVERIFY2(error.description().contains(u"77"), qPrintable(error.description()));
        }
    }

    void calendar_escapeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("apostrophe, comma, semicolon, newline, backslash") << trickyText << trickyEscaped;
        QTest::newRow("CRLF and CR are one line break each") << "uno\r\ndue\rtre\n\nquattro"
                                                             << "uno\\ndue\\ntre\\n\\nquattro";
        QTest::newRow("an escape already written is escaped again") << "a\\nb\\,c"
                                                                    << "a\\\\nb\\\\\\,c";
        QTest::newRow("tab kept, other controls become spaces") << QStringLiteral("a\tb\x01"
                                                                                  "c\x7f"
                                                                                  "d")
                                                                << QStringLiteral("a\tb c d");
        QTest::newRow("colon, quotes and accents as they are") << "Città: \"è\" 10€ 😀"
                                                               << "Città: \"è\" 10€ 😀";
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << QString(QChar(0xFFFD)) + u'x';
    }

    void calendar_escapeText() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(CalendarWriter::escapeText(text), escaped);
        const Event event{1, QDate(2026, 1, 1), 0, text, std::nullopt};
        const QStringList lines = unfolded(CalendarWriter(QStringLiteral("x"), fixedNow).event(event));
        QCOMPARE(propertyValue(lines, QStringLiteral("SUMMARY")), escaped);
    }

    void calendar_longText_isFoldedBetweenCharacters_data() {
        QTest::addColumn<QString>("text");
        // "SUMMARY:" is 8 octets: 66 more fill the line to 74, so a character of 2 octets or more
        // would end past 75.
        QTest::newRow("2 octets across the end") << QString(66, u'a') + QStringLiteral("èèè");
        QTest::newRow("3 octets across the end") << QString(65, u'a') + QStringLiteral("€€€");
        QTest::newRow("3 octets, one octet past") << QString(67, u'a') + QStringLiteral("€€€");
        QTest::newRow("4 octets across the end") << QString(64, u'a') + QStringLiteral("😀😀");
        QTest::newRow("4 octets ending on 75") << QString(63, u'a') + QStringLiteral("😀😀");
        QTest::newRow("exactly 75 octets, no fold") << QString(67, u'a');
        QTest::newRow("76 octets") << QString(68, u'a');
        QTest::newRow("many lines of multi-byte characters") << QString(100, QChar(0x20AC)) + QString(90, u'è');
        QTest::newRow("escapes on the edge") << QString(66, u'a') + QStringLiteral(",;\n\\è") + QString(80, u';');
        QTest::newRow("emoji on every continuation") << QString(12, u'a') + QStringLiteral("😀").repeated(60);
    }

    void calendar_longText_isFoldedBetweenCharacters() {
        QFETCH(QString, text);
        const QString line = QStringLiteral("SUMMARY:") + CalendarWriter::escapeText(text);
        const QString folded = CalendarWriter::foldLine(line);
        const QStringList lines = physicalLines(folded);
        verifyFolding(lines);
        for (qsizetype i = 1; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(u' '), qPrintable(lines.at(i)));
        QCOMPARE(lines.size() > 1, line.toUtf8().size() > 75);
        QCOMPARE(unfolded(folded), QStringList{line});

        // The same inside a whole event.
        const QString event =
            CalendarWriter(QStringLiteral("x"), fixedNow).event(Event{9, QDate(2026, 5, 1), 0, text, std::nullopt});
        verifyFolding(physicalLines(event));
        QCOMPARE(propertyValue(unfolded(event), QStringLiteral("SUMMARY")), CalendarWriter::escapeText(text));
    }

    void calendar_longUid_isFolded() {
        const QString identifier = QString(90, u'x');
        const CalendarWriter writer(identifier, fixedNow);
        const QString event = writer.event(Event{123456, QDate(2026, 5, 1), 0, QStringLiteral("t"), std::nullopt});
        verifyFolding(physicalLines(event));
        QCOMPARE(propertyValue(unfolded(event), QStringLiteral("UID")),
                 QStringLiteral("123456-") + identifier + QStringLiteral("@vant"));
        QCOMPARE(writer.uid(123456), QStringLiteral("123456-") + identifier + QStringLiteral("@vant"));
    }

    // --- The CSV writer on its own ---

    void csv_header_namesTheColumns() {
        QCOMPARE(CsvWriter().begin(), QStringLiteral("ID,scadenza,rip,info,davi,unita,ogni\r\n"));
        QVERIFY(CsvWriter().end().isEmpty());
    }

    void csv_event_isOneRecord_data() {
        QTest::addColumn<Event>("event");
        QTest::addColumn<QString>("record");
        QTest::newRow("plain, no last move")
            << Event{12, QDate(2027, 3, 5), 0, QStringLiteral("Pagare"), {}} << "12,2027-03-05,0,Pagare,,gg,0\r\n";
        QTest::newRow("last move") << Event{3, QDate(2026, 12, 31), 7, QStringLiteral("Bollo"), QDate(2026, 12, 24)}
                                   << "3,2026-12-31,7,Bollo,2026-12-24,gg,7\r\n";
        QTest::newRow("year 100, empty text")
            << Event{4, QDate(100, 1, 9), -3, QString(), {}} << "4,0100-01-09,-3,,,gg,-3\r\n";
        QTest::newRow("comma") << Event{5, QDate(2026, 1, 1), 0, QStringLiteral("a,b"), {}}
                               << "5,2026-01-01,0,\"a,b\",,gg,0\r\n";
        QTest::newRow("quotes doubled") << Event{6, QDate(2026, 1, 1), 0, QStringLiteral("il \"vero\""), {}}
                                        << "6,2026-01-01,0,\"il \"\"vero\"\"\",,gg,0\r\n";
        QTest::newRow("line breaks kept") << Event{7, QDate(2026, 1, 1), 0, QStringLiteral("a\nb\r\nc\rd"), {}}
                                          << "7,2026-01-01,0,\"a\nb\r\nc\rd\",,gg,0\r\n";
        QTest::newRow("semicolon, apostrophe, spaces, accents unquoted")
            << Event{8, QDate(2026, 1, 1), 0, QStringLiteral(" l'è; 😀 "), {}} << "8,2026-01-01,0, l'è; 😀 ,,gg,0\r\n";
        // A spreadsheet would run these as formulas: an apostrophe keeps each a text.
        QTest::newRow("formula") << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("=1+1"), {}}
                                 << "9,2026-01-01,0,'=1+1,,gg,0\r\n";
        QTest::newRow("plus") << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("+39 333"), {}}
                              << "9,2026-01-01,0,'+39 333,,gg,0\r\n";
        QTest::newRow("minus") << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("-5"), {}}
                               << "9,2026-01-01,0,'-5,,gg,0\r\n";
        QTest::newRow("at") << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("@SOMMA(A1)"), {}}
                            << "9,2026-01-01,0,'@SOMMA(A1),,gg,0\r\n";
        QTest::newRow("tab") << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("\t=1"), {}}
                             << "9,2026-01-01,0,'\t=1,,gg,0\r\n";
        QTest::newRow("carriage return, quoted")
            << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("\r=1"), {}} << "9,2026-01-01,0,\"'\r=1\",,gg,0\r\n";
        QTest::newRow("formula with a comma, quoted")
            << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("=A1,B1"), {}} << "9,2026-01-01,0,\"'=A1,B1\",,gg,0\r\n";
        QTest::newRow("apostrophe first gets one more")
            << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("'90"), {}} << "9,2026-01-01,0,''90,,gg,0\r\n";
        QTest::newRow("those characters later, untouched")
            << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("a=b+c-d@e'"), {}}
            << "9,2026-01-01,0,a=b+c-d@e',,gg,0\r\n";
        QTest::newRow("line feed first, quoted only")
            << Event{9, QDate(2026, 1, 1), 0, QStringLiteral("\n=1"), {}} << "9,2026-01-01,0,\"\n=1\",,gg,0\r\n";
    }

    void csv_event_isOneRecord() {
        QFETCH(Event, event);
        QFETCH(QString, record);
        QCOMPARE(CsvWriter().event(event), record);
    }

    void csv_trickyTexts_readBackAsTheyWere() {
        const std::vector<Event> events{
            {1, QDate(2026, 1, 1), 0, trickyText, std::nullopt},
            {2, QDate(2026, 1, 2), 30, QStringLiteral("\"\""), QDate(2025, 12, 3)},
            {3, QDate(2026, 1, 3), 1, QStringLiteral(",\r\n,"), std::nullopt},
            {4, QDate(2026, 1, 4), 2, QStringLiteral("\""), std::nullopt},
            {5, QDate(2026, 1, 5), 3, QString(), std::nullopt},
            {6, QDate(2026, 1, 6), 4, QStringLiteral("fine\n"), std::nullopt},
            {7, QDate(2026, 1, 7), 0, QStringLiteral("=HYPERLINK(\"x\")"), std::nullopt},
            {8, QDate(2026, 1, 8), 0, QStringLiteral("''"), std::nullopt},
            {9, QDate(2026, 1, 9), 0, QStringLiteral("\r\n-1"), std::nullopt},
        };
        const CsvWriter writer;
        QString text = writer.begin();
        for (const Event& event : events)
            text += writer.event(event);
        const std::optional<QList<QStringList>> records = readCsvText(text);
        QVERIFY(records);
        QList<QStringList> expected{{QStringLiteral("ID"), QStringLiteral("scadenza"), QStringLiteral("rip"),
                                     QStringLiteral("info"), QStringLiteral("davi"), QStringLiteral("unita"),
                                     QStringLiteral("ogni")}};
        for (const Event& event : events)
            expected.append({QString::number(event.id), event.due.toString(Qt::ISODate),
                             QString::number(event.repeatDays), event.text,
                             event.lastMoved ? event.lastMoved->toString(Qt::ISODate) : QString(), QStringLiteral("gg"),
                             QString::number(event.repeatDays)});
        QCOMPARE(*records, expected);
    }

    void csv_dateOutsideFourDigitYears_isRefused() {
        QVERIFY_THROWS_EXCEPTION(Error, CsvWriter().event(Event{8, QDate(-5, 1, 1), 0, QString(), {}}));
        QVERIFY_THROWS_EXCEPTION(Error,
                                 CsvWriter().event(Event{8, QDate(2026, 1, 1), 0, QString(), QDate(12000, 1, 1)}));
    }

    // --- The book's identifier in the store ---

    void identity_isStoredOnceInATableOfItsOwn() {
        TestBook book;
        const qint64 id = book.add(QDate(2026, 4, 1), 7, QStringLiteral("Pagare"));
        Database database;
        database.open(book.path(), TestBook::password);
        BookIdentity identity(database);
        QVERIFY(!identity.stored());
        QCOMPARE(tables(book.path()), QStringList{QStringLiteral("dati")});

        const QString identifier = identity.identifier();
        QVERIFY2(!QUuid::fromString(identifier).isNull(), qPrintable(identifier));
        QCOMPARE(identity.stored(), std::optional<QString>(identifier));
        QCOMPARE(identity.identifier(), identifier);
        QCOMPARE(BookIdentity(database).identifier(), identifier);
        QCOMPARE(storedIdentifier(book.path()), identifier);
        QCOMPARE(tables(book.path()), (QStringList{QStringLiteral("dati"), QStringLiteral("vant_info")}));

        // The book stays a book to the store, with its events as they were.
        EventStore store;
        store.open(book.path(), TestBook::password);
        QCOMPARE(store.bookIdentifier(), identifier);
        QCOMPARE(store.all()->size(), qint64(1));
        QCOMPARE(store.dueOn(QDate(2026, 4, 1)).at(0).id, id);
        QCOMPARE(book.events().size(), std::size_t(1));
    }

    void identity_differsFromBookToBook() {
        TestBook first;
        TestBook second;
        EventStore one;
        one.open(first.path(), TestBook::password);
        EventStore other;
        other.open(second.path(), TestBook::password);
        QVERIFY(one.bookIdentifier() != other.bookIdentifier());
    }

    void identity_readOnlyBookWithoutOne_failsAndWritesNothing() {
        TestBook book;
        const QByteArray before = book.bytes();
        Database database;
        database.open(book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
        try {
            BookIdentity(database).identifier();
            QFAIL("no error");
        } catch (const Error& error) {
            QVERIFY2(error.description().contains(u"non ha ancora un identificativo"), qPrintable(error.description()));
            QVERIFY(!error.description().contains(TestBook::password));
        }
        database.close();
        QCOMPARE(book.bytes(), before);
        QCOMPARE(tables(book.path()), QStringList{QStringLiteral("dati")});
    }

    void identity_readOnlyBookWithOne_readsIt() {
        TestBook book;
        EventStore store;
        store.open(book.path(), TestBook::password);
        const QString identifier = store.bookIdentifier();
        store.close();
        Database database;
        database.open(book.path(), TestBook::password, {.access = OpenOptions::Access::ReadOnly});
        QCOMPARE(BookIdentity(database).identifier(), identifier);
    }

    // --- The command ---

    void export_calendarToStandardOutput_followsTheRules() {
        TestBook book;
        const qint64 tricky = book.add(QDate(2026, 5, 10), 0, trickyText);
        const qint64 weekly = book.add(QDate(2026, 4, 2), 7, QStringLiteral("Settimanale"));
        const ToolRun run = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                         {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QString identifier = storedIdentifier(book.path());
        QVERIFY2(!QUuid::fromString(identifier).isNull(), qPrintable(identifier));

        const QStringList lines = physicalLines(run.out);
        verifyFolding(lines);
        // By due date.
        QCOMPARE(lines, (QStringList{
                            QStringLiteral("BEGIN:VCALENDAR"),
                            QStringLiteral("VERSION:2.0"),
                            QStringLiteral("PRODID:-//Vant//vant-db//IT"),
                            QStringLiteral("CALSCALE:GREGORIAN"),
                            QStringLiteral("BEGIN:VEVENT"),
                            QStringLiteral("UID:%1-%2@vant").arg(weekly).arg(identifier),
                            fixedStamp,
                            QStringLiteral("DTSTART;VALUE=DATE:20260402"),
                            QStringLiteral("DTEND;VALUE=DATE:20260403"),
                            QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=7"),
                            QStringLiteral("SUMMARY:Settimanale"),
                            QStringLiteral("END:VEVENT"),
                            QStringLiteral("BEGIN:VEVENT"),
                            QStringLiteral("UID:%1-%2@vant").arg(tricky).arg(identifier),
                            fixedStamp,
                            QStringLiteral("DTSTART;VALUE=DATE:20260510"),
                            QStringLiteral("DTEND;VALUE=DATE:20260511"),
                            QStringLiteral("SUMMARY:") + trickyEscaped,
                            QStringLiteral("END:VEVENT"),
                            QStringLiteral("END:VCALENDAR"),
                        }));
    }

    void export_calendar_foldsALongTextInsideACharacter() {
        TestBook book;
        const QString text = QString(66, u'a') + QStringLiteral("è; €😀") + QString(40, QChar(0x20AC));
        book.add(QDate(2026, 5, 10), 0, text);
        const ToolRun run = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                         {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        const QStringList lines = physicalLines(run.out);
        verifyFolding(lines);
        QVERIFY(lines.contains(QStringLiteral("SUMMARY:") + QString(66, u'a')));
        QCOMPARE(propertyValue(calendarEvents(unfolded(run.out)).value(0), QStringLiteral("SUMMARY")),
                 CalendarWriter::escapeText(text));
    }

    void export_calendarUid_staysAcrossEditsAndExports() {
        TestBook book;
        const qint64 first = book.add(QDate(2026, 5, 10), 0, QStringLiteral("Prima"));
        const qint64 second = book.add(QDate(2026, 5, 11), 3, QStringLiteral("Seconda"));
        const ToolRun before = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                            {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(before.code, 0);
        const QMap<QString, QString> uids = uidsBySummary(before.out);
        QCOMPARE(uids.size(), 2);
        QVERIFY(uids.value(QStringLiteral("Prima")) != uids.value(QStringLiteral("Seconda")));

        const ToolRun again = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                           {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(again.out, before.out);

        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            QVERIFY(updateLoaded(store, first,
                                 Event{0, QDate(2027, 1, 20), 5, QStringLiteral("Prima, cambiata"), std::nullopt}));
            QVERIFY(updateLoaded(store, second,
                                 Event{0, QDate(2025, 2, 1), 0, QStringLiteral("Seconda; cambiata"), std::nullopt}));
        }
        const ToolRun after = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                           {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(after.code, 0);
        const QMap<QString, QString> edited = uidsBySummary(after.out);
        QCOMPARE(edited.value(QStringLiteral("Prima\\, cambiata")), uids.value(QStringLiteral("Prima")));
        QCOMPARE(edited.value(QStringLiteral("Seconda\\; cambiata")), uids.value(QStringLiteral("Seconda")));
        QVERIFY(after.out.contains(u"DTSTART;VALUE=DATE:20270120"));

        // Another book with the same events has UIDs of its own.
        TestBook other;
        other.add(QDate(2026, 5, 10), 0, QStringLiteral("Prima"));
        other.add(QDate(2026, 5, 11), 3, QStringLiteral("Seconda"));
        const ToolRun elsewhere = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                               {.programFolder = other.folder(), .now = fixedNow});
        const QMap<QString, QString> otherUids = uidsBySummary(elsewhere.out);
        QCOMPARE(otherUids.size(), 2);
        for (const QString& uid : otherUids)
            QVERIFY2(!uids.values().contains(uid), qPrintable(uid));
    }

    void export_csv_onlyReadsTheBook() {
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, trickyText);
        const QByteArray before = book.bytes();
        const ToolRun run = runInProcess({exportName, QStringLiteral("--csv"), QStringLiteral("-")},
                                         {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        QCOMPARE(book.bytes(), before);
        QCOMPARE(tables(book.path()), QStringList{QStringLiteral("dati")});
    }

    void export_csvToStandardOutput_readsBackAsTheRows() {
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, trickyText);
        book.add(QDate(2026, 5, 10), 7, QStringLiteral("stesso giorno, \"dopo\""));
        book.add(QDate(2026, 1, 2), 1, QStringLiteral("uno\r\ndue"));
        book.add(QDate(2026, 1, 3), 0, QStringLiteral("=1+1"));
        {
            // A last move, as the roll-forward leaves it.
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.addAll({Event{50, QDate(2026, 3, 3), 30, QStringLiteral("mossa"), QDate(2026, 3, 3)}});
        }
        const ToolRun run = runInProcess({exportName, QStringLiteral("--csv"), QStringLiteral("-")},
                                         {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const std::optional<QList<QStringList>> records = readCsvText(run.out);
        QVERIFY(records);
        QVERIFY2(run.out.contains(u",'=1+1,"), qPrintable(run.out));

        // Every row of the book, by due date and then ID.
        std::vector<StoredEvent> rows = book.events();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const StoredEvent& a, const StoredEvent& b) { return a.scadenza < b.scadenza; });
        QList<QStringList> expected{{QStringLiteral("ID"), QStringLiteral("scadenza"), QStringLiteral("rip"),
                                     QStringLiteral("info"), QStringLiteral("davi"), QStringLiteral("unita"),
                                     QStringLiteral("ogni")}};
        for (const StoredEvent& row : rows)
            expected.append({QString::number(row.id), row.scadenza.toString(Qt::ISODate), QString::number(row.rip),
                             row.info, row.davi ? row.davi->toString(Qt::ISODate) : QString(), QStringLiteral("gg"),
                             QString::number(row.rip)});
        QCOMPARE(rows.size(), std::size_t(5));
        QCOMPARE(*records, expected);
    }

    void export_manyEvents_areAllWrittenInOrder_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("ics") << "--ics";
        QTest::newRow("csv") << "--csv";
    }

    void export_manyEvents_areAllWrittenInOrder() {
        QFETCH(QString, option);
        TestBook book;
        // More than a few pages of reading, with due dates out of ID order.
        constexpr int count = 2503;
        std::vector<Event> events;
        for (int i = 1; i <= count; ++i)
            events.push_back(Event{i, QDate(2026, 1, 1).addDays((i * 37) % 500), i % 3,
                                   QStringLiteral("evento %1").arg(i), std::nullopt});
        {
            EventStore store;
            store.open(book.path(), TestBook::password);
            store.addAll(events);
        }
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.due < b.due || (a.due == b.due && a.id < b.id);
        });
        QStringList expectedTexts;
        for (const Event& event : events)
            expectedTexts << event.text;

        const ToolRun run =
            runInProcess({exportName, option, QStringLiteral("-")}, {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        QStringList texts;
        if (option == u"--csv") {
            const std::optional<QList<QStringList>> records = readCsvText(run.out);
            QVERIFY(records);
            for (qsizetype i = 1; i < records->size(); ++i)
                texts << records->at(i).at(3);
        } else {
            for (const QStringList& event : calendarEvents(unfolded(run.out)))
                texts << propertyValue(event, QStringLiteral("SUMMARY"));
        }
        QCOMPARE(texts.size(), qsizetype(count));
        QCOMPARE(texts, expectedTexts);
    }

    void export_emptyBook_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ics") << "--ics"
                             << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vant//vant-db//IT\r\n"
                                "CALSCALE:GREGORIAN\r\nEND:VCALENDAR\r\n";
        QTest::newRow("csv") << "--csv"
                             << "ID,scadenza,rip,info,davi,unita,ogni\r\n";
    }

    void export_emptyBook() {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        TestBook book;
        const ToolRun run =
            runInProcess({exportName, option, QStringLiteral("-")}, {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, expected);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void export_toFile_writesItWhole_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("bookByOption");
        QTest::newRow("ics, new file") << "--ics" << false << false << true;
        QTest::newRow("csv, new file") << "--csv" << false << false << false;
        QTest::newRow("ics, relative path") << "--ics" << true << false << false;
        QTest::newRow("csv, replaces a longer file") << "--csv" << false << true << true;
        QTest::newRow("ics, replaces a longer file") << "--ics" << true << true << false;
    }

    void export_toFile_writesItWhole() {
        QFETCH(QString, option);
        QFETCH(bool, relative);
        QFETCH(bool, existing);
        QFETCH(bool, bookByOption);
        TestBook book;
        book.add(QDate(2026, 5, 10), 7, trickyText);
        book.add(QDate(2026, 5, 9), 0, QStringLiteral("è ora"));
        QTemporaryDir outputs;
        const QString path = outputs.filePath(QStringLiteral("uscita.txt"));
        if (existing) {
            QVERIFY(writeFile(path, QByteArray(100000, 'x')));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(outputs.path());
        QStringList arguments{option, relative ? QStringLiteral("uscita.txt") : path};
        if (bookByOption)
            arguments << QStringLiteral("--db") << book.path();
        const ToolRun run = runInProcess(
            QStringList{exportName} + arguments,
            {.programFolder = bookByOption ? QStringLiteral("/nessuna/cartella") : book.folder(), .now = fixedNow});
        QDir::setCurrent(previousFolder);

        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("Esportati 2 eventi nel file %1\n").arg(path));
        const ToolRun printed =
            runInProcess({exportName, option, QStringLiteral("-")}, {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(fileBytes(path), printed.out.toUtf8());
        QVERIFY(!fileBytes(path).startsWith("\xEF\xBB\xBF"));
        // Nothing left beside it, such as a temporary file.
        QCOMPARE(entries(outputs.path()), QStringList{QStringLiteral("uscita.txt")});
        // A new file holds the events in clear, so it is private; one that was there keeps its mode.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, existing ? mode_t(0640) : mode_t(0600));
    }

    void export_oneEventToFile_saysSoInTheSingular() {
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("uno"));
        QTemporaryDir outputs;
        const QString path = outputs.filePath(QStringLiteral("uno.csv"));
        const ToolRun run = runInProcess({exportName, QStringLiteral("--csv"), path},
                                         {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("Esportato 1 evento nel file %1\n").arg(path));
    }

    void export_failure_leavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        for (const char* option : {"--ics", "--csv"}) {
            QTest::addRow("%s, wrong password", option) << option << "password"
                                                        << "Password non valida";
            QTest::addRow("%s, no book", option) << option << "no book"
                                                 << "il database MISSING non esiste.";
            QTest::addRow("%s, output is the book", option) << option << "book"
                                                            << "è il database stesso";
            QTest::addRow("%s, output is a folder", option) << option << "folder"
                                                            << "Impossibile scrivere il file";
            QTest::addRow("%s, no such folder", option) << option << "no folder"
                                                        << "Impossibile scrivere il file";
        }
    }

    void export_failure_leavesTheFileAsItWas() {
        QFETCH(QString, option);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("uno"));
        const QByteArray bookBefore = book.bytes();
        QTemporaryDir outputs;
        QString path = outputs.filePath(QStringLiteral("uscita"));
        const QByteArray old("vecchio contenuto\n");
        QVERIFY(writeFile(path, old));
        QString bookPath = book.path();
        QString password = TestBook::password;
        if (failure == u"password")
            password = QStringLiteral("sbagliata");
        else if (failure == u"no book")
            bookPath = outputs.filePath(QStringLiteral("manca.mdb"));
        else if (failure == u"book")
            path = book.folder() + QStringLiteral("/./db_vant.mdb");
        else if (failure == u"folder")
            path = outputs.path();
        else if (failure == u"no folder")
            path = outputs.filePath(QStringLiteral("manca/uscita"));

        const ToolRun run =
            runInProcess({exportName, option, path, QStringLiteral("--db"), bookPath},
                         {.programFolder = QStringLiteral("/nessuna"), .password = password, .now = fixedNow});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"vant-db: "), qPrintable(run.err));
        message.replace(QStringLiteral("MISSING"), bookPath);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.err.endsWith(u'\n'));
        QVERIFY(!run.err.contains(TestBook::password));
        QCOMPARE(fileBytes(outputs.filePath(QStringLiteral("uscita"))), old);
        QCOMPARE(entries(outputs.path()), QStringList{QStringLiteral("uscita")});
        QCOMPARE(book.bytes(), bookBefore);
        QCOMPARE(book.events().size(), std::size_t(1));
    }

    // check names the rows that the export then refuses, and the export writes nothing of them.
    void export_dateNoFormatHolds_writesNothingAndCheckNamesIt_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("lastMove");
        for (const char* option : {"--ics", "--csv"}) {
            QTest::addRow("%s, standard output", option) << option << false << false;
            QTest::addRow("%s, file", option) << option << true << false;
        }
        QTest::newRow("--csv, last move, standard output") << "--csv" << false << true;
        QTest::newRow("--csv, last move, file") << "--csv" << true << true;
    }
    void export_dateNoFormatHolds_writesNothingAndCheckNamesIt() {
        QFETCH(QString, option);
        QFETCH(bool, toFile);
        QFETCH(bool, lastMove);
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("prima"));
        const qint64 bad = lastMove ? book.add(QDate(2026, 5, 11), 1, QStringLiteral("mossa"))
                                    : book.addDay(std::numeric_limits<qint32>::min(), 0, QStringLiteral("remota"));
        if (lastMove) {
            Database database;
            database.open(book.path(), TestBook::password);
            database.execute(
                QStringLiteral("UPDATE dati SET davi = 2958466 WHERE ID = %1").arg(bad).toUtf8().constData());
        }
        book.add(QDate(2026, 5, 12), 0, QStringLiteral("dopo"));

        const ToolRun check = runInProcess({QStringLiteral("check"), QStringLiteral("--db"), book.path()});
        QCOMPARE(check.code, 1);
        QVERIFY2(check.err.contains(QStringLiteral("data che non si può esportare (1 evento con ID %1)").arg(bad)),
                 qPrintable(check.err));

        QTemporaryDir outputs;
        const QString path = outputs.filePath(QStringLiteral("uscita"));
        const ToolRun run =
            runInProcess({exportName, option, toFile ? path : QStringLiteral("-"), QStringLiteral("--db"), book.path()},
                         {.now = fixedNow});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("vant-db: L'evento %1 ha una data che non si può esportare.\n").arg(bad));
        QVERIFY(entries(outputs.path()).isEmpty());
    }

    // The identifier is stored by the first calendar export: a book that cannot be written refuses
    // it in words of its own, and still exports as CSV.
    void export_calendarOfAReadOnlyBookWithoutIdentifier_saysItNeedsWriting() {
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("uno"));
        QVERIFY(setMode(book.path(), 0444));
        QVERIFY(setMode(book.folder(), 0555));
        const ProgramForAnyUser tool(toolBinaryPath);
        QVERIFY(!tool.path().isEmpty());
        const auto runAsOther = [&](const QString& option) {
            QProcess process;
            process.setProcessEnvironment(toolEnvironment());
            // Root writes whatever the modes say: the tool runs as nobody.
            runAsNobodyWhenRoot(process);
            process.start(tool.path(), {exportName, option, QStringLiteral("-"), QStringLiteral("--db"), book.path()});
            return finishToolRun(process);
        };
        const ToolRun calendar = runAsOther(QStringLiteral("--ics"));
        const ToolRun csv = runAsOther(QStringLiteral("--csv"));
        QVERIFY(setMode(book.folder(), 0700));
        QVERIFY(setMode(book.path(), 0600));
        QVERIFY2(calendar.finished, qPrintable(calendar.err));
        QCOMPARE(calendar.err, QStringLiteral("vant-db: Il database non ha ancora un identificativo e si può solo "
                                              "leggere: la prima esportazione del calendario lo registra nel "
                                              "database, e richiede il permesso di scrittura sul file e sulla sua "
                                              "cartella.\n"));
        QCOMPARE(calendar.out, QString());
        QCOMPARE(calendar.code, 1);
        QCOMPARE(tables(book.path()), QStringList{QStringLiteral("dati")});
        QVERIFY2(csv.err.isEmpty(), qPrintable(csv.err));
        QCOMPARE(csv.code, 0);
        QVERIFY2(csv.out.contains(u"uno"), qPrintable(csv.out));
    }

    void export_calendarOfALockedBookWithoutIdentifier_failsWithoutAUid_data() {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("standard output") << false;
        QTest::newRow("file") << true;
    }

    void export_calendarOfALockedBookWithoutIdentifier_failsWithoutAUid() {
        QFETCH(bool, toFile);
        TestBook book;
        book.add(QDate(2026, 5, 10), 0, QStringLiteral("uno"));
        // Another program holds the book for writing past the wait: the identifier cannot be stored.
        Database writer;
        writer.open(book.path(), TestBook::password);
        writer.execute("BEGIN IMMEDIATE");
        QTemporaryDir outputs;
        const QString path = outputs.filePath(QStringLiteral("x.ics"));
        const ToolRun run = runInProcess({exportName, QStringLiteral("--ics"), toFile ? path : QStringLiteral("-")},
                                         {.programFolder = book.folder(), .now = fixedNow});
        writer.execute("ROLLBACK");
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"vant-db: Il database non ha ancora un identificativo"), qPrintable(run.err));
        QVERIFY2(run.err.contains(u"bloccato"), qPrintable(run.err));
        QVERIFY(entries(outputs.path()).isEmpty());
        QCOMPARE(tables(book.path()), QStringList{QStringLiteral("dati")});

        // A book that has its identifier exports while another program holds it for writing.
        QCOMPARE(runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                              {.programFolder = book.folder(), .now = fixedNow})
                     .code,
                 0);
        const QString identifier = storedIdentifier(book.path());
        writer.execute("BEGIN IMMEDIATE");
        const ToolRun locked = runInProcess({exportName, QStringLiteral("--ics"), QStringLiteral("-")},
                                            {.programFolder = book.folder(), .now = fixedNow});
        writer.execute("ROLLBACK");
        QCOMPARE(locked.code, 0);
        QVERIFY2(locked.out.contains(QStringLiteral("UID:1-%1@vant").arg(identifier)), qPrintable(locked.out));
    }

    void export_usageError_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("both formats") << QStringList{"--ics", "a.ics", "--csv", "a.csv"};
        QTest::newRow("ics without a file") << QStringList{"--ics"};
        QTest::newRow("csv without a file, book given") << QStringList{"--csv", "--db", "x.mdb"};
        QTest::newRow("empty file name") << QStringList{"--csv", ""};
        QTest::newRow("one too many") << QStringList{"--csv", "a.csv", "b.csv"};
        QTest::newRow("unknown option") << QStringList{"--json", "a.json"};
        QTest::newRow("book without a path") << QStringList{"--csv", "a.csv", "--db"};
        QTest::newRow("file only") << QStringList{"a.csv"};
    }

    void export_usageError() {
        QFETCH(QStringList, arguments);
        TestBook book;
        QTemporaryDir current;
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(current.path());
        const ToolRun run = runInProcess(QStringList{exportName} + arguments, {.programFolder = book.folder()});
        QDir::setCurrent(previousFolder);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(u"Uso: vant-db export --ics FILE|--csv FILE [--db PERCORSO]\n"),
                 qPrintable(run.err));
        QVERIFY(entries(current.path()).isEmpty());
        QCOMPARE(tables(book.path()), QStringList{QStringLiteral("dati")});
    }

    void export_help_isShownAlone() {
        QTemporaryDir dir;
        const ToolRun own = runInProcess({exportName, QStringLiteral("--help")}, {.programFolder = dir.path()});
        QCOMPARE(own.code, 0);
        QVERIFY2(own.out.startsWith(u"Uso: vant-db export --ics FILE|--csv FILE [--db PERCORSO]\n"),
                 qPrintable(own.out));
        QVERIFY(own.out.contains(u"standard output"));
        const ToolRun all = runInProcess({QStringLiteral("--help")}, {.programFolder = dir.path()});
        QCOMPARE(all.code, 0);
        QVERIFY(all.out.contains(own.out));
    }

    void export_binary_writesCrlfUtf8ToStandardOutput_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("ics") << "--ics";
        QTest::newRow("csv") << "--csv";
    }

    void export_binary_writesCrlfUtf8ToStandardOutput() {
        QFETCH(QString, option);
        TestBook book;
        book.add(QDate(2026, 5, 10), 7, trickyText);
        book.add(QDate(2026, 5, 11), 0, QString(66, u'a') + QStringLiteral("èèè€😀") + QString(40, u'ò'));
        const ToolRun run = runBinary({exportName, option, QStringLiteral("-"), QStringLiteral("--db"), book.path()},
                                      toolEnvironment(), book.folder());
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(isValidUtf8(run.outBytes));
        QVERIFY(!run.outBytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(run.outBytes.endsWith("\r\n"));

        // The same bytes as in-process, but for the moment of the export.
        QString expected =
            runInProcess({exportName, option, QStringLiteral("-")}, {.programFolder = book.folder(), .now = fixedNow})
                .out;
        QString actual = run.out;
        if (option == u"--ics") {
            const QRegularExpression stamp(QStringLiteral("^DTSTAMP:\\d{8}T\\d{6}Z$"));
            for (const QString& line : physicalLines(actual))
                if (line.startsWith(u"DTSTAMP"))
                    QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            // Every line ends in CRLF: the text's own line breaks are escaped.
            QCOMPARE(run.outBytes.count('\n'), run.outBytes.count("\r\n"));
            verifyFolding(physicalLines(actual));
            const QRegularExpression anyStamp(QStringLiteral("DTSTAMP:[^\\r]*"), QRegularExpression::MultilineOption);
            actual.replace(anyStamp, QStringLiteral("DTSTAMP"));
            expected.replace(anyStamp, QStringLiteral("DTSTAMP"));
        }
        QCOMPARE(actual, expected);
    }

    // --- The sorting of a large book, a part at a time ---

    void sortedRecords_giveTheRecordsInKeyOrder_data() {
        QTest::addColumn<qsizetype>("memory");
        QTest::addColumn<int>("leastRuns");
        QTest::addColumn<int>("mostRuns");
        QTest::newRow("all in memory") << qsizetype(1) << 0 << 0;
        QTest::newRow("several runs") << qsizetype(2000) << 2 << SortedRecords::mostMerged;
        QTest::newRow("more runs than one merge reads") << qsizetype(1) << SortedRecords::mostMerged + 1 << 100000;
    }

    void sortedRecords_giveTheRecordsInKeyOrder() {
        QFETCH(qsizetype, memory);
        QFETCH(int, leastRuns);
        QFETCH(int, mostRuns);
        const QTemporaryDir scratch;
        const int count = 700;
        const std::vector<std::pair<QByteArray, QByteArray>> input = sorterInput(count);
        // Of equal keys, the records in the order they came.
        std::vector<std::pair<QByteArray, QByteArray>> expected = input;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& one, const auto& other) { return keyBefore(one.first, other.first); });
        QVERIFY(expected != input);

        SortedRecords sorted(scratch.path(), leastRuns == 0 ? qsizetype(1) << 20 : memory);
        for (const auto& [key, record] : input)
            sorted.add(key, record);
        QList<QByteArray> records;
        sorted.readInOrder([&records](QByteArrayView record) { records << record.toByteArray(); });
        QVERIFY2(sorted.runCount() >= leastRuns && sorted.runCount() <= mostRuns,
                 qPrintable(QString::number(sorted.runCount())));
        QCOMPARE(records.size(), qsizetype(count));
        for (int i = 0; i < count; ++i)
            QCOMPARE(records.at(i), expected[std::size_t(i)].second);
    }

    // The runs on the disk hold no text in clear and have no name in the folder, during the sort and after.
    void sortedRecords_scratchFile_holdsNoClearTextAndNoName() {
        const QTemporaryDir scratch;
        const QByteArray secret("Dentista Rossi, via Roma 12");
        std::optional<SortedRecords> sorted(std::in_place, scratch.path(), 256);
        for (int i = 0; i < 200; ++i)
            sorted->add(QByteArray::number(1000 - i), secret + QByteArray::number(i));
        QVERIFY(sorted->runCount() > 1);
        QCOMPARE(entries(scratch.path()), QStringList());
        const QStringList unnamed = unnamedFilesIn(QFileInfo(scratch.path()).canonicalFilePath());
        QCOMPARE(unnamed.size(), qsizetype(1));
        const QByteArray onDisk = fileBytes(unnamed.first());
        QVERIFY(onDisk.size() > 200 * secret.size());
        QVERIFY(!onDisk.contains("Dentista"));
        QVERIFY(!onDisk.contains("Rossi"));
        int count = 0;
        sorted->readInOrder([&](QByteArrayView record) {
            QVERIFY(record.startsWith(secret));
            ++count;
        });
        QCOMPARE(count, 200);
        sorted.reset();
        QVERIFY(unnamedFilesIn(QFileInfo(scratch.path()).canonicalFilePath()).isEmpty());
        QCOMPARE(entries(scratch.path()), QStringList());
    }

    // An export with little memory sorts the book in many runs on the disk, merged again in one
    // or two passes, and writes what it writes when it sorts the book in memory: the list of every
    // event in the engine's order, the sync's UIDs, the texts in UTF-8. Nothing is left beside the file.
    void export_manyRuns_writesWhatOneRunWrites_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<qsizetype>("memory");
        for (const char* option : {"--ics", "--csv"}) {
            QTest::addRow("%s, standard output, several runs", option) << option << false << qsizetype(4096);
            QTest::addRow("%s, file, several runs", option) << option << true << qsizetype(4096);
            QTest::addRow("%s, file, a run an event", option) << option << true << qsizetype(1);
        }
    }

    void export_manyRuns_writesWhatOneRunWrites() {
        QFETCH(QString, option);
        QFETCH(bool, toFile);
        QFETCH(qsizetype, memory);
        TestBook book;
        fillLargeBook(book, 700);
        const ToolRun inMemory =
            runInProcess({exportName, option, QStringLiteral("-")}, {.programFolder = book.folder(), .now = fixedNow});
        QCOMPARE(inMemory.code, 0);

        QTemporaryDir outputs;
        const QString path = outputs.filePath(QStringLiteral("eventi"));
        const ToolRun run = runInProcess({exportName, option, toFile ? path : QStringLiteral("-")},
                                         {.programFolder = book.folder(), .now = fixedNow, .exportMemory = memory});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString written = toFile ? QString::fromUtf8(fileBytes(path)) : run.out;
        QCOMPARE(written, inMemory.out);
        QCOMPARE(entries(outputs.path()), toFile ? QStringList{QStringLiteral("eventi")} : QStringList());

        if (option == u"--csv") {
            const std::optional<QList<QStringList>> records = readCsvText(written);
            QVERIFY(records);
            QStringList ids;
            for (qsizetype i = 1; i < records->size(); ++i)
                ids << records->at(i).at(0);
            QCOMPARE(ids, idsByDueDate(book.path()));
            QVERIFY(records->at(ids.indexOf(QStringLiteral("7")) + 1).at(3).contains(QChar::ReplacementCharacter));
        } else {
            const QMap<QString, QString> uids = uidsBySummary(written);
            QCOMPARE(uids.value(QStringLiteral("evento 18\\, città \"5\"")), QStringLiteral("dal-telefono-18\\,\\;"));
            QCOMPARE(calendarEvents(unfolded(written)).size(), qsizetype(700));
        }
    }

    // An event that no format can hold, in a book sorted in many runs, stops the export before
    // anything is written, wherever it stands in the order: standard output stays empty (more than
    // a chunk of output would come before the last), a file keeps what it held, and nothing is left
    // beside it.
    void export_eventNoFormatHoldsAmidManyRuns_writesNothing_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("change");
        for (const char* option : {"--ics", "--csv"})
            for (const char* target : {"standard output", "new file", "old file"}) {
                QTest::addRow("%s, %s, the first", option, target)
                    << option << target << "UPDATE dati SET scadenza = -2147483648 WHERE ID = 350";
                QTest::addRow("%s, %s, the last", option, target)
                    << option << target << "UPDATE dati SET scadenza = 3000000 WHERE ID = 350";
            }
        QTest::newRow("--csv, standard output, its last move in the middle")
            << "--csv"
            << "standard output"
            << "UPDATE dati SET davi = 3000000 WHERE ID = 350";
    }

    void export_eventNoFormatHoldsAmidManyRuns_writesNothing() {
        QFETCH(QString, option);
        QFETCH(QString, target);
        QFETCH(QString, change);
        TestBook book;
        fillLargeBook(book, 700, 4000);
        {
            Database database;
            database.open(book.path(), TestBook::password);
            database.execute(change.toUtf8().constData());
        }
        QTemporaryDir outputs;
        const QString path = outputs.filePath(QStringLiteral("eventi"));
        const QByteArray old("vecchio contenuto\n");
        if (target == u"old file")
            QVERIFY(writeFile(path, old));
        const ToolRun run =
            runInProcess({exportName, option, target == u"standard output" ? QStringLiteral("-") : path},
                         {.programFolder = book.folder(), .now = fixedNow, .exportMemory = 65536});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("vant-db: L'evento 350 ha una data che non si può esportare.\n"));
        QCOMPARE(entries(outputs.path()),
                 target == u"old file" ? QStringList{QStringLiteral("eventi")} : QStringList());
        if (target == u"old file")
            QCOMPARE(fileBytes(path), old);
    }

    void export_binary_toFile() {
        TestBook book;
        book.add(QDate(2026, 5, 10), 7, trickyText);
        QTemporaryDir outputs;
        const ToolRun run = runBinary(
            {exportName, QStringLiteral("--csv"), QStringLiteral("eventi.csv"), QStringLiteral("--db"), book.path()},
            toolEnvironment(), outputs.path());
        QCOMPARE(run.code, 0);
        const QString path = outputs.filePath(QStringLiteral("eventi.csv"));
        QCOMPARE(run.out, QStringLiteral("Esportato 1 evento nel file %1\n").arg(path));
        const std::optional<QList<QStringList>> records = readCsv(QString::fromUtf8(fileBytes(path)));
        QVERIFY(records);
        QCOMPARE(records->size(), qsizetype(2));
        QCOMPARE(records->at(1), (QStringList{QStringLiteral("1"), QStringLiteral("2026-05-10"), QStringLiteral("7"),
                                              trickyText, QString(), QStringLiteral("gg"), QStringLiteral("7")}));

        const ToolRun usage = runBinary({exportName, QStringLiteral("--ics")}, toolEnvironment(), outputs.path());
        QCOMPARE(usage.code, 2);
        QVERIFY(usage.out.isEmpty());
        QVERIFY(usage.err.startsWith(u"Uso: vant-db export"));
    }
};

QTEST_GUILESS_MAIN(TestVantDbExport)
#include "test_vant_db_export.moc"
