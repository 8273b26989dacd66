#pragma once

#include "store/event_store.h"
#include "ui/list_view.h"

#include <QDate>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vant {

class EventSequence;

// The search over the list on the screen. Ctrl+F puts a one-line box ("Cerca") in place of the
// list's title, and beside it how many events the list shows; as the user types, the list keeps
// only the events whose text has every word typed at the start of one of its words, ignoring case
// and accents. Esc, or emptying the box, brings the whole list and its title back; choosing another
// list in the index does too.
class ListSearch : public QObject {
    Q_OBJECT

public:
    // The box takes the place of title, in window.
    ListSearch(EventStore& store, QLabel& title, QWidget& window);
    ~ListSearch() override;

    // The box, for the window's tab order.
    QWidget* box() const;
    // The events of a list that the search keeps: read's, or for a long list the matching events
    // in its order; all of read's while no word is typed. The expired list is by due date when
    // expiredByDueDate is true. Throws Error.
    std::unique_ptr<EventSequence> filtered(ListView view, bool expiredByDueDate, QDate day,
                                            const std::function<std::unique_ptr<EventSequence>()>& read);
    // Puts the title back, quietly: the list shown next is whole.
    void close();
    // Checks the index of the texts, and builds what it lacks, on another thread: until then every
    // search reads every text.
    void keepIndexUpToDate();
    // Whether that check has ended (the index current or not).
    bool hasCheckedIndex() const { return checked_; }

Q_SIGNALS:
    // The words changed, or the index came up to date: the list shown is to be read again.
    void wordsChanged();
    // Enter or Down in the box, or the box closed by the keys: the focus goes to the list.
    void leftForList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void takeWords(const QString& typed);
    void showCount(qint64 events);
    // The order of a long list, or nothing for a day's.
    static std::optional<int> orderOf(ListView view, bool expiredByDueDate);
    // The order read ahead, once it is there.
    void takeOrderRead();

    EventStore& store_;
    QLabel& title_;
    QLineEdit* box_;
    QLabel* count_;
    QStringList words_;
    // The list the search was last asked for, and the read of its order that Ctrl+F starts, so that
    // the first keystroke on a large book does not wait for it.
    ListView lastView_ = ListView::Today;
    bool lastByDueDate_ = false;
    QDate lastDay_;
    qint64 lastSize_ = 0;
    QFutureWatcher<EventStore::ListOrderRead> orderRead_;
    QFutureWatcher<bool> upkeep_;
    bool checked_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace vant
