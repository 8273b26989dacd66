#pragma once

#include "core/event.h"

#include <QObject>
#include <optional>

class QAction;
class QWidget;

namespace vant {

class EventStore;
class MessageBoxes;
class WindowSync;

// Takes back the last delete: "Annulla eliminazione" (Ctrl+Z, and in the list's context menu)
// puts the deleted event back with its ID, its dates and its sync state, until the next save or
// delete. A text box keeps Ctrl+Z for its own typing while it has some to take back.
class DeleteUndo : public QObject {
    Q_OBJECT

public:
    // The action goes into list's context menu, its key into the list's window; boxes are the text
    // boxes of the edit panel.
    DeleteUndo(EventStore& store, MessageBoxes& messages, QWidget& list, const QList<QWidget*>& boxes,
               QObject* parent = nullptr);

    // An event was deleted; sync, which may be null, is the window's own.
    void noteDeleted(const Event& deleted, const WindowSync* sync);
    // A save: the delete can no longer be taken back.
    void forget();
    bool canUndo() const { return deleted_.has_value(); }
    // Shows the action in the context menu, or not, for the list on the screen.
    void offerIn(bool editingList);

    // Puts the deleted event back and returns it; nothing when there is nothing to take back, or
    // when another event took its ID, which is told. Throws Error.
    std::optional<Event> undo(const WindowSync* sync);

Q_SIGNALS:
    // The user asked for the delete to be taken back.
    void requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDeleted(std::optional<Event> deleted);

    EventStore& store_;
    MessageBoxes& messages_;
    QAction* action_;
    std::optional<Event> deleted_;
    // Where the window's sync stood at the delete.
    quint64 syncMark_ = 0;
};

} // namespace vant
