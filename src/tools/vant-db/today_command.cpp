#include "core/day_number.h"
#include "core/error.h"
#include "store/book_file.h"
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

// What the command shows: the days' lists, and for a notice how many events are expired.
struct TodayLists {
    std::vector<DayList> days;
    qint64 expired = 0;
};

TodayLists readLists(const TodayRequest& request, const ToolContext& context) {
    EventStore store;
    // Read-only: listing must leave the book exactly as it was, whoever may write it.
    openWithBookPassword(context, request.book, [&](const QString& password) {
        store.open(request.book, password, {.access = OpenOptions::Access::ReadOnly});
    });
    const QDate today = context.today();
    TodayLists lists{dayListsFrom(store, today, request.days), 0};
    // The same events as the program's "Lista Eventi Scaduti".
    if (request.notify)
        lists.expired = store.expired(today)->size();
    return lists;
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
    } catch (const Error& refused) {
        // As for "sync": the window that holds the book syncs it, and that is no failure.
        if (refused.number() == ErrorNumber::bookInUse && programHoldsBook(path))
            context.out << programSyncsBookNote();
        else
            reportError(context, QStringLiteral("sincronizzazione non riuscita: %1").arg(refused.description()));
    } catch (const std::exception& failure) {
        reportError(context,
                    QStringLiteral("sincronizzazione non riuscita: %1").arg(Error::from(failure).description()));
    }
}

QString summaryOf(qint64 today, qint64 expired) {
    QString summary = today == 0   ? QStringLiteral("Vant: nessun evento oggi")
                      : today == 1 ? QStringLiteral("Vant: 1 evento oggi")
                                   : QStringLiteral("Vant: %1 eventi oggi").arg(today);
    if (expired == 1)
        summary += QStringLiteral(", 1 scaduto");
    else if (expired > 1)
        summary += QStringLiteral(", %1 scaduti").arg(expired);
    return summary;
}

// The program that a click on the notice starts: the one beside the tool, which opens the book
// beside it, so only for a notice of that book. Empty when there is none.
QString programForBook(const ToolContext& context, const QString& book) {
    if (context.toolPath.isEmpty() || context.programFolder.isEmpty() ||
        QFileInfo(book).absoluteFilePath() != QFileInfo(bookPathIn(context.programFolder)).absoluteFilePath())
        return {};
    const QFileInfo program(QFileInfo(context.toolPath).absoluteDir().filePath(QStringLiteral("vant")));
    return program.isFile() && program.isExecutable() ? program.absoluteFilePath() : QString();
}

int notify(const ToolContext& context, const QString& book, const std::vector<Event>& events, qint64 expired) {
    if (events.empty() && expired == 0)
        return 0;
    QStringList lines;
    for (const Event& event : events)
        lines << lineOf(event);
    DesktopNotice notice{QStringLiteral("Vant"), summaryOf(qint64(events.size()), expired), lines.join(u'\n')};
    const QString program = programForBook(context, book);
    std::optional<bool> started;
    if (!program.isEmpty()) {
        notice.clickLabel = QStringLiteral("Apri Vant");
        notice.onClick = [&] { started = context.startProgram(program); };
    }
    DbusNotifier sessionNotifier;
    DesktopNotifier& notifier = context.notifier ? *context.notifier : sessionNotifier;
    if (!notifier.notify(notice)) {
        reportError(context, notifier.errorString());
        return 1;
    }
    if (started == false) {
        reportError(context,
                    QStringLiteral("impossibile avviare il programma %1.").arg(QDir::toNativeSeparators(program)));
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
                       "  --notify  invia invece una notifica al desktop con gli eventi di oggi e il numero di\n"
                       "            quelli scaduti, nessuna se non ce ne sono. Un clic sulla notifica apre il\n"
                       "            programma accanto allo strumento, se la notifica è del suo database: fino ad\n"
                       "            allora, o finché la notifica non si chiude, lo strumento resta in attesa, al\n"
                       "            più 10 minuti.\n"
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
        const TodayLists lists = readLists(*request, context);
        if (request->notify)
            return notify(context, request->book, lists.days.front().events, lists.expired);
        printLists(context, lists.days, request->dated);
        return 0;
    };
    return command;
}

} // namespace vant
