#include "ui/delete_undo.h"

#include "store/event_store.h"
#include "ui/change_notice.h"
#include "ui/message_boxes.h"
#include "ui/window_sync.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace vant {

DeleteUndo::DeleteUndo(EventStore& store, MessageBoxes& messages, QWidget& list, const QList<QWidget*>& boxes,
                       QObject* parent)
    : QObject(parent)
    , store_(store)
    , messages_(messages)
    , action_(new QAction(QStringLiteral("Annulla eliminazione"), &list)) {
    action_->setObjectName(QStringLiteral("annullaEliminazione"));
    action_->setShortcut(QKeySequence::Undo);
    action_->setShortcutContext(Qt::WindowShortcut);
    action_->setEnabled(false);
    list.addAction(action_);
    connect(action_, &QAction::triggered, this, &DeleteUndo::requested);
    for (QWidget* box : boxes)
        box->installEventFilter(this);
}

bool DeleteUndo::eventFilter(QObject* watched, QEvent* event) {
    // A text box claims Ctrl+Z even with nothing of its own to take back, as it is right after a
    // delete: the key is then left to the action.
    if (event->type() == QEvent::ShortcutOverride && canUndo() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        const auto* box = qobject_cast<QLineEdit*>(watched);
        if (box && !box->isUndoAvailable()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DeleteUndo::noteDeleted(const Event& deleted, const WindowSync* sync) {
    syncMark_ = sync ? sync->syncMark() : 0;
    setDeleted(deleted);
}

void DeleteUndo::forget() {
    setDeleted(std::nullopt);
}

void DeleteUndo::offerIn(bool editingList) {
    action_->setVisible(editingList);
}

void DeleteUndo::setDeleted(std::optional<Event> deleted) {
    deleted_ = std::move(deleted);
    action_->setEnabled(deleted_.has_value());
}

std::optional<Event> DeleteUndo::undo(const WindowSync* sync) {
    if (!deleted_)
        return std::nullopt;
    const Event deleted = *deleted_;
    // A sync that ran since the delete may have deleted the server's copy: the state it left is
    // not taken back, and the event goes up as new.
    const bool untouched = !sync || (sync->syncMark() == syncMark_ && !sync->isSyncing());
    bool restored = false;
    const std::optional<Error> unconfirmed = unconfirmedChange([&] { restored = store_.restore(deleted, untouched); });
    forget();
    if (!restored) {
        messages_.show(QStringLiteral("L'evento eliminato non si può ripristinare: un altro programma ha dato il suo "
                                      "ID a un altro evento."),
                       QStringLiteral("Vant - Aggiorna Scadenza Evento"));
        return std::nullopt;
    }
    if (unconfirmed)
        messages_.show(changeNotice({},
                                    QStringLiteral("Evento ripristinato, ma il disco non ha confermato la scrittura."),
                                    unconfirmed),
                       QStringLiteral("Vant - Aggiorna Scadenza Evento"));
    return deleted;
}

} // namespace vant
