#include "ui/window_sync.h"

#include "core/clock.h"
#include "core/error.h"
#include "store/event_store.h"
#include "store/secret_store.h"
#include "sync/sync_secret.h"
#include "ui/after_first_paint.h"
#include "ui/message_boxes.h"

#include <QPointer>

namespace vant {

namespace {

const QString noticeTitle = QStringLiteral("Vant - Sincronizzazione");

QString timeOf(const QDateTime& at) {
    const QDateTime local = at.toLocalTime();
    if (local.date() == QDate::currentDate())
        return local.toString(QStringLiteral("HH:mm"));
    return local.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString quotedTexts(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QStringLiteral("«%1»").arg(text);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

WindowSync::WindowSync(EventStore& store, SecretStore* secrets, const Clock& clock, QWidget& listViewport,
                       QObject* parent)
    : QObject(parent)
    , store_(store)
    , secrets_(secrets)
    , clock_(clock) {
    // Once the paint is done: today's list is on the screen before the book is looked at.
    new AfterFirstPaint(listViewport, [self = QPointer<WindowSync>(this)] {
        if (self)
            self->begin();
    });
}

WindowSync::~WindowSync() {
    stop();
}

void WindowSync::begin() {
    try {
        if (!store_.isOpen() || !store_.hasSyncAccount())
            return;
    } catch (const Error&) {
        // The window tells the book's failures when the user acts.
        return;
    }
    if (store_.isReadOnly()) {
        setStatus(QStringLiteral("Il database è di sola lettura: non si sincronizza con il calendario."));
        setStanding(Standing::NotSynced);
        return;
    }
    // A child, so that the window's tests find it by its name.
    sync_ = std::make_unique<BackgroundSync>(store_.syncLedgerOpener(), clock_, this);
    sync_->setObjectName(QStringLiteral("sincronizzazione"));
    connect(sync_.get(), &BackgroundSync::accountRead, this, &WindowSync::takeAccount);
    connect(sync_.get(), &BackgroundSync::finished, this, &WindowSync::takeOutcome);
    connect(sync_.get(), &BackgroundSync::syncStarted, this, [this] {
        ++syncMark_;
        setStanding(Standing::Syncing);
    });
    sync_->start();
}

void WindowSync::takeAccount(const SyncAccountRecord& account, const SyncProgress& progress) {
    account_ = account;
    lastSync_ = progress.lastSync;
    usePassword();
}

void WindowSync::usePassword() {
    std::optional<QString> password = environmentSyncPassword();
    if (!password && secrets_) {
        const SecretLookup lookup = secrets_->read(syncSecretKey(*account_));
        if (lookup.password && !lookup.password->isEmpty())
            password = lookup.password;
    }
    if (!password) {
        setStatus(QStringLiteral("Sincronizzazione con il calendario non attiva: la password del server non si "
                                 "legge dal portachiavi del desktop (la conserva vant-db sync setup)."));
        setStanding(Standing::NotSynced);
        return;
    }
    hasPassword_ = true;
    setStatus(lastSyncLine());
    setStanding(lastSync_.isValid() ? Standing::Synced : Standing::NotSynced);
    sync_->setPassword(*password);
    sync_->syncNow();
}

void WindowSync::syncNow() {
    if (!sync_)
        return;
    if (hasPassword_)
        sync_->syncNow();
    else if (account_)
        usePassword();
}

void WindowSync::takeOutcome(const SyncOutcome& outcome) {
    ++syncMark_;
    if (outcome.report) {
        lastSync_ = outcome.at;
        massDelete_.reset();
        massDeleteAsked_ = false;
        conflicts_ += outcome.report->conflicts;
        QString status = lastSyncLine();
        if (!outcome.report->conflicts.isEmpty())
            status += QStringLiteral("\nConflitti, tenute entrambe le versioni: %1")
                          .arg(quotedTexts(outcome.report->conflicts));
        setStatus(status);
        setStanding(Standing::Synced);
        if (outcome.report->received > 0 || outcome.report->deleted > 0 || !outcome.report->conflicts.isEmpty())
            Q_EMIT eventsChanged();
        return;
    }
    if (outcome.failure == SyncFailure::Reason::Cancelled)
        return;
    setStanding(Standing::NotSynced);
    if (outcome.failure == SyncFailure::Reason::MassDelete) {
        const int count = outcome.failureCount;
        if (!massDeleteAsked_)
            massDelete_ = count;
        setStatus(QStringLiteral("Sincronizzazione sospesa: il server non elenca più %1 eventi sincronizzati, che "
                                 "Vant non ha eliminato (%2)\n%3")
                      .arg(count)
                      .arg(timeOf(outcome.at), lastSyncLine()));
        return;
    }
    // Why a server could not be reached (a refused connection, a timeout) says nothing more to the user.
    const QString why = outcome.failure == SyncFailure::Reason::Unreachable ? QStringLiteral("server non raggiungibile")
                                                                            : outcome.failureText;
    setStatus(
        QStringLiteral("Sincronizzazione non riuscita: %1 (%2)\n%3").arg(why, timeOf(outcome.at), lastSyncLine()));
}

QString WindowSync::lastSyncLine() const {
    if (!lastSync_.isValid())
        return QStringLiteral("Il database non si è ancora sincronizzato con il calendario.");
    return QStringLiteral("Ultima sincronizzazione con il calendario: %1").arg(timeOf(lastSync_));
}

void WindowSync::setStatus(const QString& text) {
    if (text == status_)
        return;
    status_ = text;
    Q_EMIT changed();
}

void WindowSync::setStanding(Standing standing) {
    if (standing == standing_)
        return;
    standing_ = standing;
    Q_EMIT changed();
}

void WindowSync::bookChanged() {
    if (sync_)
        sync_->syncSoon();
}

void WindowSync::showNotices(MessageBoxes& messages) {
    if (!conflicts_.isEmpty()) {
        const QStringList texts = std::exchange(conflicts_, {});
        messages.show(QStringLiteral("Lo stesso evento è stato cambiato sia qui sia nel calendario sul server: sono "
                                     "state tenute entrambe le versioni di %1.")
                          .arg(quotedTexts(texts)),
                      noticeTitle);
    }
    if (massDelete_) {
        const int count = *std::exchange(massDelete_, std::nullopt);
        massDeleteAsked_ = true;
        const bool remove = messages.ask(
            QStringLiteral("Il calendario sul server non ha più %1 eventi che Vant ha sincronizzato. Eliminarli "
                           "anche da Vant?")
                .arg(count),
            noticeTitle);
        if (remove && sync_)
            sync_->syncNow(true);
    }
}

void WindowSync::stop() {
    if (sync_)
        sync_->stop();
}

} // namespace vant
