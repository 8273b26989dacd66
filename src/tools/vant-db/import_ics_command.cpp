#include "core/day_number.h"
#include "core/error.h"
#include "store/book_lock.h"
#include "store/sync_ledger.h"
#include "sync/calendar_mapping.h"
#include "sync/sync_failure.h"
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
    void add(const QString& reason, const QString& uid) {
        auto found = std::find_if(reasons_.begin(), reasons_.end(),
                                  [&reason](const Reason& known) { return known.text == reason; });
        if (found == reasons_.end())
            found = reasons_.insert(reasons_.end(), Reason{reason, {}, 0});
        ++found->count;
        if (!uid.isEmpty())
            found->uids << uid;
    }

    // One line for each reason, the first UIDs after it.
    QStringList lines() const {
        constexpr qsizetype shownAtMost = 10;
        QStringList lines;
        for (const Reason& reason : reasons_) {
            QString line = QStringLiteral("Non importati, %1: %2").arg(reason.text).arg(reason.count);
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

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw Error(ErrorNumber::fileNotFound,
                    QStringLiteral("il file %1 non esiste.").arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::fileNotFound, QStringLiteral("impossibile leggere il file %1: %2.")
                                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

int runImport(const ToolContext& context, const QString& book, const QString& path) {
    CalendarFileEvents read;
    try {
        read = readCalendarFile(readFile(path), context.today());
    } catch (const SyncFailure& failure) {
        throw Error(ErrorNumber::invalidValue, QStringLiteral("il file %1 non si può importare, %2: nessun evento "
                                                              "importato.")
                                                   .arg(QDir::toNativeSeparators(path), failure.description()));
    }
    SkippedEvents skipped;
    for (const CalendarFileEvents::Skipped& unread : read.skipped)
        skipped.add(unread.reason, unread.uid);
    std::vector<SyncLedger::ImportedEvent> events;
    for (auto& [event, component] : read.events) {
        if (const std::optional<QString> reason = refusal(event)) {
            skipped.add(*reason, event.uid);
            continue;
        }
        events.push_back({Event{0, event.due, event.repeatDays, event.text, std::nullopt}, event.uid,
                          event.rule != CalendarEvent::Rule::Other, std::move(component)});
    }

    // Taken from other programs first, so that none writes the book meanwhile.
    requireBook(book);
    BookLock lock(book);
    if (lock.tryLock() != BookLock::Outcome::Locked)
        throw lock.refusal();
    SyncLedger ledger;
    openWithBookPassword(context, book, [&](const QString& password) { ledger.open(book, password); });
    const QStringList known = ledger.importEvents(events);
    for (const QString& uid : known)
        skipped.add(QStringLiteral("UID già nel database"), uid);
    const QSet<QString> knownUids(known.cbegin(), known.cend());
    const auto withoutDays = std::count_if(events.cbegin(), events.cend(), [&](const SyncLedger::ImportedEvent& event) {
        return !event.ruleInDays && !knownUids.contains(event.uid);
    });

    context.out << importedText(qsizetype(events.size()) - known.size()) << '\n';
    context.out
        << QStringLiteral("Con intervallo 0, perché la loro ripetizione non si dice in giorni: %1.").arg(withoutDays)
        << '\n';
    for (const QString& line : skipped.lines())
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
                       "  che una sincronizzazione col server li riconosca. Un evento ripetuto prende la prossima\n"
                       "  scadenza da oggi; una ripetizione che non si dice in giorni (mensile, annuale, con\n"
                       "  eccezioni...) entra con intervallo 0. Gli eventi il cui UID è già nel database, e quelli\n"
                       "  illeggibili, sono saltati e segnalati. Tutto o niente: un file incompleto lascia il\n"
                       "  database com'era.\n");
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
