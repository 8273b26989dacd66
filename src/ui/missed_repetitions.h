#pragma once

#include <QDate>
#include <QObject>

class QAction;

namespace vant {

class EventList;
class EventStore;
class MessageBoxes;

// Picks up the repeating events of "Lista Eventi Scaduti", whose repetition passed while the
// program was closed: "Riporta alla prossima ripetizione" (Ctrl+R, and in the list's context menu)
// moves the highlighted one to its repetition on or after today, as the roll-forward would have;
// "Riporta tutti alla prossima ripetizione", in the menu, moves every one.
class MissedRepetitions : public QObject {
    Q_OBJECT

public:
    MissedRepetitions(EventStore& store, MessageBoxes& messages, EventList& list, QObject* parent = nullptr);

    // Offers the actions, or takes them away, for the list on the screen.
    void offerIn(bool expiredList);
    // Moves the highlighted event, or all; true when the book may have changed. Throws Error.
    bool move(bool all, QDate today);

Q_SIGNALS:
    void requested(bool all);

private:
    EventStore& store_;
    MessageBoxes& messages_;
    EventList& list_;
    QAction* one_;
    QAction* all_;
};

} // namespace vant
