#include "store/sync_ledger.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QDir>

namespace vant {

namespace {

QString localTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

int printSyncStatus(const ToolContext& context, const QCommandLineParser& arguments) {
    const QString path = bookPath(context, arguments);
    requireBook(path);
    SyncLedger ledger;
    // Read-only: a look must leave the book as it was, whoever may be syncing it.
    openWithBookPassword(context, path, [&](const QString& password) {
        ledger.open(path, password, {.access = OpenOptions::Access::ReadOnly});
    });
    const std::optional<SyncAccountRecord> account = ledger.account();
    if (!account) {
        context.out << "Il database " << QDir::toNativeSeparators(path)
                    << " non è collegato a nessun server di calendario: impostarlo con vant-db sync setup URL.\n";
        return 0;
    }
    const SyncProgress progress = ledger.progress();
    QTextStream& out = context.out;
    out << "Server: " << account->serverUrl << " (utente " << terminalLine(account->user) << ")\n";
    out << "Calendario: «" << terminalLine(account->calendarName) << "» " << account->calendarUrl << '\n';
    if (!account->trustedCertificate.isEmpty())
        out << "Certificato fidato: " << QString::fromLatin1(account->trustedCertificate) << '\n';
    if (account->allowHttp)
        out << "HTTP senza cifratura consentito.\n";
    if (account->loginScheme == u"digest")
        out << "Accesso al server: Digest.\n";
    if (progress.withoutSyncCollection)
        out << "Il server non offre sync-collection: ogni sincronizzazione chiede l'elenco di tutto il calendario.\n";
    out << "Ultima sincronizzazione: "
        << (progress.lastSync.isValid() ? localTime(progress.lastSync) : QStringLiteral("mai")) << '\n';
    if (progress.lastFailure.isValid())
        out << "Ultimo errore: " << localTime(progress.lastFailure) << ", " << terminalLine(progress.failureReason)
            << '\n';
    const std::vector<SyncConflict> conflicts = ledger.conflicts();
    if (conflicts.empty())
        out << "Conflitti: nessuno.\n";
    else
        out << "Conflitti (tenute entrambe le versioni): " << conflicts.size() << '\n';
    for (const SyncConflict& conflict : conflicts)
        out << "  " << localTime(conflict.at) << ' ' << terminalLine(conflict.text) << '\n';
    const std::vector<AsideResource> aside = ledger.asideResources();
    if (!aside.empty())
        out << "Risorse del calendario lasciate da parte: " << aside.size() << '\n';
    for (const AsideResource& resource : aside) {
        out << "  " << terminalLine(resource.href) << ": " << terminalLine(resource.reason);
        if (!resource.uid.isEmpty())
            out << " (UID " << terminalLine(resource.uid) << ')';
        out << '\n';
    }
    return 0;
}

} // namespace vant
