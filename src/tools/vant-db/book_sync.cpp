#include "tools/vant-db/book_sync.h"

#include "core/error.h"
#include "store/book_file.h"
#include "store/secret_store.h"
#include "sync/caldav_client.h"
#include "tools/vant-db/autostart_entry.h"
#include "tools/vant-db/book_password.h"
#include "tools/vant-db/tool_context.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSysInfo>

namespace vant {

namespace {

QString counted(int count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

} // namespace

std::optional<QString> storedSyncPassword(const ToolContext& context, const SyncAccountRecord& account) {
    if (std::optional<QString> password = environmentSyncPassword())
        return password;
    if (!context.secrets)
        return std::nullopt;
    const SecretLookup lookup = context.secrets->read(syncSecretKey(account));
    if (!lookup.password || lookup.password->isEmpty())
        return std::nullopt;
    return *lookup.password;
}

SyncReport syncBook(const ToolContext& context, SyncLedger& ledger, const SyncAccountRecord& account,
                    const QString& password, const BookSyncOptions& options) {
    CalDavClient client(serverAccountOf(account, password));
    if (options.limit)
        client.setDeadline(QDeadlineTimer(*options.limit));
    return syncCalendar(ledger, client,
                        {.today = context.today(), .now = context.now(), .allowMassDelete = options.allowMassDelete});
}

QString syncSummary(const SyncReport& report) {
    return QStringLiteral("Sincronizzazione: %1, %2, %3, %4.")
        .arg(counted(report.sent, "inviato", "inviati"), counted(report.received, "ricevuto", "ricevuti"),
             counted(report.deleted, "eliminato", "eliminati"),
             counted(int(report.conflicts.size()), "conflitto", "conflitti"));
}

LockedLedger::LockedLedger(const ToolContext& context, const QString& path)
    : lock_(path) {
    requireBook(path);
    // The program that has the book open syncs it itself; two syncs at once would both send.
    if (lock_.tryLock() != BookLock::Outcome::Locked)
        throw lock_.refusal();
    openWithBookPassword(context, path, [&](const QString& password) { ledger_.open(path, password); });
}

bool programHoldsBook(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    BookLock lock(path);
    if (lock.tryLock() != BookLock::Outcome::HeldElsewhere)
        return false;
    const std::optional<BookLock::Holder> holder = lock.holder();
    // The lock file names the program by its binary.
    return holder && holder->application == QLatin1String("vant") && holder->hostName == QSysInfo::machineHostName();
}

QString programSyncsBookNote() {
    return QStringLiteral("Il programma Vant ha aperto questo database e lo sincronizza da sé con il calendario.\n");
}

void refreshAutostartEntry(const ToolContext& context, const QString& book, bool sync) {
    // The entry runs the tool on the book beside it.
    if (context.toolPath.isEmpty() || context.programFolder.isEmpty() ||
        QFileInfo(book).absoluteFilePath() != QFileInfo(bookPathIn(context.programFolder)).absoluteFilePath())
        return;
    const QString path = autostartEntryPath();
    if (!QFileInfo::exists(path))
        return;
    if (const std::optional<QString> fault = writeAutostartEntry(context.toolPath, sync))
        reportError(context, QStringLiteral("avvio automatico non aggiornato: %1").arg(*fault));
    else if (sync)
        context.out << "All'accesso l'avvio automatico sincronizza prima di mostrare gli eventi di oggi.\n";
}

bool bookHasServer(const ToolContext& context, const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    try {
        SyncLedger ledger;
        openWithBookPassword(context, path, [&](const QString& password) {
            ledger.open(path, password, {.access = OpenOptions::Access::ReadOnly});
        });
        return ledger.account().has_value();
    } catch (const Error&) {
        return false;
    }
}

} // namespace vant
