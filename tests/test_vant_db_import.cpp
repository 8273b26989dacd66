// vant-db import-mdb: the legacy Jet 4 fixtures read back row by row, dates read from their bytes,
// empty values and their warning, --append, and every refusal leaving the target book byte for byte
// as it was; in-process and through the real binary.
#include "store/book_lock.h"
#include "support/environment_guard.h"
#include "support/files.h"
#include "support/test_book.h"
#include "support/tool_run.h"
#include "tools/vant-db/legacy_book.h"
#include "tools/vant-db/legacy_reader.h"
#include "tools/vant-db/legacy_row_stream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using namespace vant;
using namespace vant::test;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::vector<vant::test::StoredEvent>)

namespace {

const QString legacyFolder = QStringLiteral(VANT_FIXTURES_DIR "/legacy");
// dati-v2000.mdb with the byte at 24 * 4096 + 55, in the table's definition, set to 0x80: libmdb
// reads through a null pointer when it fetches the first row.
const QString crashingLegacyFile = QStringLiteral(VANT_FIXTURES_DIR "/legacy/dati-v2000-damaged-definition.mdb");

QString fixture(const QString& name) {
    return QDir::cleanPath(legacyFolder + u'/' + name);
}

// The rows of dati in dati-v2000.mdb, as mdb-export shows them (ID 5 was deleted).
std::vector<StoredEvent> legacyEvents() {
    return {
        {1, QDate(2003, 6, 10), 0, QStringLiteral("Pagare l'affitto"), std::nullopt},
        {2, QDate(2003, 6, 3), 7, QStringLiteral("Riunione settimanale"), QDate(2003, 5, 27)},
        {3, QDate(2027, 3, 5), 30, QStringLiteral("Bolletta luce e gas — €"), std::nullopt},
        {4, QDate(1999, 12, 31), 365, QStringLiteral("Capodanno: è già domani"), QDate(1998, 12, 31)},
        {6, QDate(2004, 1, 15), 0, QStringLiteral("Testo con, virgola; punto e virgola \"virgolette\""), std::nullopt},
        {7, QDate(2010, 2, 28), 14, QStringLiteral("Dopo una cancellazione"), std::nullopt},
    };
}

// The legacy events as stored under other IDs, from firstId on in the order of their old IDs.
std::vector<StoredEvent> legacyEventsFrom(qint64 firstId) {
    std::vector<StoredEvent> events = legacyEvents();
    for (StoredEvent& event : events)
        event.id = firstId++;
    return events;
}

ToolRun importInto(const TestBook& book, const QString& legacyPath, bool append = false) {
    QStringList arguments{QStringLiteral("import-mdb"), legacyPath, QStringLiteral("--db"), book.path()};
    if (append)
        arguments << QStringLiteral("--append");
    return runInProcess(arguments);
}

QByteArray littleEndianDouble(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(std::bit_cast<quint64>(value), bytes.data());
    return bytes;
}

// A copy of dati-v2000.mdb with values of its rows changed. The rows of its table lie on one data
// page of 4096 bytes: the page counts them at byte 12 and lists where each starts from byte 14 (the
// flag 0x4000 marks a deleted row); a row ends where the one listed before it starts, the first at
// the end of the page. A row starts with its column count (2 bytes) and its fixed columns: ID (4
// bytes at 2), scadenza (8 at 6), rip (4 at 14), davi (8 at 18); it ends with a null mask, one bit
// for each column in order, cleared where the value is missing. The table's definition names its
// columns one after the other, each as its length in bytes (2 bytes) and its UTF-16 text.
class ChangedFixture {
public:
    static constexpr int idAt = 2;
    static constexpr int dueAt = 6;
    static constexpr int repeatAt = 14;
    enum Column { Id, Due, Repeat, Text, LastMoved };

    ChangedFixture()
        : bytes_(fileBytes(fixture(QStringLiteral("dati-v2000.mdb")))) {
        // ID 1 is due on day 37782, a value no other row or page holds.
        const QByteArray due = littleEndianDouble(37782.0);
        const qsizetype at = bytes_.indexOf(due);
        found_ = at >= 0 && bytes_.indexOf(due, at + 1) < 0;
        page_ = at - at % pageSize;
        const QByteArray names = columnNames();
        names_ = bytes_.indexOf(names);
        if (names_ >= 0 && bytes_.indexOf(names, names_ + 1) >= 0)
            names_ = -1;
    }

    // Whether the page is laid out as described; the changes below rely on it.
    bool isAsDescribed() const {
        if (!found_ || names_ < 0 || bytes_.at(page_) != 0x01 || rowCount() != 7)
            return false;
        const qint32 ids[] = {1, 2, 3, 4, 5, 6, 7};
        for (int row = 0; row < 7; ++row) {
            if (qint32(number(rowStart(row) + idAt, 4)) != ids[row])
                return false;
        }
        return isDeleted(4) && !isDeleted(0);
    }

    void setDue(int id, double value) { bytes_.replace(rowStart(rowOf(id)) + dueAt, 8, littleEndianDouble(value)); }
    void setRepeat(int id, qint32 days) { qToLittleEndian(days, bytes_.data() + rowStart(rowOf(id)) + repeatAt); }
    void setId(int id, qint32 newId) { qToLittleEndian(newId, bytes_.data() + rowStart(rowOf(id)) + idAt); }
    void clear(int id, Column column) {
        const int row = rowOf(id);
        bytes_[rowEnd(row) - 1] = char(bytes_.at(rowEnd(row) - 1) & ~(1 << column));
    }
    // Gives a column a name of the same length.
    void renameColumn(const QString& from, const QString& to) {
        const QByteArray name = utf16(from);
        const qsizetype at = bytes_.indexOf(name, names_);
        if (to.size() == from.size() && at >= 0 && at < names_ + columnNames().size())
            bytes_.replace(at, name.size(), utf16(to));
    }
    void setVersion(quint32 version) { qToLittleEndian(version, bytes_.data() + 0x14); }

    QString writeTo(const QTemporaryDir& dir) const {
        const QString path = dir.filePath(QStringLiteral("changed.mdb"));
        return writeFile(path, bytes_) ? path : QString();
    }

private:
    static constexpr qsizetype pageSize = 4096;

    static QByteArray utf16(const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    static QByteArray columnNames() {
        QByteArray block;
        for (const char* name : {"ID", "scadenza", "rip", "info", "davi"}) {
            const QByteArray text = utf16(QString::fromLatin1(name));
            QByteArray length(2, '\0');
            qToLittleEndian(quint16(text.size()), length.data());
            block += length + text;
        }
        return block;
    }

    // Little-endian numbers read byte by byte: a position past the end reads as 0.
    quint32 number(qsizetype at, int size) const {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | quint8(at + i < bytes_.size() ? bytes_.at(at + i) : 0);
        return value;
    }
    int rowCount() const { return int(number(page_ + 12, 2)); }
    quint16 rowEntry(int row) const { return quint16(number(page_ + 14 + 2 * row, 2)); }
    bool isDeleted(int row) const { return (rowEntry(row) & 0x4000) != 0; }
    qsizetype rowStart(int row) const { return page_ + (rowEntry(row) & 0x1fff); }
    qsizetype rowEnd(int row) const { return row == 0 ? page_ + pageSize : rowStart(row - 1); }
    int rowOf(int id) const {
        for (int row = 0; row < rowCount(); ++row) {
            if (!isDeleted(row) && qint32(number(rowStart(row) + idAt, 4)) == id)
                return row;
        }
        return -1;
    }

    QByteArray bytes_;
    bool found_ = false;
    qsizetype page_ = 0;
    qsizetype names_ = -1;
};

using Change = std::function<void(ChangedFixture&)>;

// Events as lines of text, so that a failed comparison shows them.
QStringList lines(const std::vector<StoredEvent>& events) {
    QStringList result;
    for (const StoredEvent& e : events)
        result << QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(e.id)
                      .arg(e.scadenza.toString(Qt::ISODate))
                      .arg(e.rip)
                      .arg(e.info, e.davi ? e.davi->toString(Qt::ISODate) : QStringLiteral("NULL"));
    return result;
}

QString dayText(const std::optional<qint64>& day) {
    return day ? QString::number(*day) : QStringLiteral("none");
}

QString changedFixture(const QTemporaryDir& dir, const Change& change) {
    ChangedFixture copy;
    if (!copy.isAsDescribed())
        return QString();
    change(copy);
    return copy.writeTo(dir);
}

QString importHelp() {
    return runInProcess({QStringLiteral("import-mdb"), QStringLiteral("--help")}).out;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestVantDbImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jetDay_isTheValueTruncatedTowardZero_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<std::optional<qint64>>("day");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("day 0") << 0.0 << std::optional<qint64>(0);
        QTest::newRow("10 June 2003") << 37782.0 << std::optional<qint64>(37782);
        QTest::newRow("10 June 2003 at 18:00") << 37782.75 << std::optional<qint64>(37782);
        QTest::newRow("29 December 1899") << -1.0 << std::optional<qint64>(-1);
        QTest::newRow("29 December 1899 at 12:00") << -1.5 << std::optional<qint64>(-1);
        QTest::newRow("30 December 1899 at 06:00 stored as -0.25") << -0.25 << std::optional<qint64>(0);
        QTest::newRow("1 January 100") << -657434.0 << std::optional<qint64>(-657434);
        QTest::newRow("1 January 100 at 12:00") << -657434.5 << std::optional<qint64>(-657434);
        QTest::newRow("31 December 99") << -657435.0 << std::optional<qint64>();
        QTest::newRow("31 December 9999 at 23:59") << 2958465.999 << std::optional<qint64>(2958465);
        QTest::newRow("1 January 10000") << 2958466.0 << std::optional<qint64>();
        QTest::newRow("NaN") << nan << std::optional<qint64>();
        QTest::newRow("infinity") << infinity << std::optional<qint64>();
        QTest::newRow("minus infinity") << -infinity << std::optional<qint64>();
    }
    void jetDay_isTheValueTruncatedTowardZero() {
        QFETCH(double, value);
        QFETCH(std::optional<qint64>, day);
        QCOMPARE(dayText(jetDay(value)), dayText(day));
    }

    void import_fixture_storesEveryRowWithItsId_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::vector<StoredEvent>>("expected");
        QTest::addColumn<QString>("printed");
        QTest::newRow("six events") << QStringLiteral("dati-v2000.mdb") << legacyEvents()
                                    << QStringLiteral("Importati 6 eventi.\n");
        QTest::newRow("empty table") << QStringLiteral("dati-empty-v2000.mdb") << std::vector<StoredEvent>()
                                     << QStringLiteral("Importati 0 eventi.\n");
    }
    void import_fixture_storesEveryRowWithItsId() {
        QFETCH(QString, file);
        QFETCH(std::vector<StoredEvent>, expected);
        QFETCH(QString, printed);
        TestBook book;
        const ToolRun run = importInto(book, fixture(file));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, printed);
        QCOMPARE(lines(book.events()), lines(expected));
    }

    void import_append_addsUnderNewIdsAndKeepsTheBooksEvents() {
        TestBook book;
        book.add(QDate(2024, 5, 1), 3, QStringLiteral("Già nel libro"));
        const qint64 second = book.add(QDate(2003, 6, 10), 0, QStringLiteral("Pagare l'affitto"));
        const std::vector<StoredEvent> before = book.events();

        const ToolRun run = importInto(book, fixture(QStringLiteral("dati-v2000.mdb")), true);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        // "Pagare l'affitto" was there already with the same due date, interval and text.
        QCOMPARE(run.out,
                 QStringLiteral("Importati 6 eventi.\n"
                                "Già presenti nel database con la stessa scadenza, ripetizione e testo: 1.\n"));
        std::vector<StoredEvent> expected = before;
        for (const StoredEvent& event : legacyEventsFrom(second + 1))
            expected.push_back(event);
        QCOMPARE(lines(book.events()), lines(expected));

        // Again: each import is new events, never a merge, and every one of them was there.
        const ToolRun again = importInto(book, fixture(QStringLiteral("dati-v2000.mdb")), true);
        QCOMPARE(again.code, 0);
        QCOMPARE(again.out,
                 QStringLiteral("Importati 6 eventi.\n"
                                "Già presenti nel database con la stessa scadenza, ripetizione e testo: 6.\n"));
        QCOMPARE(book.events().size(), std::size_t(14));
        QCOMPARE(book.events().back().id, second + 12);
    }

    // An event counts as there only when due date, interval and text all match.
    void import_append_countsOnlyEventsThereInEveryField_data() {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("there");
        const QString rent = QStringLiteral("Pagare l'affitto");
        QTest::newRow("the same") << QDate(2003, 6, 10) << qint64(0) << rent << 1;
        QTest::newRow("another due date") << QDate(2003, 6, 11) << qint64(0) << rent << 0;
        QTest::newRow("another interval") << QDate(2003, 6, 10) << qint64(1) << rent << 0;
        QTest::newRow("another text") << QDate(2003, 6, 10) << qint64(0) << QStringLiteral("Pagare l'affitto!") << 0;
        QTest::newRow("the text in other case") << QDate(2003, 6, 10) << qint64(0) << rent.toUpper() << 0;
    }

    void import_append_countsOnlyEventsThereInEveryField() {
        QFETCH(QDate, due);
        QFETCH(qint64, interval);
        QFETCH(QString, text);
        QFETCH(int, there);
        TestBook book;
        book.add(due, interval, text);
        const ToolRun run = importInto(book, fixture(QStringLiteral("dati-v2000.mdb")), true);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.endsWith(QStringLiteral(": %1.\n").arg(there)), qPrintable(run.out));
        QCOMPARE(book.events().size(), std::size_t(7));
    }

    void import_append_intoAnEmptyBook_numbersFromOne() {
        TestBook book;
        const ToolRun run = importInto(book, fixture(QStringLiteral("dati-v2000.mdb")), true);
        QCOMPARE(run.code, 0);
        QCOMPARE(lines(book.events()), lines(legacyEventsFrom(1)));
    }

    void import_bookWithEvents_withoutAppend_isRefusedAndLeftAsItWas_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("six events") << QStringLiteral("dati-v2000.mdb");
        QTest::newRow("empty table") << QStringLiteral("dati-empty-v2000.mdb");
    }
    void import_bookWithEvents_withoutAppend_isRefusedAndLeftAsItWas() {
        QFETCH(QString, file);
        TestBook book;
        book.add(QDate(2024, 5, 1), 0, QStringLiteral("Già nel libro"));
        const QByteArray before = book.bytes();
        const ToolRun run = importInto(book, fixture(file));
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("vant-db: Il database ") + book.path() +
                                    QStringLiteral(" contiene già degli eventi")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(u"--append"), qPrintable(run.err));
        QCOMPARE(book.bytes(), before);
    }

    void import_unreadableSource_failsAndLeavesTheBookAsItWas_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString notJet = QStringLiteral("Il file %1 non è un database Access in formato Jet 3 o Jet 4 (.mdb).");
        const QString damaged = QStringLiteral("Il file %1 è danneggiato o illeggibile.");
        QTest::newRow("missing file") << "missing" << QStringLiteral("Il file %1 non esiste.");
        QTest::newRow("text file") << "text" << notJet;
        QTest::newRow("empty file") << "empty" << notJet;
        QTest::newRow("our own book") << "book" << notJet;
        QTest::newRow("Access 2007 version") << "ace" << notJet;
        QTest::newRow("folder") << "folder"
                                << QStringLiteral("Impossibile leggere il file %1: ") +
                                       QString::fromLocal8Bit(std::strerror(EISDIR)) + u'.';
        QTest::newRow("cut short after page 0") << "truncated" << damaged;
        QTest::newRow("no table dati") << "noTable" << QStringLiteral("Il file %1 non contiene la tabella dati.");
        QTest::newRow("crashes libmdb") << "crashing" << damaged;
    }
    void import_unreadableSource_failsAndLeavesTheBookAsItWas() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString source = dir.filePath(QStringLiteral("vecchio.mdb"));
        const QByteArray legacy = fileBytes(fixture(QStringLiteral("dati-v2000.mdb")));
        if (kind == u"text")
            QVERIFY(writeFile(source, "ID;scadenza;rip;info\n1;10/06/2003;0;Pagare\n"));
        else if (kind == u"empty")
            QVERIFY(writeFile(source, QByteArray()));
        else if (kind == u"book")
            QVERIFY(writeFile(source, TestBook().bytes()));
        else if (kind == u"ace")
            source = changedFixture(dir, [](ChangedFixture& copy) { copy.setVersion(2); });
        else if (kind == u"folder")
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("vecchio.mdb")));
        else if (kind == u"truncated")
            QVERIFY(writeFile(source, legacy.left(5000)));
        else if (kind == u"noTable")
            source = fixture(QStringLiteral("no-dati-v2000.mdb"));
        else if (kind == u"crashing")
            source = crashingLegacyFile;
        QVERIFY(!source.isEmpty());

        for (const bool append : {false, true}) {
            TestBook book;
            if (append)
                book.add(QDate(2024, 5, 1), 0, QStringLiteral("Già nel libro"));
            const QByteArray before = book.bytes();
            const ToolRun run = importInto(book, source, append);
            QCOMPARE(run.code, 1);
            QCOMPARE(run.out, QString());
            QCOMPARE(run.err, QStringLiteral("vant-db: ") + message.arg(source) + u'\n');
            QCOMPARE(book.bytes(), before);
        }
    }

    void import_missingColumn_isNamedAndNothingIsWritten_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("renamed");
        QTest::newRow("ID") << QStringLiteral("ID") << QStringLiteral("IX");
        QTest::newRow("scadenza") << QStringLiteral("scadenza") << QStringLiteral("scadenze");
        QTest::newRow("rip") << QStringLiteral("rip") << QStringLiteral("rap");
        QTest::newRow("info") << QStringLiteral("info") << QStringLiteral("note");
        QTest::newRow("davi") << QStringLiteral("davi") << QStringLiteral("dava");
    }
    void import_missingColumn_isNamedAndNothingIsWritten() {
        QFETCH(QString, column);
        QFETCH(QString, renamed);
        QTemporaryDir dir;
        const QString source = changedFixture(dir, [&](ChangedFixture& copy) { copy.renameColumn(column, renamed); });
        QVERIFY(!source.isEmpty());
        TestBook book;
        const QByteArray before = book.bytes();
        const ToolRun run = importInto(book, source);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err,
                 QStringLiteral("vant-db: La tabella dati del file %1 non ha la colonna %2.\n").arg(source, column));
        QCOMPARE(book.bytes(), before);
    }

    void import_columnNames_areFoundWhateverTheirCase() {
        QTemporaryDir dir;
        const QString source = changedFixture(dir, [](ChangedFixture& copy) {
            copy.renameColumn(QStringLiteral("ID"), QStringLiteral("id"));
            copy.renameColumn(QStringLiteral("scadenza"), QStringLiteral("SCADENZA"));
        });
        QVERIFY(!source.isEmpty());
        TestBook book;
        const ToolRun run = importInto(book, source);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QCOMPARE(lines(book.events()), lines(legacyEvents()));
    }

    void import_dueDate_isReadFromItsBytes_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDate>("due");
        QTest::newRow("with a time of day") << 37782.75 << QDate(2003, 6, 10);
        QTest::newRow("1 January 1800") << -36522.0 << QDate(1800, 1, 1);
        QTest::newRow("1 January 1800 at 06:00") << -36522.25 << QDate(1800, 1, 1);
        QTest::newRow("1 January 100") << -657434.0 << QDate(100, 1, 1);
        QTest::newRow("1 January 5000") << 1132254.0 << QDate(5000, 1, 1);
        QTest::newRow("31 December 9999") << 2958465.0 << QDate(9999, 12, 31);
    }
    void import_dueDate_isReadFromItsBytes() {
        QFETCH(double, value);
        QFETCH(QDate, due);
        QTemporaryDir dir;
        const QString source = changedFixture(dir, [&](ChangedFixture& copy) { copy.setDue(1, value); });
        QVERIFY(!source.isEmpty());
        TestBook book;
        const ToolRun run = importInto(book, source);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        std::vector<StoredEvent> expected = legacyEvents();
        expected.front().scadenza = due;
        QCOMPARE(lines(book.events()), lines(expected));
    }

    void import_invalidValue_failsAndLeavesTheBookAsItWas_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("message");
        const QString invalidDue =
            QStringLiteral("Nella tabella dati la riga con ID 1 ha un valore non valido in scadenza.");
        QTest::newRow("due date NaN") << Change([](ChangedFixture& c) { c.setDue(1, std::nan("")); }) << invalidDue;
        QTest::newRow("due date infinite")
            << Change([](ChangedFixture& c) { c.setDue(1, std::numeric_limits<double>::infinity()); }) << invalidDue;
        QTest::newRow("due date in year 10000")
            << Change([](ChangedFixture& c) { c.setDue(1, 2958466.0); }) << invalidDue;
        QTest::newRow("due date in year 99") << Change([](ChangedFixture& c) { c.setDue(1, -657435.0); }) << invalidDue;
        QTest::newRow("no due date") << Change([](ChangedFixture& c) {
            c.clear(1, ChangedFixture::Due);
        }) << QStringLiteral("Una riga della tabella dati senza scadenza (ID 1): nessun evento importato.");
        QTest::newRow("two rows without due date") << Change([](ChangedFixture& c) {
            c.clear(3, ChangedFixture::Due);
            c.clear(7, ChangedFixture::Due);
        }) << QStringLiteral("2 righe della tabella dati senza scadenza (ID 3, ID 7): nessun evento importato.");
        QTest::newRow("no ID and no due date") << Change([](ChangedFixture& c) {
            c.clear(2, ChangedFixture::Id);
            c.clear(2, ChangedFixture::Due);
        }) << QStringLiteral("Una riga della tabella dati senza scadenza (numero 2): nessun evento importato.");
        QTest::newRow("an ID twice") << Change([](ChangedFixture& c) {
            c.setId(3, 2);
        }) << QStringLiteral("Nella tabella dati l'ID 2 compare in più righe: nessun evento importato.");
        QTest::newRow("ID 0") << Change([](ChangedFixture& c) { c.setId(3, 0); })
                              << QStringLiteral("Nella tabella dati l'ID 0 non è valido: nessun evento importato.");
        QTest::newRow("negative ID") << Change([](ChangedFixture& c) {
            c.setId(7, -4);
        }) << QStringLiteral("Nella tabella dati l'ID -4 non è valido: nessun evento importato.");
        QTest::newRow("negative interval")
            << Change([](ChangedFixture& c) { c.setRepeat(2, -7); })
            << QStringLiteral("Una riga della tabella dati con intervallo negativo (ID 2): nessun evento importato.");
        QTest::newRow("two negative intervals")
            << Change([](ChangedFixture& c) {
                   c.setRepeat(2, -1);
                   c.setRepeat(6, std::numeric_limits<qint32>::min());
               })
            << QStringLiteral(
                   "2 righe della tabella dati con intervallo negativo (ID 2, ID 6): nessun evento importato.");
    }
    void import_invalidValue_failsAndLeavesTheBookAsItWas() {
        QFETCH(Change, change);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString source = changedFixture(dir, change);
        QVERIFY(!source.isEmpty());
        TestBook book;
        const QByteArray before = book.bytes();
        const ToolRun run = importInto(book, source);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("vant-db: ") + message + u'\n');
        QCOMPARE(book.bytes(), before);
        QVERIFY(book.events().empty());
    }

    void import_negativeInterval_isRefusedWhenAppendingToo() {
        QTemporaryDir dir;
        const QString source = changedFixture(dir, [](ChangedFixture& c) { c.setRepeat(4, -365); });
        QVERIFY(!source.isEmpty());
        TestBook book;
        book.add(QDate(2024, 5, 1), 0, QStringLiteral("Già nel libro"));
        const QByteArray before = book.bytes();
        const ToolRun run = importInto(book, source, true);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("vant-db: Una riga della tabella dati con intervallo negativo (ID 4): "
                                         "nessun evento importato.\n"));
        QCOMPARE(book.bytes(), before);
    }

    void import_idZero_takesANewIdWhenAppending() {
        QTemporaryDir dir;
        const QString source = changedFixture(dir, [](ChangedFixture& c) { c.setId(3, 0); });
        QVERIFY(!source.isEmpty());
        TestBook book;
        const ToolRun run = importInto(book, source, true);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        // Appended in the order of the old IDs, 0 first.
        std::vector<StoredEvent> expected = legacyEvents();
        std::rotate(expected.begin(), expected.begin() + 2, expected.begin() + 3);
        for (qsizetype i = 0; i < qsizetype(expected.size()); ++i)
            expected[std::size_t(i)].id = i + 1;
        QCOMPARE(lines(book.events()), lines(expected));
    }

    void import_idTwice_isNoFaultWhenAppending() {
        QTemporaryDir dir;
        const QString source = changedFixture(dir, [](ChangedFixture& c) { c.setId(3, 2); });
        QVERIFY(!source.isEmpty());
        TestBook book;
        const ToolRun run = importInto(book, source, true);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        // The two rows with ID 2 keep the order of the file.
        std::vector<StoredEvent> expected = legacyEventsFrom(1);
        QCOMPARE(lines(book.events()), lines(expected));
    }

    void import_emptyValue_takesTheColumnsDefaultAndIsCounted_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<std::vector<StoredEvent>>("expected");
        QTest::addColumn<QString>("warning");
        const QString prefix = QStringLiteral("vant-db: Attenzione: valori vuoti sostituiti dal predefinito: ");
        std::vector<StoredEvent> events = legacyEvents();
        events[1].rip = 0;
        QTest::newRow("rip") << Change([](ChangedFixture& c) { c.clear(2, ChangedFixture::Repeat); }) << events
                             << prefix + QStringLiteral("rip in 1 riga (0).\n");

        events = legacyEvents();
        events[2].info.clear();
        events[3].info.clear();
        QTest::newRow("info twice") << Change([](ChangedFixture& c) {
            c.clear(3, ChangedFixture::Text);
            c.clear(4, ChangedFixture::Text);
        }) << events << prefix + QStringLiteral("info in 2 righe (testo vuoto).\n");

        // The book hands out the next ID after those kept.
        events = legacyEvents();
        StoredEvent moved = events[1];
        moved.id = 8;
        events.erase(events.begin() + 1);
        events.push_back(moved);
        QTest::newRow("ID") << Change([](ChangedFixture& c) { c.clear(2, ChangedFixture::Id); }) << events
                            << prefix + QStringLiteral("ID in 1 riga (ID nuovo).\n");

        events = legacyEvents();
        events[1].rip = 0;
        events[1].info.clear();
        events[2].rip = 0;
        QTest::newRow("rip and info") << Change([](ChangedFixture& c) {
            c.clear(2, ChangedFixture::Repeat);
            c.clear(2, ChangedFixture::Text);
            c.clear(3, ChangedFixture::Repeat);
        }) << events << prefix + QStringLiteral("rip in 2 righe (0), info in 1 riga (testo vuoto).\n");

        // A missing last move is the usual case, and NULL is what the book stores for it.
        events = legacyEvents();
        events[1].davi.reset();
        QTest::newRow("davi") << Change([](ChangedFixture& c) { c.clear(2, ChangedFixture::LastMoved); }) << events
                              << QString();
    }
    void import_emptyValue_takesTheColumnsDefaultAndIsCounted() {
        QFETCH(Change, change);
        QFETCH(std::vector<StoredEvent>, expected);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString source = changedFixture(dir, change);
        QVERIFY(!source.isEmpty());
        TestBook book;
        const ToolRun run = importInto(book, source);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, warning);
        QCOMPARE(run.out, QStringLiteral("Importati 6 eventi.\n"));
        QCOMPARE(lines(book.events()), lines(expected));
    }

    void import_missingBook_isReportedAndNotCreated() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db_vant.mdb"));
        const ToolRun run = runInProcess(
            {QStringLiteral("import-mdb"), fixture(QStringLiteral("dati-v2000.mdb")), QStringLiteral("--db"), path});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err,
                 QStringLiteral("vant-db: Il database %1 non esiste: crearlo prima con vant-db create.\n").arg(path));
        QVERIFY(!QFile::exists(path));
    }

    void import_bookHeldByAnotherProgram_isRefusedAndLeftAsItWas_data() {
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("binary");
        QTest::newRow("keeping the IDs") << false << false;
        QTest::newRow("--append") << true << false;
        QTest::newRow("the binary") << false << true;
    }
    void import_bookHeldByAnotherProgram_isRefusedAndLeftAsItWas() {
        QFETCH(bool, append);
        QFETCH(bool, binary);
        TestBook book;
        const QByteArray before = book.bytes();
        BookLock holder(book.path());
        QCOMPARE(holder.tryLock(), BookLock::Outcome::Locked);
        BookLock probe(book.path());
        QCOMPARE(probe.tryLock(), BookLock::Outcome::HeldElsewhere);
        const QString refusal = QStringLiteral("vant-db: ") + probe.refusal().description() + u'\n';

        const ToolRun run = binary ? runBinary({QStringLiteral("import-mdb"), fixture(QStringLiteral("dati-v2000.mdb")),
                                                QStringLiteral("--db"), book.path()})
                                   : importInto(book, fixture(QStringLiteral("dati-v2000.mdb")), append);
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, refusal);
        QVERIFY(run.err.contains(QStringLiteral("già aperto in un altro programma")));
        QCOMPARE(book.bytes(), before);

        // Once the other program is done, the import goes ahead.
        holder.unlock();
        QCOMPARE(importInto(book, fixture(QStringLiteral("dati-v2000.mdb")), append).code, 0);
        QCOMPARE(book.events().size(), legacyEvents().size());
        QVERIFY(!QFile::exists(book.path() + QStringLiteral(".lock")));
    }

    void import_wrongPassword_failsAndLeavesTheBookAsItWas() {
        TestBook book;
        const QByteArray before = book.bytes();
        const QString password = QStringLiteral("parola-sbagliata");
        const ToolRun run = runInProcess({QStringLiteral("import-mdb"), fixture(QStringLiteral("dati-v2000.mdb")),
                                          QStringLiteral("--db"), book.path()},
                                         {.password = password});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(u"vant-db: Password non valida"), qPrintable(run.err));
        QVERIFY(!run.err.contains(password));
        QCOMPARE(book.bytes(), before);
    }

    void import_withoutDb_usesTheBookBesideTheProgram() {
        TestBook book;
        const ToolRun run = runInProcess({QStringLiteral("import-mdb"), fixture(QStringLiteral("dati-v2000.mdb"))},
                                         {.programFolder = book.folder()});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QCOMPARE(lines(book.events()), lines(legacyEvents()));
    }

    void import_usageError_showsTheHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        // What the line after the help says, where the arguments could not be read.
        QTest::addColumn<QString>("fault");
        QTest::newRow("no file") << QStringList{} << QString();
        QTest::newRow("only --append") << QStringList{QStringLiteral("--append")} << QString();
        QTest::newRow("two files") << QStringList{QStringLiteral("a.mdb"), QStringLiteral("b.mdb")} << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("a.mdb"), QStringLiteral("--force")}
                                        << QStringLiteral("opzione sconosciuta: --force.");
        QTest::newRow("--append twice") << QStringList{QStringLiteral("--append"), QStringLiteral("a.mdb"),
                                                       QStringLiteral("--append")}
                                        << QStringLiteral("l'opzione --append è data più di una volta.");
        QTest::newRow("--db without a path") << QStringList{QStringLiteral("a.mdb"), QStringLiteral("--db")}
                                             << QStringLiteral("manca il valore dell'opzione --db.");
    }
    void import_usageError_showsTheHelp() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fault);
        TestBook book;
        const QByteArray before = book.bytes();
        const ToolRun run =
            runInProcess(QStringList{QStringLiteral("import-mdb")} + arguments, {.programFolder = book.folder()});
        QCOMPARE(run.code, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, fault.isEmpty() ? importHelp() : importHelp() + QStringLiteral("vant-db: %1\n").arg(fault));
        QCOMPARE(book.bytes(), before);
    }

    void help_tellsTheFormAndThatTheJetPasswordIsNotChecked() {
        const QString help = importHelp();
        QVERIFY2(help.startsWith(u"Uso: vant-db import-mdb VECCHIO.mdb [--append] [--db PERCORSO]\n"),
                 qPrintable(help));
        QVERIFY(help.contains(u"--append"));
        QVERIFY(help.contains(u"La password del file Jet non viene controllata"));
        QVERIFY(runInProcess({QStringLiteral("--help")}).out.contains(help));
    }

    void legacyRowStream_givesBackTheRowsItCarries() {
        const std::vector<LegacyRow> rows{
            {},
            {1, 37782, 0, QStringLiteral("Pagare l'affitto"), std::nullopt},
            {std::numeric_limits<qint64>::min(), -2, std::numeric_limits<qint64>::max(),
             QStringLiteral("Bolletta — €\nseconda riga"), 40000},
            {std::nullopt, 0, std::nullopt, QString(), -1},
        };
        QByteArray stream;
        for (const LegacyRow& row : rows)
            stream += encodeLegacyRow(row);
        stream += encodeLegacyEnd(qsizetype(rows.size()));
        QVERIFY(decodeLegacyRows(stream, QStringLiteral("/tmp/vecchio.mdb")) == rows);
        QVERIFY(decodeLegacyRows(encodeLegacyEnd(0), QStringLiteral("/tmp/vecchio.mdb")).empty());
    }

    void legacyRowStream_failure_isThrownAsTheReaderMetIt() {
        const Error failure(ErrorNumber::missingColumn,
                            QStringLiteral("La tabella dati del file x non ha la colonna rip."));
        try {
            decodeLegacyRows(encodeLegacyFailure(failure) + encodeLegacyEnd(0), QStringLiteral("/tmp/x.mdb"));
            QFAIL("no failure thrown");
        } catch (const Error& thrown) {
            QCOMPARE(thrown.number(), failure.number());
            QCOMPARE(thrown.description(), failure.description());
        }
    }

    void legacyRowStream_notWholeOrMalformed_isADamagedFile_data() {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray row = encodeLegacyRow({7, 37782, 14, QStringLiteral("Riunione"), std::nullopt});
        const QByteArray failure = encodeLegacyFailure(Error(ErrorNumber::missingTable, QStringLiteral("x")));
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("rows without their end") << row + row;
        QTest::newRow("end counts fewer rows") << row + row + encodeLegacyEnd(1);
        QTest::newRow("end counts more rows") << row + encodeLegacyEnd(2);
        QTest::newRow("bytes after the end") << row + encodeLegacyEnd(1) + row;
        QTest::newRow("unknown record") << QByteArray("X") + encodeLegacyEnd(0);
        QTest::newRow("unknown flag") << QByteArray("R\x10", 2) + QByteArray(4, '\0') + encodeLegacyEnd(1);
        QTest::newRow("text longer than the stream")
            << QByteArray("R\x00\xff\xff\xff\x7f", 6) + QByteArray("abc") + encodeLegacyEnd(1);
        QTest::newRow("text not UTF-8") << QByteArray("R\x00\x02\x00\x00\x00\xc3\x28", 8) + encodeLegacyEnd(1);
        QTest::newRow("failure after a row") << row + failure + encodeLegacyEnd(0);
        QTest::newRow("row after a failure") << failure + row + encodeLegacyEnd(0);
        QTest::newRow("two failures") << failure + failure + encodeLegacyEnd(0);
        QTest::newRow("failure without its end") << failure;
    }
    void legacyRowStream_notWholeOrMalformed_isADamagedFile() {
        QFETCH(QByteArray, stream);
        const QString path = QStringLiteral("/tmp/vecchio.mdb");
        try {
            decodeLegacyRows(stream, path);
            QFAIL("the stream was read");
        } catch (const Error& thrown) {
            QCOMPARE(thrown.number(), ErrorNumber::damagedFile);
            QCOMPARE(thrown.description(), QStringLiteral("Il file /tmp/vecchio.mdb è danneggiato o illeggibile."));
        }
    }

    void legacyRowStream_everyStreamCutShort_isADamagedFile() {
        QByteArray whole;
        whole += encodeLegacyRow({1, 37782, 0, QStringLiteral("Pagare l'affitto"), std::nullopt});
        whole += encodeLegacyRow({2, 37775, 7, QStringLiteral("Riunione"), 37768});
        whole += encodeLegacyEnd(2);
        QCOMPARE(decodeLegacyRows(whole, QStringLiteral("x")).size(), std::size_t(2));
        for (qsizetype length = 0; length < whole.size(); ++length) {
            bool damaged = false;
            try {
                decodeLegacyRows(whole.left(length), QStringLiteral("x"));
            } catch (const Error& thrown) {
                damaged = thrown.number() == ErrorNumber::damagedFile;
            }
            QVERIFY2(damaged, qPrintable(QString::number(length)));
        }
    }

    // A reader that crashes, is killed, fails or stops half-way makes the file damaged.
    void readApart_readerThatDoesNotFinishItsStream_makesTheFileDamaged_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$\n");
        QTest::newRow("killed") << QByteArray("kill -KILL $$\n");
        QTest::newRow("fails after a whole stream") << QByteArray("printf 'E\\000\\000\\000\\000'; exit 3\n");
        QTest::newRow("stops half-way") << QByteArray("printf 'R\\000\\020'\n");
        QTest::newRow("writes nothing") << QByteArray("exit 0\n");
        // Killed at the time limit, which the test sets to a second.
        QTest::newRow("never ends") << QByteArray("exec sleep 600\n");
    }
    void readApart_readerThatDoesNotFinishItsStream_makesTheFileDamaged() {
        QFETCH(QByteArray, script);
        QTemporaryDir dir;
        const QString reader = dir.filePath(QStringLiteral("lettore"));
        QVERIFY(writeFile(reader, "#!/bin/sh\n" + script));
        QVERIFY(setMode(reader, 0700));
        const QString source = fixture(QStringLiteral("dati-v2000.mdb"));
        try {
            readLegacyBookApart(reader, source, std::chrono::seconds(1));
            QFAIL("the file was read");
        } catch (const Error& thrown) {
            QCOMPARE(thrown.description(), QStringLiteral("Il file %1 è danneggiato o illeggibile.").arg(source));
        }
    }

    void readApart_readerGetsNoSecretOfTheEnvironment() {
        const char* const secrets[] = {"VANT_DB_PASSWORD",     "VANT_SYNC_PASSWORD", "DBUS_SESSION_BUS_ADDRESS",
                                       "XDG_RUNTIME_DIR",      "SSH_AUTH_SOCK",      "GNOME_KEYRING_CONTROL",
                                       "AWS_SECRET_ACCESS_KEY"};
        std::vector<std::unique_ptr<EnvironmentGuard>> guards;
        for (const char* name : secrets) {
            guards.push_back(std::make_unique<EnvironmentGuard>(name));
            qputenv(name, QByteArray("segreto-") + name);
        }
        guards.push_back(std::make_unique<EnvironmentGuard>("TZ"));
        qputenv("TZ", "Europe/Rome");
        QTemporaryDir dir;
        const QString seen = dir.filePath(QStringLiteral("ambiente"));
        const QString reader = dir.filePath(QStringLiteral("lettore"));
        QVERIFY(writeFile(reader, "#!/bin/sh\nenv > '" + QFile::encodeName(seen) + "'\nexit 1\n"));
        QVERIFY(setMode(reader, 0700));
        QVERIFY_THROWS_EXCEPTION(Error, readLegacyBookApart(reader, fixture(QStringLiteral("dati-v2000.mdb"))));
        const QByteArray environment = fileBytes(seen);
        QVERIFY(environment.contains("TZ=Europe/Rome\n"));
        QVERIFY(environment.contains("PATH="));
        for (const char* name : secrets)
            QVERIFY2(!environment.contains(QByteArray(name) + '=') && !environment.contains("segreto-"), name);
    }

    void readApart_readerThatCannotStart_isAnInternalFailure() {
        const QString source = fixture(QStringLiteral("dati-v2000.mdb"));
        for (const QString& reader : {QString(), QStringLiteral("/nonexistent/vant-db")}) {
            try {
                readLegacyBookApart(reader, source);
                QFAIL("the file was read");
            } catch (const Error& thrown) {
                QCOMPARE(thrown.number(), ErrorNumber::internal);
                QVERIFY2(thrown.description().startsWith(
                             QStringLiteral("Impossibile avviare il lettore del file %1: ").arg(source)),
                         qPrintable(thrown.description()));
            }
        }
    }

    void binary_importsAndReportsOnlyItsOwnMessages_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("fixture") << "fixture" << 0 << QStringLiteral("Importati 6 eventi.\n") << QString();
        QTest::newRow("cut short") << "truncated" << 1 << QString()
                                   << QStringLiteral("vant-db: Il file %1 è danneggiato o illeggibile.\n");
        QTest::newRow("text file")
            << "text" << 1 << QString()
            << QStringLiteral("vant-db: Il file %1 non è un database Access in formato Jet 3 o Jet 4 (.mdb).\n");
        QTest::newRow("crashes libmdb") << "crashing" << 1 << QString()
                                        << QStringLiteral("vant-db: Il file %1 è danneggiato o illeggibile.\n");
    }
    void binary_importsAndReportsOnlyItsOwnMessages() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QString source = fixture(QStringLiteral("dati-v2000.mdb"));
        if (kind == u"truncated") {
            source = dir.filePath(QStringLiteral("corto.mdb"));
            QVERIFY(writeFile(source, fileBytes(fixture(QStringLiteral("dati-v2000.mdb"))).left(5000)));
        } else if (kind == u"text") {
            source = dir.filePath(QStringLiteral("testo.mdb"));
            QVERIFY(writeFile(source, "non un database\n"));
        } else if (kind == u"crashing") {
            source = crashingLegacyFile;
        }
        TestBook book;
        const QByteArray before = book.bytes();
        const ToolRun run = runBinary({QStringLiteral("import-mdb"), source, QStringLiteral("--db"), book.path()});
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.err, err.isEmpty() ? err : err.arg(source));
        QCOMPARE(run.out, out);
        QCOMPARE(run.code, code);
        if (code == 0)
            QCOMPARE(lines(book.events()), lines(legacyEvents()));
        else
            QCOMPARE(book.bytes(), before);
    }
};

QTEST_GUILESS_MAIN(TestVantDbImport)
#include "test_vant_db_import.moc"
