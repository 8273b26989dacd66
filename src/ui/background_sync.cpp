#include "ui/background_sync.h"

#include "core/clock.h"
#include "core/error.h"
#include "sync/caldav_client.h"
#include "sync/sync_secret.h"

#include <QDeadlineTimer>
#include <QThread>

namespace vant {

namespace {

// A server that stops answering frees the thread after this long.
constexpr std::chrono::seconds syncLimit{120};

} // namespace

// Lives on the sync's thread: the ledger's connection and the client belong to it.
class SyncWorker : public QObject {
public:
    SyncWorker(std::function<void(SyncLedger&)> openLedger, const std::atomic<bool>& cancelled)
        : openLedger_(std::move(openLedger))
        , cancelled_(cancelled) {}

    // Opens the book: its server and how its syncs went, or the failure.
    std::variant<std::pair<std::optional<SyncAccountRecord>, SyncProgress>, QString> open() {
        try {
            openLedger_(ledger_);
            return std::pair(ledger_.account(), ledger_.progress());
        } catch (const std::exception& failure) {
            return Error::from(failure).description();
        }
    }

    SyncOutcome sync(const ServerAccount& account, const SyncOptions& options) {
        SyncOutcome outcome;
        try {
            CalDavClient client(account);
            client.setCancelFlag(&cancelled_);
            client.setDeadline(QDeadlineTimer(syncLimit));
            outcome.report = syncCalendar(ledger_, client, options);
        } catch (const SyncFailure& failure) {
            outcome.failure = failure.reason();
            outcome.failureText = failure.description();
            outcome.failureCount = failure.count();
        } catch (const std::exception& failure) {
            // The book's own failures, such as a full disk: the next sync tries again.
            outcome.failure = SyncFailure::Reason::ServerError;
            outcome.failureText = Error::from(failure).description();
        }
        outcome.at = options.now;
        return outcome;
    }

private:
    std::function<void(SyncLedger&)> openLedger_;
    const std::atomic<bool>& cancelled_;
    SyncLedger ledger_;
};

BackgroundSync::BackgroundSync(std::function<void(SyncLedger&)> openLedger, const Clock& clock, QObject* parent)
    : QObject(parent)
    , openLedger_(std::move(openLedger))
    , clock_(clock) {
    soon_.setSingleShot(true);
    soon_.setInterval(delayAfterChange);
    connect(&soon_, &QTimer::timeout, this, [this] { syncNow(); });
    periodic_.setInterval(period);
    connect(&periodic_, &QTimer::timeout, this, [this] { syncNow(); });
}

BackgroundSync::~BackgroundSync() {
    stop();
}

void BackgroundSync::start() {
    if (thread_ || stopped_)
        return;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("vant-sync"));
    worker_ = new SyncWorker(openLedger_, cancelled_);
    worker_->moveToThread(thread_.get());
    // The ledger's connection and the client go on their own thread, before it ends.
    connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
    QMetaObject::invokeMethod(worker_, [this, worker = worker_] {
        auto opened = worker->open();
        QMetaObject::invokeMethod(this, [this, opened = std::move(opened)] {
            if (const auto* read = std::get_if<0>(&opened)) {
                if (!read->first)
                    return;
                record_ = *read->first;
                Q_EMIT accountRead(*read->first, read->second);
                return;
            }
            SyncOutcome outcome;
            outcome.at = QDateTime::currentDateTimeUtc();
            outcome.failure = SyncFailure::Reason::ServerError;
            outcome.failureText = std::get<1>(opened);
            Q_EMIT finished(outcome);
        });
    });
}

void BackgroundSync::setPassword(const QString& password) {
    if (!record_)
        return;
    account_ = serverAccountOf(*record_, password);
    periodic_.start();
}

void BackgroundSync::syncNow(bool allowMassDelete) {
    pendingMassDelete_ = pendingMassDelete_ || allowMassDelete;
    pending_ = true;
    soon_.stop();
    runNext();
}

void BackgroundSync::syncSoon() {
    if (!stopped_ && account_)
        soon_.start();
}

void BackgroundSync::runNext() {
    if (syncing_ || !pending_ || !account_ || !worker_ || stopped_)
        return;
    pending_ = false;
    syncing_ = true;
    const SyncOptions options{.today = clock_.today(),
                              .now = QDateTime::currentDateTimeUtc(),
                              .allowMassDelete = pendingMassDelete_,
                              .cancelled = &cancelled_};
    pendingMassDelete_ = false;
    Q_EMIT syncStarted();
    QMetaObject::invokeMethod(worker_, [this, worker = worker_, account = *account_, options] {
        const SyncOutcome outcome = worker->sync(account, options);
        QMetaObject::invokeMethod(this, [this, outcome] { deliver(outcome); });
    });
}

void BackgroundSync::deliver(const SyncOutcome& outcome) {
    syncing_ = false;
    if (stopped_)
        return;
    // The periodic sync counts from the last one.
    periodic_.start();
    Q_EMIT finished(outcome);
    runNext();
}

void BackgroundSync::stop() {
    stopped_ = true;
    soon_.stop();
    periodic_.stop();
    if (!thread_)
        return;
    cancelled_ = true;
    thread_->quit();
    thread_->wait();
    thread_.reset();
    worker_ = nullptr;
    syncing_ = false;
}

} // namespace vant
