#include "ui/list_search.h"

#include "core/event_sequence.h"
#include "store/event_store.h"
#include "store/id_set.h"
#include "store/search_index.h"
#include "ui/fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>
#include <QtConcurrent/QtConcurrentRun>

namespace vant {

namespace {

// What the count beside the box takes, and what the sync's indicator may take at the row's end.
constexpr int countWidth = 110;
constexpr int indicatorRoom = 140;

} // namespace

ListSearch::ListSearch(EventStore& store, QLabel& title, QWidget& window)
    : QObject(&window)
    , store_(store)
    , title_(title)
    , box_(new QLineEdit(&window))
    , count_(new QLabel(&window)) {
    const QRect place = title.geometry();
    const int boxWidth = std::max(place.width() / 3, place.width() - countWidth - indicatorRoom);
    box_->setObjectName(QStringLiteral("cerca"));
    box_->setAccessibleName(QStringLiteral("Cerca"));
    box_->setPlaceholderText(QStringLiteral("Cerca nella lista"));
    box_->setToolTip(QStringLiteral("Mostra solo gli eventi che contengono tutte le parole scritte (Esc chiude)"));
    box_->setFont(tahomaFont(8.25));
    box_->setClearButtonEnabled(true);
    box_->setGeometry(place.left(), place.top() + 1, boxWidth, place.height() - 2);
    box_->hide();
    box_->installEventFilter(this);
    count_->setObjectName(QStringLiteral("conteggioRicerca"));
    count_->setFont(tahomaFont(8.25));
    count_->setGeometry(place.left() + boxWidth + 6, place.top(), countWidth, place.height());
    count_->hide();
    auto* key = new QShortcut(QKeySequence::Find, &window);
    connect(key, &QShortcut::activated, this, &ListSearch::open);
    connect(box_, &QLineEdit::textChanged, this, &ListSearch::takeWords);
    connect(&orderRead_, &QFutureWatcher<EventStore::ListOrderRead>::finished, this, &ListSearch::takeOrderRead);
    connect(&upkeep_, &QFutureWatcher<bool>::finished, this, [this] {
        checked_ = true;
        store_.setSearchIndexCurrent(upkeep_.result());
        if (!words_.isEmpty())
            Q_EMIT wordsChanged();
    });
}

ListSearch::~ListSearch() {
    // A build under way stops at its next transaction; its thread owns nothing of this object.
    cancelled_->store(true);
}

QWidget* ListSearch::box() const {
    return box_;
}

std::optional<int> ListSearch::orderOf(ListView view, bool expiredByDueDate) {
    using Order = EventStore::ListOrder;
    if (view == ListView::Editing || view == ListView::Stored)
        return int(Order::AllByDueDate);
    if (view == ListView::Expired)
        return int(expiredByDueDate ? Order::ExpiredByDueDate : Order::ExpiredByNextRepetition);
    return std::nullopt;
}

void ListSearch::takeOrderRead() {
    if (!orderRead_.future().isValid() || !orderRead_.isFinished())
        return;
    try {
        store_.takeListOrder(orderRead_.result());
    } catch (const std::exception&) {
        // The first keystroke reads the order itself.
    }
    orderRead_.setFuture(QFuture<EventStore::ListOrderRead>());
}

void ListSearch::open() {
    if (box_->isHidden()) {
        // A connection of its own derives the key again: worth it only where reading the order
        // takes longer than that.
        const std::optional<int> order = orderOf(lastView_, lastByDueDate_);
        if (order && lastSize_ >= EventStore::defaultLargeBook &&
            !store_.hasListOrder(EventStore::ListOrder(*order), lastDay_))
            orderRead_.setFuture(QtConcurrent::run(store_.listOrderReader(EventStore::ListOrder(*order), lastDay_)));
    }
    title_.hide();
    box_->show();
    count_->show();
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
}

void ListSearch::close() {
    if (box_->isHidden())
        return;
    const QSignalBlocker quiet(box_);
    box_->clear();
    words_.clear();
    box_->hide();
    count_->hide();
    title_.show();
}

bool ListSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            const bool hadWords = !words_.isEmpty();
            close();
            if (hadWords)
                Q_EMIT wordsChanged();
            Q_EMIT leftForList();
            return true;
        }
        // Enter would press the window's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            Q_EMIT leftForList();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ListSearch::takeWords(const QString& typed) {
    if (typed.isEmpty()) {
        close();
        Q_EMIT wordsChanged();
        Q_EMIT leftForList();
        return;
    }
    const QStringList words = SearchIndex::words(typed);
    if (words == words_)
        return;
    words_ = words;
    Q_EMIT wordsChanged();
}

std::unique_ptr<EventSequence> ListSearch::filtered(ListView view, bool expiredByDueDate, QDate day,
                                                    const std::function<std::unique_ptr<EventSequence>()>& read) {
    lastView_ = view;
    lastByDueDate_ = expiredByDueDate;
    lastDay_ = day;
    if (words_.isEmpty()) {
        std::unique_ptr<EventSequence> events = read();
        lastSize_ = events->size();
        showCount(lastSize_);
        return events;
    }
    const std::vector<qint64>& found = store_.matching(words_);
    std::unique_ptr<EventSequence> events;
    if (const std::optional<int> order = orderOf(view, expiredByDueDate)) {
        try {
            orderRead_.waitForFinished();
        } catch (const std::exception&) {
            // A read that failed keeps its exception, which waiting throws again; the order is
            // read here instead.
        }
        takeOrderRead();
        events = store_.inListOrder(EventStore::ListOrder(*order), day, found);
    } else {
        // A day's list is short: read whole, and kept as it was listed.
        const IdSet matches(found);
        const std::unique_ptr<EventSequence> listed = read();
        std::vector<Event> kept;
        for (Event& event : listed->read(0, listed->size()))
            if (matches.contains(event.id))
                kept.push_back(std::move(event));
        events = std::make_unique<LoadedEvents>(std::move(kept));
    }
    showCount(events->size());
    return events;
}

void ListSearch::showCount(qint64 events) {
    const QString text =
        events == 1 ? QStringLiteral("1 evento") : QStringLiteral("%1 eventi").arg(QLocale().toString(events));
    count_->setText(text);
    count_->setAccessibleName(text);
    box_->setAccessibleDescription(QStringLiteral("La lista mostra %1").arg(text));
}

void ListSearch::keepIndexUpToDate() {
    upkeep_.setFuture(QtConcurrent::run([upkeep = store_.searchIndexUpkeep(cancelled_)] {
        try {
            return upkeep();
        } catch (const std::exception&) {
            // Searches go on reading every text; the next start-up tries again.
            return false;
        }
    }));
}

} // namespace vant
