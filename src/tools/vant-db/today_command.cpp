#include "core/day_number.h"
#include "core/error.h"
#include "store/event_store.h"
#include "store/sync_ledger.h"
#include "sync/sync_failure.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/book_sync.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/day_list.h"
#include "tools/vant-db/dbus_notifier.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <optional>

namespace vant {

namespace {

// Ten years of days: enough to look ahead, and a bound on the days read one by one.
constexpr int maximumDays = 3650;

const QString daysOption = QStringLiteral("days");
const QString notifyOption = QStringLiteral("notify");
const QString syncOption = QStringLiteral("sync");
// The whole sync before the list: at login the notice must not wait long for a server.
constexpr std::chrono::seconds syncLimit{10};

struct TodayRequest {
    QString book;
    int days = 1;
    bool dated = false; // --days: each line starts with its day
    bool notify = false;
    bool sync = false; // --sync: first the book's sync with its calendar server
};

std::optional<int> readDays(const QString& text) {
    bool ok = false;
    const int days = text.toInt(&ok);
    if (!ok || days < 1 || days > maximumDays)
        return std::nullopt;
    return days;
}

std::optional<TodayRequest> readRequest(const ToolContext& context, const QCommandLineParser& arguments) {
    if (!arguments.positionalArguments().isEmpty())
        return std::nullopt;
    TodayRequest request;
    request.book = bookPath(context, arguments);
    request.notify = arguments.isSet(notifyOption);
    request.sync = arguments.isSet(syncOption);
    if (arguments.isSet(daysOption)) {
        const std::optional<int> days = readDays(arguments.value(daysOption));
        if (!days)
            return std::nullopt;
        request.days = *days;
        request.dated = true;
    }
    // A notification tells of today only.
    if (request.notify && request.dated)
        return std::nullopt;
    return request;
}

QString lineOf(const Event& event) {
    return terminalLine(event.text);
}

std::vector<DayList> readLists(const TodayRequest& request, const ToolContext& context) {
    EventStore store;
    // Read-only: listing must leave the book exactly as it was, whoever may write it.
    openWithBookPassword(context, request.book, [&](const QString& password) {
        store.open(request.book, password, {.access = OpenOptions::Access::ReadOnly});
    });
    return dayListsFrom(store, context.today(), request.days);
}

void printLists(const ToolContext& context, const std::vector<DayList>& lists, bool dated) {
    for (const DayList& list : lists) {
        for (const Event& event : list.events) {
            if (dated)
                context.out << screenDate(list.day) << ' ';
            context.out << lineOf(event) << '\n';
        }
    }
}

// Whatever happens, the list follows: a failure is said on standard error and, once the book is
// open, kept for "sync status". Nobody is asked for a password.
void syncFirst(const ToolContext& context, const QString& path) {
    try {
        LockedLedger book(context, path);
        SyncLedger& ledger = book.ledger();
        const std::optional<SyncAccountRecord> account = ledger.account();
        if (!account)
            return;
        const std::optional<QString> password = storedSyncPassword(context, *account);
        if (!password) {
            const QString reason = QStringLiteral("manca la password del server: il portachiavi del desktop non "
                                                  "l'ha data.");
            ledger.recordFailure(context.now(), reason);
            throw Error(ErrorNumber::syncFailed, reason);
        }
        syncBook(context, ledger, *account, *password, {.allowMassDelete = false, .limit = syncLimit});
    } catch (const std::exception& failure) {
        reportError(context,
                    QStringLiteral("sincronizzazione non riuscita: %1").arg(Error::from(failure).description()));
    }
}

QString summaryOf(size_t count) {
    return count == 1 ? QStringLiteral("Vant: 1 evento oggi") : QStringLiteral("Vant: %1 eventi oggi").arg(count);
}

int notify(const ToolContext& context, const std::vector<Event>& events) {
    if (events.empty())
        return 0;
    QStringList lines;
    for (const Event& event : events)
        lines << lineOf(event);
    DbusNotifier sessionNotifier;
    DesktopNotifier& notifier = context.notifier ? *context.notifier : sessionNotifier;
    if (!notifier.notify(QStringLiteral("Vant"), summaryOf(events.size()), lines.join(u'\n'))) {
        reportError(context, notifier.errorString());
        return 1;
    }
    return 0;
}

} // namespace

Command todayCommand() {
    Command command;
    command.name = QStringLiteral("today");
    command.help =
        QStringLiteral("Uso: vant-db today [--days N] [--notify] [--sync] [--db PERCORSO]\n"
                       "  Mostra gli eventi di oggi, uno per riga, come l'elenco di oggi del programma. Il database\n"
                       "  non viene modificato: gli eventi ripetuti avanzano solo quando si apre il programma.\n"
                       "  --days N  gli eventi dei prossimi N giorni (da 1 a 3650), da oggi, ogni riga preceduta\n"
                       "            dalla data gg/mm/aaaa, come li mostrerà il programma aperto ogni giorno.\n"
                       "  --notify  invia invece una notifica al desktop con gli eventi di oggi, nessuna se non\n"
                       "            ce ne sono.\n"
                       "  --sync    prima sincronizza il database con il suo server di calendario, se ne ha uno\n"
                       "            (vant-db sync setup): al più 10 secondi, senza chiedere password. Gli eventi\n"
                       "            sono mostrati comunque; un errore resta in vant-db sync status.\n");
    command.options = {QCommandLineOption(daysOption, QString(), QStringLiteral("N")),
                       QCommandLineOption(notifyOption, QString()), QCommandLineOption(syncOption, QString()),
                       bookOption()};
    command.failuresNameTheBook = true;
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const std::optional<TodayRequest> request = readRequest(context, arguments);
        if (!request)
            return usageError;
        if (!QFileInfo::exists(request->book)) {
            reportError(context,
                        QStringLiteral("il database %1 non esiste.").arg(QDir::toNativeSeparators(request->book)));
            return 1;
        }
        if (request->sync)
            syncFirst(context, request->book);
        const std::vector<DayList> lists = readLists(*request, context);
        if (request->notify)
            return notify(context, lists.front().events);
        printLists(context, lists, request->dated);
        return 0;
    };
    return command;
}

} // namespace vant
