#include "core/error.h"
#include "store/sync_ledger.h"
#include "sync/sync_failure.h"
#include "tools/vant-db/book_sync.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/password_reader.h"
#include "tools/vant-db/sync_options.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <optional>

namespace vant {

namespace {

bool anySet(const QCommandLineParser& arguments, const QStringList& names) {
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) { return arguments.isSet(name); });
}

// The most a sync may take when --timeout does not say: a server that drips or stalls holds the
// book's lock no longer.
constexpr std::chrono::seconds defaultLimit{300};

// --timeout SECONDS: none for 0; nothing when the value is no whole number of seconds.
std::optional<std::optional<std::chrono::milliseconds>> limitOf(const QCommandLineParser& arguments) {
    if (!arguments.isSet(syncOption::timeout))
        return std::optional<std::chrono::milliseconds>(defaultLimit);
    bool isNumber = false;
    const qint64 seconds = arguments.value(syncOption::timeout).toLongLong(&isNumber);
    if (!isNumber || seconds < 0 || seconds > 7 * 24 * 3600)
        return std::nullopt;
    if (seconds == 0)
        return std::optional<std::chrono::milliseconds>();
    return std::optional<std::chrono::milliseconds>(std::chrono::seconds(seconds));
}

int syncNow(const ToolContext& context, const QCommandLineParser& arguments) {
    const std::optional<std::optional<std::chrono::milliseconds>> limit = limitOf(arguments);
    if (!limit)
        throw RefusedValue(QStringLiteral("--timeout vuole i secondi, un numero intero (0 per nessun limite)."));
    const QString path = bookPath(context, arguments);
    std::optional<LockedLedger> book;
    try {
        book.emplace(context, path);
    } catch (const Error& refused) {
        // Who holds the book is looked at only once its lock is refused: each look takes the lock.
        if (refused.number() == ErrorNumber::bookInUse && programHoldsBook(path)) {
            context.out << programSyncsBookNote();
            return 0;
        }
        throw;
    }
    SyncLedger& ledger = book->ledger();
    const std::optional<SyncAccountRecord> account = ledger.account();
    if (!account) {
        reportError(context, QStringLiteral("il database %1 non è collegato a nessun server di calendario: "
                                            "impostarlo con vant-db sync setup URL.")
                                 .arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    std::optional<QString> password = storedSyncPassword(context, *account);
    if (!password) {
        const PasswordReader reader(context);
        if (!reader.onTerminal()) {
            reportError(context, QStringLiteral("manca la password del server: il portachiavi del desktop non la "
                                                "conserva. Ripetere vant-db sync setup oppure impostare "
                                                "VANT_SYNC_PASSWORD."));
            return 1;
        }
        password =
            reader.read(QStringLiteral("Password di %1 su %2: ").arg(account->user, QUrl(account->calendarUrl).host()));
        if (!password || password->isEmpty()) {
            reportError(context, QStringLiteral("manca la password del server."));
            return 1;
        }
    }
    const QDeadlineTimer deadline = *limit ? QDeadlineTimer(**limit) : QDeadlineTimer(QDeadlineTimer::Forever);
    SyncReport report;
    try {
        report = syncBook(context, ledger, *account, *password,
                          {.allowMassDelete = arguments.isSet(syncOption::allowMassDelete), .limit = *limit});
    } catch (const SyncFailure& failure) {
        if (!*limit || !deadline.hasExpired() || failure.reason() != SyncFailure::Reason::Unreachable)
            throw;
        throw SyncFailure(failure.reason(),
                          QStringLiteral("%1, dopo %2 secondi: quanto fatto è conservato, e la prossima "
                                         "sincronizzazione continua da lì (per più tempo: --timeout SECONDI)")
                              .arg(failure.description())
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(**limit).count()));
    }
    context.out << syncSummary(report) << '\n';
    for (const QString& text : report.conflicts)
        context.out << "Conflitto, tenute entrambe le versioni: " << terminalLine(text) << '\n';
    for (const AsideResource& resource : report.setAside)
        context.out << "Lasciata da parte sul server: " << terminalLine(resource.href) << " ("
                    << terminalLine(resource.reason) << ")\n";
    return 0;
}

} // namespace

Command syncCommand() {
    using namespace syncOption;
    Command command;
    command.name = QStringLiteral("sync");
    command.help = QStringLiteral(
        "Uso: vant-db sync [--allow-mass-delete] [--timeout SECONDI] [--db PERCORSO]\n"
        "     vant-db sync setup URL [--user NOME] [--calendar NOME] [--trust-certificate SHA256]\n"
        "                    [--allow-http] [--db PERCORSO]\n"
        "     vant-db sync setup --off [--db PERCORSO]\n"
        "     vant-db sync status [--db PERCORSO]\n"
        "  Sincronizza nei due sensi il database con un calendario di un server CalDAV (Nextcloud,\n"
        "  Radicale e altri) e scrive quanti eventi ha inviato, ricevuto ed eliminato. Chiudere prima\n"
        "  il programma.\n"
        "  --allow-mass-delete  elimina anche più della metà degli eventi sincronizzati, se il server\n"
        "            non li ha più (altrimenti la sincronizzazione si ferma senza eliminarne nessuno).\n"
        "  --timeout SECONDI  il tempo massimo della sincronizzazione (300 se non indicato, 0 per nessun\n"
        "            limite): passato, si ferma e quanto fatto resta. Per un server che tace a metà\n"
        "            risposta basta un minuto senza dati.\n"
        "  setup URL: collega il database al server all'indirizzo URL (per Nextcloud\n"
        "            https://HOST/remote.php/dav) e trova il calendario «Vant», creandolo se manca.\n"
        "            Chiede la password del server (VANT_SYNC_PASSWORD se impostata, altrimenti da un\n"
        "            terminale senza mostrarla o una riga dallo standard input) e la conserva nel\n"
        "            portachiavi del desktop, mai nel database.\n"
        "    --user NOME      l'utente sul server.\n"
        "    --calendar NOME  il calendario con questo nome invece di «Vant».\n"
        "    --trust-certificate SHA256  si fida anche del certificato con questa impronta SHA-256.\n"
        "    --allow-http     consente HTTP senza cifratura verso un server che non è questo computer.\n"
        "  setup --off: dimentica il server, lo stato della sincronizzazione e la password\n"
        "            conservata; gli eventi restano nel database.\n"
        "  status: il server, il calendario, l'ultima sincronizzazione, l'ultimo errore e i conflitti.\n");
    command.options = {QCommandLineOption(user, QString(), QStringLiteral("NOME")),
                       QCommandLineOption(calendar, QString(), QStringLiteral("NOME")),
                       QCommandLineOption(trustCertificate, QString(), QStringLiteral("SHA256")),
                       QCommandLineOption(allowHttp, QString()),
                       QCommandLineOption(off, QString()),
                       QCommandLineOption(allowMassDelete, QString()),
                       QCommandLineOption(timeout, QString(), QStringLiteral("SECONDI")),
                       bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList words = arguments.positionalArguments();
        const QStringList setupOptions{user, calendar, trustCertificate, allowHttp};
        if (words.isEmpty())
            return anySet(arguments, setupOptions + QStringList{off}) ? usageError : syncNow(context, arguments);
        if (arguments.isSet(allowMassDelete) || arguments.isSet(timeout))
            return usageError;
        if (words.first() == u"setup" && arguments.isSet(off))
            return words.size() == 1 && !anySet(arguments, setupOptions) ? forgetSync(context, arguments) : usageError;
        if (words.first() == u"setup")
            return words.size() == 2 ? setUpSync(context, arguments) : usageError;
        if (words == QStringList{QStringLiteral("status")} && !anySet(arguments, setupOptions + QStringList{off}))
            return printSyncStatus(context, arguments);
        return usageError;
    };
    return command;
}

} // namespace vant
