#include "core/error.h"
#include "store/event_store.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/calendar_writer.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/csv_writer.h"
#include "tools/vant-db/export_record.h"
#include "tools/vant-db/replacement_file.h"
#include "tools/vant-db/sorted_records.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace vant {

namespace {

const QString standardOutput = QStringLiteral("-");

enum class Format { Calendar, Csv };

struct Request {
    Format format;
    QString target; // a path, or "-"
    QString book;
};

const QString calendarOption = QStringLiteral("ics");
const QString csvOption = QStringLiteral("csv");

// The request of a call, or nothing when the call cannot be understood: one format and its file.
std::optional<Request> readRequest(const ToolContext& context, const QCommandLineParser& arguments) {
    const bool calendar = arguments.isSet(calendarOption);
    if (calendar == arguments.isSet(csvOption) || !arguments.positionalArguments().isEmpty())
        return std::nullopt;
    const QString target = arguments.value(calendar ? calendarOption : csvOption);
    if (target.isEmpty())
        return std::nullopt;
    return Request{calendar ? Format::Calendar : Format::Csv, target, bookPath(context, arguments)};
}

// Text gathered before it is written out: few writes, and never the whole file in memory.
constexpr qsizetype chunkLength = 1 << 20;

// Reads every event of the book once, checking each against the format, and sets them aside in
// the order of the list of every event (by due date, ties by ID). Nothing is written anywhere the
// user sees before every event is checked: the format's Error for the first event it cannot hold
// ends the export with nothing written. Returns how many there were.
qint64 sortEvents(const EventStore& store, const ExportFormat& format, SortedRecords& sorted) {
    qint64 count = 0;
    QByteArray record;
    store.scanEvents([&](const EventStore::ScannedEvent& scanned) {
        format.check(scanned.event);
        record.clear();
        ExportRecord::append(record, scanned.event, scanned.calendarUid);
        sorted.add(scanned.orderKey, record);
        ++count;
    });
    return count;
}

// Writes the events set aside through write, a chunk of UTF-8 at a time.
template <typename Write> void writeEvents(SortedRecords& sorted, const ExportFormat& format, const Write& write) {
    QByteArray chunk = format.begin().toUtf8();
    chunk.reserve(chunkLength + chunkLength / 4);
    sorted.readInOrder([&](QByteArrayView bytes) {
        const ExportRecord record = ExportRecord::read(bytes);
        format.appendEvent(record.event, record.calendarUid, chunk);
        if (chunk.size() >= chunkLength) {
            write(chunk);
            chunk.clear();
        }
    });
    chunk += format.end().toUtf8();
    write(chunk);
}

bool isSameFile(const QString& one, const QString& other) {
    const QFileInfo first(one);
    const QFileInfo second(other);
    if (!first.exists() || !second.exists())
        return false;
    return first.canonicalFilePath() == second.canonicalFilePath();
}

QString countText(qint64 count) {
    return count == 1 ? QStringLiteral("Esportato 1 evento") : QStringLiteral("Esportati %1 eventi").arg(count);
}

int run(const ToolContext& context, const Request& request) {
    const bool toStandardOutput = request.target == standardOutput;
    const QString target = toStandardOutput ? request.target : absolutePath(request.target);
    requireBook(request.book);
    if (!toStandardOutput && isSameFile(target, request.book)) {
        reportError(context,
                    QStringLiteral("il file di uscita %1 è il database stesso.").arg(QDir::toNativeSeparators(target)));
        return 1;
    }
    // Opened first: a file that cannot be written leaves the book untouched.
    std::unique_ptr<ReplacementFile> file;
    if (!toStandardOutput)
        file = std::make_unique<ReplacementFile>(target);

    EventStore store;
    // Only the calendar may need to store the book's identifier, the first time, where the book
    // can be written at all.
    const auto access =
        request.format == Format::Calendar ? OpenOptions::accessFor(request.book) : OpenOptions::Access::ReadOnly;
    openWithBookPassword(context, request.book,
                         [&](const QString& password) { store.open(request.book, password, {.access = access}); });
    std::unique_ptr<ExportFormat> format;
    if (request.format == Format::Calendar)
        format = std::make_unique<CalendarWriter>(store.bookIdentifier(), context.now(), store.calendarRepeats());
    else
        format = std::make_unique<CsvWriter>(store.calendarRepeats());
    // A large book is sorted a part at a time, the parts kept encrypted beside the file that the
    // export makes (it needs that room anyway), or in the temporary folder for standard output.
    SortedRecords sorted(toStandardOutput ? QDir::tempPath() : QFileInfo(target).absolutePath(), context.exportMemory);
    const qint64 count = sortEvents(store, *format, sorted);
    store.close();

    if (toStandardOutput) {
        writeEvents(sorted, *format, [&](const QByteArray& chunk) { context.out << QString::fromUtf8(chunk); });
        context.out.flush();
        if (context.out.status() != QTextStream::Ok)
            throw Error(ErrorNumber::internal, QStringLiteral("Impossibile scrivere sullo standard output."));
        return 0;
    }
    // All or nothing: the file is replaced only when it is whole.
    writeEvents(sorted, *format, [&](const QByteArray& chunk) { file->write(chunk); });
    file->commit();
    context.out << countText(count) << " nel file " << QDir::toNativeSeparators(target) << '\n';
    return 0;
}

} // namespace

Command exportCommand() {
    Command command;
    command.name = QStringLiteral("export");
    command.help = QStringLiteral("Uso: vant-db export --ics FILE|--csv FILE [--db PERCORSO]\n"
                                  "  Esporta tutti gli eventi, per data di scadenza, in un calendario iCalendar\n"
                                  "  (--ics) o in un file CSV (--csv); con FILE uguale a - li scrive sullo\n"
                                  "  standard output.\n");
    command.options = {QCommandLineOption(calendarOption, QString(), QStringLiteral("FILE")),
                       QCommandLineOption(csvOption, QString(), QStringLiteral("FILE")), bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const std::optional<Request> request = readRequest(context, arguments);
        return request ? run(context, *request) : usageError;
    };
    return command;
}

} // namespace vant
