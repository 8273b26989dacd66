#include "store/secret_store.h"
#include "store/sync_ledger.h"
#include "sync/caldav_client.h"
#include "sync/dav_transport.h"
#include "sync/sync_failure.h"
#include "tools/vant-db/book_sync.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/password_reader.h"
#include "tools/vant-db/sync_options.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QUrl>
#include <optional>
#include <variant>

namespace vant {

namespace {

// What the command line asks of the set-up, checked before anything is opened.
struct SetupRequest {
    QUrl server;
    QString user;
    std::optional<QString> calendarName;
    QByteArray trustedCertificate;
    bool allowHttp = false;
};

// The request, or why it cannot be taken, in Italian.
std::variant<SetupRequest, QString> readRequest(const QCommandLineParser& arguments) {
    using namespace syncOption;
    SetupRequest request;
    const QString address = arguments.positionalArguments().at(1);
    request.server = QUrl(address, QUrl::StrictMode);
    const QString scheme = request.server.scheme().toLower();
    if (!request.server.isValid() || request.server.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return QStringLiteral("l'indirizzo del server non è valido: %1 (serve un indirizzo https://... o http://...).")
            .arg(terminalLine(address));
    if (!request.server.password().isEmpty())
        return QStringLiteral("la password non va scritta nell'indirizzo del server: viene chiesta a parte.");
    request.user = arguments.isSet(user) ? arguments.value(user) : request.server.userName();
    if (request.user.isEmpty())
        return QStringLiteral("manca l'utente del server: indicarlo con --user NOME.");
    request.server = request.server.adjusted(QUrl::RemoveUserInfo);
    if (arguments.isSet(calendar)) {
        if (arguments.value(calendar).trimmed().isEmpty())
            return QStringLiteral("il nome del calendario non può essere vuoto.");
        request.calendarName = arguments.value(calendar);
    }
    if (arguments.isSet(trustCertificate)) {
        request.trustedCertificate = readCertificateFingerprint(arguments.value(trustCertificate));
        if (request.trustedCertificate.isEmpty())
            return QStringLiteral("l'impronta del certificato non è valida: servono 64 cifre esadecimali (SHA-256).");
    }
    request.allowHttp = arguments.isSet(allowHttp);
    return request;
}

std::optional<QString> serverPassword(const ToolContext& context, const SetupRequest& request) {
    if (std::optional<QString> password = environmentSyncPassword())
        return password;
    return PasswordReader(context).read(
        QStringLiteral("Password di %1 su %2: ").arg(request.user, request.server.host()));
}

} // namespace

// Why the server cannot be asked, told before anything is asked of the user: a name with no
// address (a typo such as "127.0.0.l" says so, not that plain HTTP is refused), then the refusal
// of plain HTTP to a host not on this machine. Only a name lookup goes out before the password is
// asked, and the password never goes over plain HTTP to a host that is not a loopback address.
std::optional<QString> unreachable(const ToolContext& context, const SetupRequest& request) {
    const QString host = request.server.host();
    if (QHostAddress(host).isNull() && context.findsNoHost(host))
        return QStringLiteral("server non trovato: nessun indirizzo per il nome «%1» (controllare l'indirizzo).")
            .arg(terminalLine(host));
    try {
        ServerAccount account;
        account.calendarUrl = request.server;
        account.allowHttp = request.allowHttp;
        DavTransport(account).checkAllowed(request.server);
    } catch (const SyncFailure& refused) {
        return refused.description();
    }
    return std::nullopt;
}

int setUpSync(const ToolContext& context, const QCommandLineParser& arguments) {
    const std::variant<SetupRequest, QString> read = readRequest(arguments);
    if (const QString* fault = std::get_if<QString>(&read)) {
        reportError(context, *fault);
        return 1;
    }
    const SetupRequest& request = std::get<SetupRequest>(read);
    if (const std::optional<QString> fault = unreachable(context, request)) {
        reportError(context, *fault);
        return 1;
    }
    const QString path = bookPath(context, arguments);
    LockedLedger book(context, path);
    SyncLedger& ledger = book.ledger();
    // The sync would send such events as repeating every so many days.
    if (ledger.hasCalendarRepeats()) {
        reportError(context, QStringLiteral("il database ha eventi che si ripetono per mesi o anni, che la "
                                            "sincronizzazione non porta ancora al server di calendario: "
                                            "nessun server impostato."));
        return 1;
    }
    const std::optional<QString> password = serverPassword(context, request);
    if (!password || password->isEmpty()) {
        reportError(context, QStringLiteral("manca la password del server."));
        return 1;
    }
    const ServerAccount probe{.calendarUrl = {},
                              .user = request.user,
                              .password = *password,
                              .trustedCertificate = request.trustedCertificate,
                              .allowHttp = request.allowHttp};
    // A certificate refused is told with its fingerprint, which --trust-certificate takes.
    const FoundCalendar found = findCalendar(request.server, probe, request.calendarName);
    const SyncAccountRecord account{.serverUrl = request.server.toString(),
                                    .calendarUrl = found.url.toString(),
                                    .user = request.user,
                                    .calendarName = found.displayName,
                                    .trustedCertificate = request.trustedCertificate,
                                    .allowHttp = request.allowHttp,
                                    .loginScheme = found.loginScheme};
    const std::optional<SyncAccountRecord> before = ledger.account();
    ledger.setAccount(account);
    const bool kept = context.secrets && context.secrets->write(syncSecretKey(account), *password);
    // A password of another server or user is of no more use.
    if (before && syncSecretKey(*before) != syncSecretKey(account) && context.secrets)
        context.secrets->remove(syncSecretKey(*before));

    context.out << "Calendario «" << terminalLine(found.displayName) << "» su "
                << found.url.toDisplayString(QUrl::RemoveUserInfo) << (found.created ? " (creato)" : " (trovato)")
                << ".\n";
    if (before && before->calendarUrl == account.calendarUrl)
        context.out << "Lo stato della sincronizzazione è conservato.\n";
    if (kept)
        context.out << "La password del server è conservata nel portachiavi del desktop.\n";
    else
        reportError(context, QStringLiteral("attenzione: nessun portachiavi del desktop raggiungibile, la password "
                                            "del server non è stata conservata. Per sincronizzare impostare "
                                            "VANT_SYNC_PASSWORD."));
    refreshAutostartEntry(context, path, true);
    context.out << "Per sincronizzare: vant-db sync\n";
    return 0;
}

int forgetSync(const ToolContext& context, const QCommandLineParser& arguments) {
    const QString path = bookPath(context, arguments);
    LockedLedger book(context, path);
    SyncLedger& ledger = book.ledger();
    const std::optional<SyncAccountRecord> account = ledger.account();
    if (!account) {
        context.out << "Il database " << QDir::toNativeSeparators(path)
                    << " non è collegato a nessun server di calendario.\n";
        return 0;
    }
    ledger.forgetAccount();
    context.out << "Server " << account->serverUrl << " dimenticato: gli eventi restano nel database.\n";
    if (!context.secrets || !context.secrets->remove(syncSecretKey(*account)))
        reportError(context, QStringLiteral("attenzione: nessun portachiavi del desktop raggiungibile, la password "
                                            "del server può esservi ancora conservata."));
    refreshAutostartEntry(context, path, false);
    return 0;
}

} // namespace vant
