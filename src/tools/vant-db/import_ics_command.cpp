#include "core/day_number.h"
#include "core/error.h"
#include "store/book_lock.h"
#include "store/sync_ledger.h"
#include "sync/calendar_file.h"
#include "sync/calendar_mapping.h"
#include "sync/event_calendar_writer.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

namespace vant {

namespace {

// Why events of the file stayed out, each reason with the UIDs it kept out, in the order met.
class SkippedEvents {
public:
    void add(const QString& reason, const QString& uid, qint64 count = 1) {
        auto found = std::find_if(reasons_.begin(), reasons_.end(),
                                  [&reason](const Reason& known) { return known.text == reason; });
        if (found == reasons_.end())
            found = reasons_.insert(reasons_.end(), Reason{reason, {}, 0});
        found->count += count;
        if (!uid.isEmpty())
            found->uids << uid;
    }

    // One line for each reason, the first UIDs after it.
    QStringList lines(const QString& prefix = QStringLiteral("Non importati, ")) const {
        constexpr qsizetype shownAtMost = 10;
        QStringList lines;
        for (const Reason& reason : reasons_) {
            QString line = QStringLiteral("%1%2: %3").arg(prefix, reason.text).arg(reason.count);
            if (!reason.uids.isEmpty()) {
                line += QStringLiteral(" (") + reason.uids.mid(0, shownAtMost).join(QStringLiteral(", "));
                if (reason.uids.size() > shownAtMost)
                    line += QStringLiteral(" e altri %1").arg(reason.uids.size() - shownAtMost);
                line += u')';
            }
            lines << line + u'.';
        }
        return lines;
    }

private:
    struct Reason {
        QString text;
        QStringList uids;
        qint64 count = 0;
    };
    std::vector<Reason> reasons_;
};

const QString alreadyInBook = QStringLiteral("UID già nel database");

// Why the book cannot hold an event of the file as it reads, if it cannot.
std::optional<QString> refusal(const CalendarEvent& event) {
    if (!isStorableDay(event.due))
        return QStringLiteral("data fuori dagli anni %1-%2").arg(minimumYear).arg(maximumYear);
    if (event.repeatDays > 0 && !isStorableDay(event.due.addDays(event.repeatDays)))
        return QStringLiteral("ripetizione oltre l'anno %1").arg(maximumYear);
    return std::nullopt;
}

QString importedText(qsizetype count) {
    return count == 1 ? QStringLiteral("Importato 1 evento.") : QStringLiteral("Importati %1 eventi.").arg(count);
}

void openFile(QFile& file) {
    const QString shown = QDir::toNativeSeparators(file.fileName());
    if (!file.exists())
        throw Error(ErrorNumber::fileNotFound, QStringLiteral("il file %1 non esiste.").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::fileNotFound,
                    QStringLiteral("impossibile leggere il file %1: %2.").arg(shown, file.errorString()));
}

// The ID of the book's event that a UID of the book's own names (as the calendar export and the
// sync make them), if it is one.
std::optional<qint64> ownEventId(const QString& uid, const QString& bookIdentifier) {
    bool ok = false;
    const qint64 id = uid.section(u'-', 0, 0).toLongLong(&ok);
    if (!ok || id < 1 || uid != EventCalendarWriter::bookEventUid(id, bookIdentifier))
        return std::nullopt;
    return id;
}

// The events of the book that the file's events of the book's own UIDs are: an export read back.
class OwnEvents {
public:
    explicit OwnEvents(SyncLedger& ledger)
        : ledger_(ledger) {}

    // Whether the UID names an event that the book still has.
    bool isInBook(const QString& uid) {
        // Only such a UID needs the identifier; a book without one is not given one for it.
        if (!uid.endsWith(QStringLiteral("@vant")) || !uid.front().isDigit())
            return false;
        if (identifier_.isEmpty())
            identifier_ = ledger_.bookIdentifier();
        const std::optional<qint64> id = ownEventId(uid, identifier_);
        return id && ledger_.event(*id);
    }

private:
    SyncLedger& ledger_;
    QString identifier_;
};

// Whether the book has the event of a UID: by its sync state, or as an event of its own.
bool hasEventOf(SyncLedger& ledger, OwnEvents& own, const QString& uid) {
    const std::optional<SyncItem> item = ledger.item(uid);
    return (item && item->eventId) || own.isInBook(uid);
}

int runImport(const ToolContext& context, const QString& book, const QString& path) {
    QFile file(path);
    openFile(file);
    const QString shown = QDir::toNativeSeparators(path);
    SkippedEvents refused;
    std::vector<SyncLedger::ImportedEvent> events;
    QSet<QString> madeUids;
    CalendarFileReport report;
    try {
        report = readCalendarFile(file, context.today(), [&](CalendarFileEvent&& read) {
            if (const std::optional<QString> reason = refusal(read.event)) {
                refused.add(*reason, read.event.uid);
                return;
            }
            if (read.madeUid)
                madeUids.insert(read.event.uid);
            CalendarEvent& event = read.event;
            events.push_back({Event{0, event.due, event.repeatDays, std::move(event.text), std::nullopt},
                              std::move(event.uid), event.rule != CalendarEvent::Rule::Other,
                              std::move(read.component)});
        });
    } catch (const CalendarFileError& failure) {
        if (failure.reason() == CalendarFileError::Reason::Empty)
            throw Error(ErrorNumber::invalidValue,
                        QStringLiteral("il file %1 è vuoto: nessun evento importato.").arg(shown));
        QString message = QStringLiteral("il file %1 non si può importare, %2: nessun evento importato.")
                              .arg(shown, failure.description());
        if (failure.reason() == CalendarFileError::Reason::NotUtf8)
            message += QStringLiteral(" Un file in Latin-1 si converte in UTF-8 con iconv -f latin1 -t utf-8.");
        throw Error(ErrorNumber::invalidValue, message);
    }
    file.close();

    // Taken from other programs first, so that none writes the book meanwhile.
    requireBook(book);
    BookLock lock(book);
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    SyncLedger ledger;
    openWithBookPassword(context, book, [&](const QString& password) { ledger.open(book, password); });

    SkippedEvents skipped;
    for (const CalendarFileReport::Skipped& unread : report.skipped)
        skipped.add(unread.reason, unread.uid);
    // The book's own export read back: each event is the book's, which stays as the book has it.
    OwnEvents own(ledger);
    std::erase_if(events, [&](const SyncLedger::ImportedEvent& event) {
        if (!own.isInBook(event.uid))
            return false;
        refused.add(alreadyInBook, event.uid);
        return true;
    });
    const QStringList known = ledger.importEvents(events);
    for (const QString& uid : known)
        refused.add(alreadyInBook, uid);
    const QSet<QString> knownUids(known.cbegin(), known.cend());
    qint64 withoutDays = 0;
    qint64 withMadeUid = 0;
    for (const SyncLedger::ImportedEvent& event : events) {
        if (knownUids.contains(event.uid))
            continue;
        withoutDays += event.ruleInDays ? 0 : 1;
        withMadeUid += madeUids.contains(event.uid) ? 1 : 0;
    }

    // A cancellation never deletes: the user says whether the event goes.
    SkippedEvents cancelledInBook;
    for (const QString& uid : report.cancelled) {
        if (hasEventOf(ledger, own, uid))
            cancelledInBook.add(QStringLiteral("ancora nel database, dove restano finché non li elimini"), uid);
        else
            refused.add(QStringLiteral("annullati"), uid);
    }
    for (const auto& [what, count] : report.otherComponents)
        refused.add(what, QString(), count);

    context.out << importedText(qsizetype(events.size()) - known.size()) << '\n';
    context.out
        << QStringLiteral("Con intervallo 0, perché la loro ripetizione non si dice in giorni: %1.").arg(withoutDays)
        << '\n';
    if (withMadeUid > 0)
        context.out
            << QStringLiteral("Con un UID fatto dal loro contenuto, perché il file non ne dava: %1.").arg(withMadeUid)
            << '\n';
    for (const QString& line :
         skipped.lines() + refused.lines() + cancelledInBook.lines(QStringLiteral("Annullati nel file, ")))
        context.out << line << '\n';
    return 0;
}

} // namespace

Command importIcsCommand() {
    Command command;
    command.name = QStringLiteral("import-ics");
    command.help =
        QStringLiteral("Uso: vant-db import-ics FILE.ics [--db PERCORSO]\n"
                       "  Importa gli eventi (VEVENT) di un calendario iCalendar, ciascuno con il suo UID, così\n"
                       "  che una sincronizzazione col server li riconosca; un evento senza UID ne riceve uno\n"
                       "  fatto dal suo contenuto. Un evento ripetuto prende la prossima scadenza da oggi; una\n"
                       "  ripetizione che non si dice in giorni (mensile, annuale, con eccezioni...) entra con\n"
                       "  intervallo 0. Gli eventi il cui UID è già nel database (anche quelli esportati da questo\n"
                       "  database), quelli annullati e quelli illeggibili sono saltati e segnalati. Tutto o\n"
                       "  niente: un file incompleto lascia il database com'era.\n");
    command.options = {bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList files = arguments.positionalArguments();
        if (files.size() != 1 || files.first().startsWith(u'-'))
            return usageError;
        return runImport(context, bookPath(context, arguments), absolutePath(files.first()));
    };
    return command;
}

} // namespace vant
