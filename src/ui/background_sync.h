#pragma once

#include "store/sync_ledger.h"
#include "sync/calendar_sync.h"
#include "sync/server_account.h"
#include "sync/sync_failure.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QThread;

namespace vant {

class Clock;
class SyncWorker;

// What one sync in the background came to.
struct SyncOutcome {
    QDateTime at;
    // What the sync did, when it finished.
    std::optional<SyncReport> report;
    // Why it stopped, when it did not.
    std::optional<SyncFailure::Reason> failure;
    QString failureText;
    // How many events a refused mass delete would have deleted.
    int failureCount = 0;
};

// Syncs the book with its calendar server on a thread and a connection of its own, so that the
// window never waits for the server: the engine's transactions are short, and a save of the window
// lands between them. Results come back on this object's thread. Destroying it cancels a sync under
// way and waits for its thread, which the cancel flag ends within a few tens of milliseconds.
class BackgroundSync : public QObject {
    Q_OBJECT

public:
    // How long after a change of the book it is sent, and how often the book syncs anyway.
    static constexpr std::chrono::milliseconds delayAfterChange{3000};
    static constexpr std::chrono::milliseconds period{15 * 60 * 1000};

    // openLedger opens the book on the calling thread (the worker's). Nothing runs before start.
    BackgroundSync(std::function<void(SyncLedger&)> openLedger, const Clock& clock, QObject* parent = nullptr);
    ~BackgroundSync() override;

    // Starts the thread, which opens the book and reads its server: accountRead follows, or failed
    // when the book cannot be opened there.
    void start();
    // The server's password; syncs wait for it.
    void setPassword(const QString& password);
    // A sync as soon as the one under way (if any) ends; allowMassDelete lets it delete what the
    // server no longer lists.
    void syncNow(bool allowMassDelete = false);
    // A sync delayAfterChange from now, the delay starting again at each call.
    void syncSoon();
    bool isSyncing() const { return syncing_; }
    // Cancels a sync under way and ends the thread; nothing runs afterwards.
    void stop();

Q_SIGNALS:
    void accountRead(const vant::SyncAccountRecord& account, const vant::SyncProgress& progress);
    void syncStarted();
    void finished(const vant::SyncOutcome& outcome);

private:
    void runNext();
    void deliver(const SyncOutcome& outcome);

    std::function<void(SyncLedger&)> openLedger_;
    const Clock& clock_;
    std::unique_ptr<QThread> thread_;
    SyncWorker* worker_ = nullptr;
    std::atomic<bool> cancelled_{false};
    std::optional<ServerAccount> account_;
    std::optional<SyncAccountRecord> record_;
    bool syncing_ = false;
    bool pending_ = false;
    bool pendingMassDelete_ = false;
    bool stopped_ = false;
    QTimer soon_;
    QTimer periodic_;
};

} // namespace vant
