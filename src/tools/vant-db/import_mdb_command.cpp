#include "core/day_number.h"
#include "core/error.h"
#include "core/event_sequence.h"
#include "store/book_lock.h"
#include "store/event_store.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/legacy_reader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

namespace vant {

namespace {

struct ImportRequest {
    QString legacyPath;
    bool append = false;
};

const QString appendOption = QStringLiteral("append");

// The legacy file and the --append flag; nothing when the arguments are not those.
std::optional<ImportRequest> readRequest(const QCommandLineParser& arguments) {
    const QStringList files = arguments.positionalArguments();
    if (files.size() != 1 || files.first().startsWith(u'-'))
        return std::nullopt;
    return ImportRequest{absolutePath(files.first()), arguments.isSet(appendOption)};
}

// How many empty values took the default of their column.
struct DefaultsTaken {
    qint64 ids = 0;
    qint64 repeats = 0;
    qint64 texts = 0;
};

QString rowsText(qint64 count) {
    return count == 1 ? QStringLiteral("1 riga") : QStringLiteral("%1 righe").arg(count);
}

QString describe(const DefaultsTaken& taken) {
    QStringList parts;
    if (taken.ids > 0)
        parts << QStringLiteral("ID in %1 (ID nuovo)").arg(rowsText(taken.ids));
    if (taken.repeats > 0)
        parts << QStringLiteral("rip in %1 (0)").arg(rowsText(taken.repeats));
    if (taken.texts > 0)
        parts << QStringLiteral("info in %1 (testo vuoto)").arg(rowsText(taken.texts));
    return parts.join(QStringLiteral(", "));
}

// Rows whose values no event can take stop the import, named so the user can find them: those
// without a due date (it has no default) and those with a negative interval.
void refuseRows(const std::vector<LegacyRow>& rows, const std::function<bool(const LegacyRow&)>& isRefused,
                const QString& what) {
    constexpr qsizetype shownAtMost = 10;
    QStringList names;
    qint64 count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!isRefused(rows[i]))
            continue;
        if (++count <= shownAtMost)
            names << (rows[i].id ? QStringLiteral("ID %1").arg(*rows[i].id) : QStringLiteral("numero %1").arg(i + 1));
    }
    if (count == 0)
        return;
    QString list = names.join(QStringLiteral(", "));
    if (count > shownAtMost)
        list += QStringLiteral(" e altre %1").arg(count - shownAtMost);
    throw Error(ErrorNumber::invalidValue,
                QStringLiteral("%1 della tabella dati %2 (%3): nessun evento importato.")
                    .arg(count == 1 ? QStringLiteral("Una riga") : QStringLiteral("%1 righe").arg(count), what, list));
}

void refuseRowsNoEventCanTake(const std::vector<LegacyRow>& rows) {
    refuseRows(
        rows, [](const LegacyRow& row) { return !row.dueDay; }, QStringLiteral("senza scadenza"));
    refuseRows(
        rows, [](const LegacyRow& row) { return row.repeatDays && *row.repeatDays < 0; },
        QStringLiteral("con intervallo negativo"));
}

// IDs are kept only if each is one the book can hold and no two rows share one.
void refuseUnusableIds(const std::vector<LegacyRow>& rows) {
    std::unordered_set<qint64> seen;
    for (const LegacyRow& row : rows) {
        if (!row.id)
            continue;
        if (*row.id <= 0)
            throw Error(
                ErrorNumber::invalidValue,
                QStringLiteral("Nella tabella dati l'ID %1 non è valido: nessun evento importato.").arg(*row.id));
        if (!seen.insert(*row.id).second)
            throw Error(ErrorNumber::invalidValue,
                        QStringLiteral("Nella tabella dati l'ID %1 compare in più righe: nessun evento importato.")
                            .arg(*row.id));
    }
}

// The rows as events, by legacy ID. Those without an ID come last, so that the IDs the book hands
// them cannot take one that a later row keeps.
std::vector<Event> toEvents(std::vector<LegacyRow> rows, bool keepIds, DefaultsTaken& taken) {
    std::stable_sort(rows.begin(), rows.end(), [](const LegacyRow& a, const LegacyRow& b) {
        if (a.id.has_value() != b.id.has_value())
            return a.id.has_value();
        return a.id && *a.id < *b.id;
    });
    std::vector<Event> events;
    events.reserve(rows.size());
    for (const LegacyRow& row : rows) {
        Event event;
        if (keepIds) {
            event.id = row.id.value_or(0);
            if (event.id <= 0)
                ++taken.ids;
        }
        event.due = fromDayNumber(*row.dueDay);
        event.repeatDays = row.repeatDays.value_or(0);
        taken.repeats += row.repeatDays ? 0 : 1;
        event.text = row.text;
        taken.texts += row.text.isEmpty() ? 1 : 0;
        if (row.lastMovedDay)
            event.lastMoved = fromDayNumber(*row.lastMovedDay);
        events.push_back(std::move(event));
    }
    return events;
}

QString importedText(std::size_t count) {
    return count == 1 ? QStringLiteral("Importato 1 evento.") : QStringLiteral("Importati %1 eventi.").arg(count);
}

// How many of these events the book already holds with the same due date, interval and text:
// an append brings every one in again, and this says so.
std::size_t countAlreadyInBook(const EventStore& store, const std::vector<Event>& events) {
    using Content = std::tuple<QDate, qint64, QString>;
    std::set<Content> stored;
    const std::unique_ptr<EventSequence> all = store.all();
    constexpr qint64 page = 10000;
    for (qint64 first = 0; first < all->size(); first += page)
        for (const Event& event : all->read(first, page))
            stored.emplace(event.due, event.repeatDays, event.text);
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&stored](const Event& event) {
        return stored.contains(Content{event.due, event.repeatDays, event.text});
    }));
}

// The store's own message would not say which file is missing. The book is taken from other
// programs first, so that none of them writes it meanwhile or holds a list that the import changes.
void openBook(EventStore& store, BookLock& lock, const ToolContext& context, const QString& book) {
    if (!QFileInfo::exists(book))
        throw Error(ErrorNumber::fileNotFound,
                    QStringLiteral("Il database %1 non esiste: crearlo prima con vant-db create.")
                        .arg(QDir::toNativeSeparators(book)));
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    openWithBookPassword(context, book, [&](const QString& password) { store.open(book, password); });
}

int runImport(const ToolContext& context, const QString& book, const ImportRequest& request) {
    const std::vector<LegacyRow> rows = readLegacyBookApart(context.legacyReader, request.legacyPath);
    refuseRowsNoEventCanTake(rows);
    if (!request.append)
        refuseUnusableIds(rows);
    DefaultsTaken taken;
    const std::vector<Event> events = toEvents(rows, !request.append, taken);

    BookLock lock(book);
    EventStore store;
    openBook(store, lock, context, book);
    std::size_t alreadyThere = 0;
    if (request.append) {
        alreadyThere = countAlreadyInBook(store, events);
        store.addAll(events);
    } else if (!store.addAllIfEmpty(events)) {
        reportError(context, QStringLiteral("Il database %1 contiene già degli eventi: nulla è stato importato. "
                                            "Usare --append per aggiungerli con ID nuovi.")
                                 .arg(QDir::toNativeSeparators(book)));
        return 1;
    }
    if (const QString defaults = describe(taken); !defaults.isEmpty())
        reportError(context, QStringLiteral("Attenzione: valori vuoti sostituiti dal predefinito: %1.").arg(defaults));
    context.out << importedText(events.size()) << '\n';
    if (request.append)
        context.out << QStringLiteral("Già presenti nel database con la stessa scadenza, ripetizione e testo: %1.")
                           .arg(alreadyThere)
                    << '\n';
    return 0;
}

} // namespace

Command importMdbCommand() {
    Command command;
    command.name = QStringLiteral("import-mdb");
    command.help =
        QStringLiteral("Uso: vant-db import-mdb VECCHIO.mdb [--append] [--db PERCORSO]\n"
                       "  Importa gli eventi della tabella dati di un vecchio database Access (Jet 3 o Jet 4)\n"
                       "  in un database senza eventi, con i loro ID; con --append li aggiunge a un database\n"
                       "  qualsiasi, con ID nuovi. Un valore vuoto prende il predefinito (rip 0, info vuoto) ed è\n"
                       "  segnalato; una riga senza scadenza ferma l'importazione. Tutto o niente: un'importazione\n"
                       "  fallita lascia il database com'era.\n"
                       "  La password del file Jet non viene controllata (libmdb non la verifica): il file è letto\n"
                       "  come proprio dell'utente.\n");
    command.options = {QCommandLineOption(appendOption, QString()), bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const std::optional<ImportRequest> request = readRequest(arguments);
        return request ? runImport(context, bookPath(context, arguments), *request) : usageError;
    };
    return command;
}

} // namespace vant
