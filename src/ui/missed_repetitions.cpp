#include "ui/missed_repetitions.h"

#include "store/event_store.h"
#include "ui/event_list.h"
#include "ui/message_boxes.h"

#include <QAction>

namespace vant {

namespace {

const QString title = QStringLiteral("Vant - Lista Eventi Scaduti");

} // namespace

MissedRepetitions::MissedRepetitions(EventStore& store, MessageBoxes& messages, EventList& list, QObject* parent)
    : QObject(parent)
    , store_(store)
    , messages_(messages)
    , list_(list)
    , one_(new QAction(QStringLiteral("Riporta alla prossima ripetizione"), &list))
    , all_(new QAction(QStringLiteral("Riporta tutti alla prossima ripetizione"), &list)) {
    one_->setObjectName(QStringLiteral("riportaEvento"));
    all_->setObjectName(QStringLiteral("riportaTutti"));
    one_->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    one_->setShortcutContext(Qt::WindowShortcut);
    for (QAction* action : {one_, all_}) {
        action->setVisible(false);
        list.addAction(action);
    }
    connect(one_, &QAction::triggered, this, [this] { Q_EMIT requested(false); });
    connect(all_, &QAction::triggered, this, [this] { Q_EMIT requested(true); });
}

void MissedRepetitions::offerIn(bool expiredList) {
    one_->setVisible(expiredList);
    all_->setVisible(expiredList);
}

bool MissedRepetitions::move(bool all, QDate today) {
    if (all)
        return store_.moveAllToNextRepetition(today) > 0;
    const QModelIndex current = list_.currentIndex();
    const std::optional<Event> event = current.isValid() ? list_.listModel().event(current.row()) : std::nullopt;
    if (!event)
        return false;
    if (event->repeatDays <= 0) {
        messages_.show(QStringLiteral("L'evento non si ripete: non ha una prossima ripetizione a cui riportarlo."),
                       title);
        return false;
    }
    if (store_.moveToNextRepetition(*event, today))
        return true;
    // Changed or taken away meanwhile: the list shows it as it is now.
    messages_.show(QStringLiteral("L'evento è stato modificato o eliminato da un altro programma."), title);
    return true;
}

} // namespace vant
