#pragma once

#include "ui/background_sync.h"

#include <QObject>
#include <QStringList>
#include <optional>

class QWidget;

namespace vant {

class Clock;
class EventStore;
class MessageBoxes;
class SecretStore;

// The window's side of the book's sync with its calendar server: the first sync once today's list
// is painted, one a few seconds after each change the window makes, and how they went, in a few
// words (standing) and in full (statusText), for the sync's indicator. Failures are never shown in
// a box; conflicts and a refused mass delete wait for showNotices, which the window calls when the
// user next acts with an empty panel.
class WindowSync : public QObject {
    Q_OBJECT

public:
    // Syncs only a book that has a server and can be written. The server's password comes from
    // VANT_SYNC_PASSWORD or the secret store, read once when the first sync is due; never asked
    // for. listViewport is the list's, whose first paint starts the first sync.
    WindowSync(EventStore& store, SecretStore* secrets, const Clock& clock, QWidget& listViewport,
               QObject* parent = nullptr);
    ~WindowSync() override;

    // The window wrote a change: it goes to the server a few seconds later.
    void bookChanged();
    // The user asked for a sync: one at once, after the one under way. A server's password that
    // could not be read is looked for again first.
    void syncNow();
    // Shows the notices waiting, each once: the conflicts, then the question of a mass delete.
    void showNotices(MessageBoxes& messages);
    bool hasNotices() const { return !conflicts_.isEmpty() || massDelete_.has_value(); }
    // Ends a sync under way at once; none follows.
    void stop();
    // How the sync stands, in the indicator's few words: None for a book without a server (or not
    // looked at yet), Syncing while a sync runs, Synced after one that finished, NotSynced after
    // one that failed, or when the book cannot be synced.
    enum class Standing { None, Syncing, Synced, NotSynced };
    Standing standing() const { return standing_; }
    // The end of the last sync that finished; invalid before the first.
    QDateTime lastSync() const { return lastSync_; }
    // Moves on as each sync starts and as it ends: two equal marks, with no sync running at the
    // second, mean that no sync touched the book between them.
    quint64 syncMark() const { return syncMark_; }
    bool isSyncing() const { return sync_ && sync_->isSyncing(); }
    // What the indicator's tooltip says of the sync; empty for a book without a server.
    QString statusText() const { return status_; }
    BackgroundSync* backgroundSync() { return sync_.get(); }

Q_SIGNALS:
    // The standing, the status text or both changed.
    void changed();
    // A sync changed the events of the book: the window shows them as they are stored now.
    void eventsChanged();

private:
    void begin();
    void takeAccount(const SyncAccountRecord& account, const SyncProgress& progress);
    // Reads the server's password and, found, syncs.
    void usePassword();
    void takeOutcome(const SyncOutcome& outcome);
    void setStatus(const QString& text);
    void setStanding(Standing standing);
    QString lastSyncLine() const;

    EventStore& store_;
    SecretStore* secrets_;
    const Clock& clock_;
    std::unique_ptr<BackgroundSync> sync_;
    std::optional<SyncAccountRecord> account_;
    bool hasPassword_ = false;
    Standing standing_ = Standing::None;
    quint64 syncMark_ = 0;
    QDateTime lastSync_;
    QString status_;
    // Waiting for showNotices.
    QStringList conflicts_;
    std::optional<int> massDelete_;
    // A mass delete asked about once is not asked about again while it stands.
    bool massDeleteAsked_ = false;
};

} // namespace vant
