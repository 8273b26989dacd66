#include "ui/main_window.h"

#include "core/clock.h"
#include "core/day_number.h"
#include "core/error.h"
#include "core/event_sequence.h"
#include "core/typed_input.h"
#include "print/line_printer.h"
#include "store/book_lock.h"
#include "store/event_store.h"
#include "ui/about_dialog.h"
#include "ui/after_first_paint.h"
#include "ui/change_notice.h"
#include "ui/delete_undo.h"
#include "ui/edit_panel.h"
#include "ui/event_list.h"
#include "ui/fonts.h"
#include "ui/index_tree.h"
#include "ui/label_text.h"
#include "ui/list_column.h"
#include "ui/list_search.h"
#include "ui/list_size_check.h"
#include "ui/message_boxes.h"
#include "ui/missed_repetitions.h"
#include "ui/shown_list_printing.h"
#include "ui/sync_indicator.h"
#include "ui/twips.h"
#include "ui/window_centring.h"
#include "ui/window_sync.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <climits>

namespace vant {

namespace {

const QString caption = QStringLiteral("Vant - Gestione Scadenze");
const QString editTitle = QStringLiteral("Vant - Aggiorna Lista Eventi");
const QString readOnlyNotice =
    QStringLiteral("Il database è di sola lettura: si possono consultare le liste, ma non salvare né eliminare "
                   "eventi, e gli eventi periodici non sono stati spostati in avanti.");
const QString readOnlyBoxTip = QStringLiteral("Il database è di sola lettura: gli eventi non si possono modificare.");
// The keys that sort a list as a click on its header does.
const char* const sortShortcut = "Ctrl+O";
const QString changedElsewhereNotice = QStringLiteral("L'evento è stato modificato o eliminato da un altro programma.");
const QString calendarRuleNotice =
    QStringLiteral("L'evento si ripete secondo una regola del calendario sul server, che Vant non sa esprimere in "
                   "giorni: la data e l'intervallo si cambiano nel calendario. Qui se ne può cambiare il testo.");

// The header images of the due-date column.
constexpr int ascendingArrow = 1;
constexpr int descendingArrow = 2;

struct ButtonDesign {
    const char* name;
    const char* themeIcon;
    const char* bundledIcon;
    bool enabled;
    // The keys that press it anywhere in the window.
    const char* shortcut;
};

constexpr ButtonDesign buttonDesigns[] = {
    {"Salva", "document-save", "save", false, "Ctrl+S"},    {"Elimina", "user-trash", "delete", false, "Ctrl+D"},
    {"Stampa", "document-print", "print", false, "Ctrl+P"}, {"Esci", "window-close", "quit", true, "Ctrl+Q"},
    {"About", "help-contextual", "about", true, "F1"},
};

QString longDate(QDate day) {
    return QLocale().toString(day, QStringLiteral("dd MMMM yyyy"));
}

} // namespace

struct MainWindow::ListDesign {
    ListView view;
    // The title; a list of one day follows it with the day, as dayText writes it.
    const char* title;
    QString (*dayText)(QDate day) = nullptr;
    QVector<ListColumn> (*columns)();
    // The buttons it enables, the first of them the default.
    QList<Button> buttons;
    // Whether the edit panel takes the focus when the list is chosen.
    bool focusesPanel = false;
    // Whether a click on a header sorts it by due date.
    bool sorts = false;
    // Reads its events: of today, or of the date chosen for the list of a date. Throws Error.
    std::unique_ptr<EventSequence> (*read)(MainWindow& window, QDate day);
};

const MainWindow::ListDesign& MainWindow::design(ListView view) {
    using Events = std::unique_ptr<EventSequence>;
    static const ListDesign designs[] = {
        {.view = ListView::Editing,
         .title = "Aggiorna Lista Eventi",
         .columns = eventColumns,
         .buttons = {Save, Delete},
         .focusesPanel = true,
         .sorts = true,
         .read = [](MainWindow& window, QDate day) -> Events { return window.sizeChecked(window.store_.all(), day); }},
        {.view = ListView::Today,
         .title = "Lista Eventi Odierni - ",
         .dayText = longDate,
         .columns = todayColumns,
         .buttons = {Print},
         .read = [](MainWindow& window, QDate day) -> Events {
             return window.todaysEvents({day, window.store_.rollForward(day)});
         }},
        {.view = ListView::Stored,
         .title = "Lista Eventi Memorizzati",
         .columns = eventColumns,
         .buttons = {Print},
         .sorts = true,
         .read = [](MainWindow& window, QDate day) -> Events { return window.sizeChecked(window.store_.all(), day); }},
        {.view = ListView::OnDate,
         .title = "Lista Eventi Scadenti il ",
         .dayText = screenDate,
         .columns = dateColumns,
         .buttons = {Print},
         .read = [](MainWindow& window, QDate day) -> Events {
             return std::make_unique<LoadedEvents>(window.store_.dueOn(day));
         }},
        {.view = ListView::Expired,
         .title = "Lista Eventi Scaduti",
         .columns = eventColumns,
         .buttons = {Print},
         .sorts = true,
         .read = [](MainWindow& window, QDate day) -> Events {
             return window.sizeChecked(window.store_.expired(day), day);
         }},
    };
    for (const ListDesign& list : designs)
        if (list.view == view)
            return list;
    Q_UNREACHABLE();
}

MainWindow::MainWindow(EventStore& store, const Clock& clock, MessageBoxes& messages, LinePrinter& printer,
                       QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , clock_(clock)
    , messages_(messages)
    , printer_(printer) {
    setObjectName(QStringLiteral("frmsca"));
    setWindowTitle(caption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/vant.svg")));
    setFont(tahomaFont(8.25));
    resize(twipsToPixels(10920), twipsToPixels(6705));
    createControls();
    setTabOrderChain();
    dueDateNodes_ = std::make_unique<DueDateNodes>(*indexTree_, store_);
    sizeCheck_ = std::make_unique<ListSizeCheck>(
        store_,
        [this](const EventStore::CountedEvents& counted) {
            const qint64 rows = eventList_->listModel().rowCount();
            const auto differs = [rows](qint64 events) { return rows != std::min<qint64>(events, INT_MAX); };
            if (((shownView_ == ListView::Editing || shownView_ == ListView::Stored) && differs(counted.events)) ||
                (shownView_ == ListView::Expired &&
                 (counted.day != today() || differs(counted.events - counted.coming))))
                showStoredState();
        },
        this);
}

MainWindow::~MainWindow() {
    // The sync's connection closes before the book does.
    sync_.reset();
    // The image lists go before the child controls that still paint with them while they close.
    eventList_->setHeaderImages(nullptr);
    indexTree_->setImageList(nullptr);
    // The book is closed before another program may take it.
    if (bookLock_)
        store_.close();
}

void MainWindow::keepBookLock(std::unique_ptr<BookLock> lock) {
    bookLock_ = std::move(lock);
}

void MainWindow::createControls() {
    for (int i = 0; i < buttonCount; ++i) {
        const ButtonDesign& design = buttonDesigns[i];
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("pulsanti_%1").arg(i));
        button->setGeometry(twipsRect(480 * i, 0, 375, 375));
        button->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(design.name), QLatin1String(design.shortcut)));
        button->setAccessibleName(QLatin1String(design.name));
        button->setIcon(themedIcon(QLatin1String(design.themeIcon), QLatin1String(design.bundledIcon)));
        button->setIconSize(QSize(16, 16));
        button->setEnabled(design.enabled);
        button->setAutoDefault(false);
        const auto which = static_cast<Button>(i);
        connect(button, &QPushButton::clicked, this, [this, which] { guarded([this, which] { pressButton(which); }); });
        buttons_[i] = button;
    }

    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("lblint"));
    titleLabel_->setAccessibleDescription(QStringLiteral("Titolo della lista"));
    titleLabel_->setGeometry(twipsRect(2400, 0, 8535, 375));
    titleLabel_->setFont(tahomaFont(8.25, true));
    titleLabel_->setTextFormat(Qt::PlainText);

    indexTree_ = new IndexTree(this);
    indexTree_->setObjectName(QStringLiteral("indice"));
    indexTree_->setAccessibleName(QStringLiteral("Indice delle liste"));
    indexTree_->setGeometry(twipsRect(0, 480, 2295, 6135));
    indexTree_->setFont(tahomaFont(8.25));
    indexTree_->setImageList(&folderImages_);
    connect(indexTree_, &IndexTree::nodeChosen, this,
            [this](QTreeWidgetItem* node) { guarded([this, node] { chooseNode(node, FocusMove::ToPanel); }); });
    // Moving through the index with the keys shows each list on the way and stays in the index.
    connect(indexTree_, &IndexTree::nodeReached, this,
            [this](QTreeWidgetItem* node) { guarded([this, node] { chooseNode(node, FocusMove::None); }); });

    editPanel_ = new EditPanel(this);
    editPanel_->setGeometry(twipsRect(2400, 480, 8415, 1095));

    eventList_ = new EventList(this);
    eventList_->setObjectName(QStringLiteral("lsteve"));
    eventList_->setAccessibleName(QStringLiteral("Lista degli eventi"));
    eventList_->setGeometry(twipsRect(2280, 1680, 8535, 4935));
    eventList_->setHeaderImages(&arrowImages_);
    eventList_->listModel().setRuleReader([this](std::vector<Event>& events) { store_.attachCalendarRepeats(events); });
    connect(eventList_, &EventList::columnClicked, this, [this] { guarded([this] { sortByDueDate(); }); });
    connect(eventList_, &EventList::rowChosen, this,
            [this](int row) { guarded([this, row] { loadRow(row, FocusMove::ToPanel); }); });
    // A row reached with the keys loads as a click does, and the keys go on moving in the list.
    connect(eventList_, &EventList::rowReached, this,
            [this](int row) { guarded([this, row] { loadRow(row, FocusMove::None); }); });
    connect(&eventList_->listModel(), &EventListModel::readFailed, this,
            [this](const Error& error) { guarded(Step::Window, [&error] { throw error; }); });
    undo_ = new DeleteUndo(store_, messages_, *eventList_, editPanel_->boxes(), this);
    connect(undo_, &DeleteUndo::requested, this, [this] { guarded([this] { undoDelete(); }); });
    missed_ = new MissedRepetitions(store_, messages_, *eventList_, this);
    search_ = new ListSearch(store_, *titleLabel_, *this);
    connect(search_, &ListSearch::wordsChanged, this, [this] { guarded(Step::Window, [this] { showSearched(); }); });
    connect(search_, &ListSearch::leftForList, eventList_, [this] { eventList_->setFocus(); });
    connect(missed_, &MissedRepetitions::requested, this,
            [this](bool all) { guarded([=, this] { moveMissed(all); }); });
    createShortcuts();
}

void MainWindow::createShortcuts() {
    // A click on a disabled button does nothing, so each key acts only while its button can.
    for (int i = 0; i < buttonCount; ++i) {
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(buttonDesigns[i].shortcut)), this);
        connect(shortcut, &QShortcut::activated, buttons_[i], &QPushButton::click);
    }
    // In the list, Delete takes away the loaded event; in a text box it stays the box's own key.
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), eventList_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, buttons_[Delete], &QPushButton::click);
    auto* sortKey = new QShortcut(QKeySequence(QLatin1String(sortShortcut)), this);
    connect(sortKey, &QShortcut::activated, this, [this] { guarded([this] { sortByDueDate(); }); });
}

void MainWindow::setTabOrderChain() {
    // The search box, shown in place of the title, comes right after the index.
    QList<QWidget*> chain{indexTree_, search_->box()};
    chain += editPanel_->boxes();
    for (QPushButton* button : buttons_)
        chain.append(button);
    chain.append(eventList_);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void MainWindow::guarded(Step step, const std::function<void()>& action) {
    ++actionDepth_;
    const auto done = qScopeGuard([this] {
        if (--actionDepth_ == 0 && storedStatePending_)
            QMetaObject::invokeMethod(this, &MainWindow::showStoredState, Qt::QueuedConnection);
    });
    try {
        // What a sync could not settle is told before the user's next step, never over typing.
        if (step == Step::User && actionDepth_ == 1 && sync_ && sync_->hasNotices() && panelIsEmpty())
            sync_->showNotices(messages_);
        action();
    } catch (const std::exception& failure) {
        const Error error = Error::from(failure);
        showError(messages_, error);
        // The book is as it was, and so is the window: what the user typed is still there to retry.
        if (!error.mayPass())
            Q_EMIT fatalError();
    }
}

QDate MainWindow::today() const {
    return clock_.today();
}

void MainWindow::buildIndex() {
    indexTree_->rebuild();
    indexTree_->select(ListView::Today);
}

void MainWindow::prepareFirstPaint() {
    showEvents(design(ListView::Today), today(), std::make_unique<LoadedEvents>(std::vector<Event>{}), FocusMove::None);
    create();
    QPixmap unseen(size());
    render(&unseen);
}

void MainWindow::start() {
    const QDate day = today();
    start({day, store_.rollForward(day)});
}

void MainWindow::start(TodaysList listed) {
    readOnly_ = store_.isReadOnly();
    if (readOnly_)
        editPanel_->setReadOnly(readOnlyBoxTip);
    // Before the sync's connection opens, which keeps the index from then on too.
    store_.prepareSearchIndex();
    if (indexTree_->topLevelItemCount() == 0)
        buildIndex();
    const QDate day = listed.day;
    showEvents(design(ListView::Today), day, todaysEvents(std::move(listed)), FocusMove::ToPanel);
    // Reading every date of a large book takes longer than today's list: today's list does not
    // wait for it. Nor does its first paint: the reads that follow it open connections of their
    // own, each deriving the key again, and start only once the list is on the screen.
    new AfterFirstPaint(*eventList_->viewport(),
                        [this, day] { guarded(Step::Window, [this, day] { readAfterFirstPaint(day); }); });
    show();
    // Only a shown window has its frame: centred before, it would sit low by the title bar.
    centreOnScreen(*this);
    indexTree_->setFocus();
    if (readOnly_)
        messages_.show(readOnlyNotice, caption);
}

void MainWindow::readAfterFirstPaint(QDate today) {
    // A read that may pass is tried again when "Lista Eventi per Data" unfolds. A change made
    // before this has loaded the dates already.
    if (!dueDateNodes_->isLoaded())
        dueDateNodes_->loadInBackground([this] { guarded(Step::Window, [this] { dueDateNodes_->finishLoad(); }); });
    // The long lists need the counts only when the user opens one.
    store_.countAhead(today);
    search_->keepIndexUpToDate();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses the button that has the focus, otherwise the default button, wherever the
    // focus is in the window: Qt does this only inside dialogs. In a list whose rows load into
    // the panel it loads the current row instead, as a click does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex current = eventList_->currentIndex();
        if (focusWidget() == eventList_ && current.isValid() && indexTree_->selectedView() == ListView::Editing) {
            eventList_->highlightRow(current.row());
            guarded([this, row = current.row()] { loadRow(row, FocusMove::ToPanel); });
            event->accept();
            return;
        }
        QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
        if (!target) {
            for (QPushButton* button : buttons_)
                if (button->isDefault())
                    target = button;
        }
        if (target && target->isEnabled() && target->isVisible()) {
            target->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::pressButton(Button button) {
    switch (button) {
    case Quit:
        quit();
        return;
    case About:
        showAbout();
        return;
    case Print:
        printList();
        return;
    // Saving and deleting belong to the editing list; the buttons can stay enabled while another
    // node that shows no list is selected.
    case Save:
        if (indexTree_->selectedView() == ListView::Editing)
            saveEvent();
        return;
    case Delete:
        if (indexTree_->selectedView() == ListView::Editing)
            deleteEvent();
        return;
    case buttonCount:
        break;
    }
}

void MainWindow::quit() {
    if (sync_)
        sync_->stop();
    store_.close();
    bookLock_.reset();
    close();
}

void MainWindow::chooseNode(QTreeWidgetItem* node, FocusMove focus) {
    if (!node)
        return;
    const std::optional<ListView> view = IndexTree::view(node);
    if (!view) {
        // "Lista Eventi per Data" unfolds its dates on a click, and does nothing more.
        if (!node->isExpanded()) {
            if (!dueDateNodes_->isLoaded())
                dueDateNodes_->load();
            node->setExpanded(true);
        }
        return;
    }
    search_->close();
    try {
        showList(*view, focus);
    } catch (...) {
        // The list on the screen stays, and so does its node.
        indexTree_->selectList(shownView_, shownDate_);
        throw;
    }
}

void MainWindow::clearEditPanel() {
    editPanel_->clear();
    // A blank panel stands for a new event.
    loadedEvent_.reset();
    loadedRow_ = QPersistentModelIndex();
    for (Button button : {Save, Delete, Print}) {
        buttons_[button]->setDefault(false);
        buttons_[button]->setEnabled(false);
    }
}

void MainWindow::showList(ListView view, FocusMove focus) {
    const ListDesign& list = design(view);
    // Taken once, so that a run across midnight lists and moves against one day.
    const std::optional<QDate> day = view == ListView::OnDate ? IndexTree::date(indexTree_->selectedNode()) : today();
    if (!day) {
        clearEditPanel();
        return;
    }
    // Read before the panel is blanked: a read that fails leaves the window as it was.
    showEvents(list, *day, search_->filtered(view, false, *day, [&] { return list.read(*this, *day); }), focus);
}

std::unique_ptr<EventSequence> MainWindow::sizeChecked(std::unique_ptr<EventSequence> events, QDate day) {
    if (store_.sizeCarried())
        sizeCheck_->start(day);
    return events;
}

std::unique_ptr<EventSequence> MainWindow::todaysEvents(TodaysList listed) {
    // A book that is only read has moved nothing.
    if (!readOnly_)
        dueDateNodes_->noteRollForward(listed.day, listed.events);
    return std::make_unique<LoadedEvents>(std::move(listed.events));
}

void MainWindow::showEvents(const ListDesign& list, QDate day, std::unique_ptr<EventSequence> events, FocusMove focus) {
    clearEditPanel();
    sortOrder_ = Qt::AscendingOrder;
    expiredByDueDateOn_.reset();
    QVector<ListColumn> columns = list.columns();
    if (list.sorts)
        columns[dueDateColumn].toolTip =
            QStringLiteral("Ordina per scadenza (clic o %1)").arg(QLatin1String(sortShortcut));
    eventList_->setList(std::move(columns), std::move(events));
    for (Button button : list.buttons) {
        // Saving and deleting need a book that can be written.
        const bool usable = !readOnly_ || (button != Save && button != Delete);
        buttons_[button]->setEnabled(usable);
        buttons_[button]->setDefault(usable && button == list.buttons.first());
    }
    setLabelText(*titleLabel_, QLatin1String(list.title) + (list.dayText ? list.dayText(day) : QString()));
    shownView_ = list.view;
    shownDate_ = list.view == ListView::OnDate ? day : QDate();
    undo_->offerIn(list.view == ListView::Editing);
    missed_->offerIn(list.view == ListView::Expired && !readOnly_);
    if (focus == FocusMove::ToPanel && list.focusesPanel)
        editPanel_->focusField(TypedField::DueDate);
}

void MainWindow::sortByDueDate() {
    const std::optional<ListView> view = indexTree_->selectedView();
    if (!view || !design(*view).sorts)
        return;
    EventListModel& model = eventList_->listModel();
    const Qt::SortOrder order = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    const bool descending = order == Qt::DescendingOrder;
    // The expired list first comes by next repetition; sorted, it goes by due date, keeping its
    // own condition. Every other sort shows the same events from the other end. The list is read
    // before anything changes on the screen, so that a read that fails leaves the sort as it was.
    std::unique_ptr<EventSequence> byDueDate;
    const QDate day = today();
    if (view == ListView::Expired && expiredByDueDateOn_ != day)
        byDueDate = search_->filtered(*view, true, day, [&] { return sizeChecked(store_.expiredByDueDate(day), day); });
    sortOrder_ = order;
    model.setHeaderImage(dueDateColumn, descending ? descendingArrow : ascendingArrow);
    if (byDueDate) {
        expiredByDueDateOn_ = day;
        model.setEvents(std::move(byDueDate), descending);
        return;
    }
    model.setReversed(descending);
    // The loaded event keeps its highlight at its new place, in view.
    if (loadedRow_.isValid())
        eventList_->scrollTo(loadedRow_);
}

void MainWindow::loadRow(int row, FocusMove focus) {
    const std::optional<Event> event =
        indexTree_->selectedView() == ListView::Editing ? eventList_->listModel().event(row) : std::optional<Event>();
    if (!event) {
        // The highlight stays on the event in the panel.
        if (loadedEvent_)
            eventList_->highlightRow(loadedRow_.isValid() ? loadedRow_.row() : -1);
        return;
    }
    loadedEvent_ = event;
    loadedRow_ = eventList_->listModel().index(row, 0);
    editPanel_->load(*event);
    if (focus == FocusMove::ToPanel)
        editPanel_->focusField(TypedField::DueDate);
}

void MainWindow::saveEvent() {
    const std::variant<Event, SaveRefusal> checked = checkSave(editPanel_->typed(), today());
    if (const auto* refusal = std::get_if<SaveRefusal>(&checked)) {
        messages_.show(refusal->message, editTitle);
        editPanel_->focusField(refusal->field);
        return;
    }
    // The panel is left as typed until the book has the event, so that a failed save can be retried.
    Event event = std::get<Event>(checked);
    if (loadedEvent_)
        keepDayOfMonth(event, *loadedEvent_);
    // The sync would send it to the server as repeating every so many days.
    if (event.calendar && store_.hasSyncAccount()) {
        messages_.show(QStringLiteral("La ripetizione in mesi o anni non si sincronizza ancora con il server di "
                                      "calendario: usare i giorni (gg.)."),
                       editTitle);
        editPanel_->focusField(TypedField::RepeatDays);
        return;
    }
    if (loadedEvent_ && store_.followsCalendarRule(loadedEvent_->id)) {
        const bool dateChanged = event.due != loadedEvent_->due;
        if (dateChanged || event.repeatDays != loadedEvent_->repeatDays) {
            messages_.show(calendarRuleNotice, editTitle);
            editPanel_->focusField(dateChanged ? TypedField::DueDate : TypedField::RepeatDays);
            return;
        }
    }
    std::vector<QDate> touched{event.due};
    bool refused = false;
    const std::optional<Error> unconfirmed = unconfirmedChange([&] {
        if (loadedEvent_) {
            touched.push_back(loadedEvent_->due);
            refused = !store_.updateIfUnchanged(*loadedEvent_, event);
        } else {
            store_.add(event);
        }
    });
    if (refused) {
        refuseChangedEvent();
        return;
    }
    if (sync_)
        sync_->bookChanged();
    undo_->forget();
    editPanel_->showDueDate(event.due);
    loadedEvent_.reset();
    messages_.show(changeNotice(QStringLiteral("Evento Correttamente Aggiornato."),
                                QStringLiteral("Evento salvato, ma il disco non ha confermato la scrittura."),
                                unconfirmed),
                   editTitle);
    showEditListAfterChange(touched);
}

void MainWindow::deleteEvent() {
    if (!loadedEvent_)
        return;
    bool refused = false;
    const std::optional<Error> unconfirmed =
        unconfirmedChange([&] { refused = !store_.removeIfUnchanged(*loadedEvent_); });
    if (refused) {
        refuseChangedEvent();
        return;
    }
    if (sync_)
        sync_->bookChanged();
    undo_->noteDeleted(*loadedEvent_, sync_.get());
    messages_.show(changeNotice(QStringLiteral("Evento Eliminato."),
                                QStringLiteral("Evento eliminato, ma il disco non ha confermato la scrittura."),
                                unconfirmed),
                   QStringLiteral("Vant - Aggiorna Scadenza Evento"));
    showEditListAfterChange({loadedEvent_->due});
}

void MainWindow::undoDelete() {
    if (indexTree_->selectedView() == ListView::Editing && undo_->undo(sync_.get()))
        showChangedBook();
}

void MainWindow::moveMissed(bool all) {
    if (shownView_ == ListView::Expired && missed_->move(all, today()))
        showChangedBook();
}

void MainWindow::showChangedBook() {
    if (sync_)
        sync_->bookChanged();
    showStoredState();
}

void MainWindow::refuseChangedEvent() {
    messages_.show(changedElsewhereNotice, editTitle);
    // What the user typed stays, as a new event that a second save puts beside the other
    // program's version, even should the list then fail to show.
    const auto keepTyped = qScopeGuard([this, typed = editPanel_->typed()] { editPanel_->showTyped(typed); });
    // The other program's change may have moved the event to any date, or taken it away: every
    // date node is read again from the book, and the list shows the event as it is now.
    dueDateNodes_->load();
    showEditListAfterChange({loadedEvent_->due});
}

void MainWindow::showEditListAfterChange(const std::vector<QDate>& touched) {
    // Blanked first: should the list then fail to show, nothing in the panel can be saved twice.
    clearEditPanel();
    dueDateNodes_->refresh(touched);
    // As after a save, so that the selected node matches the list shown.
    indexTree_->select(ListView::Editing);
    showList(ListView::Editing);
}

bool MainWindow::hasIndexDates() const {
    return dueDateNodes_->isLoaded();
}

bool MainWindow::isRereadingIndexDates() const {
    return dueDateNodes_->isRereading();
}

void MainWindow::startSync(SecretStore* secrets) {
    sync_ = std::make_unique<WindowSync>(store_, secrets, clock_, *eventList_->viewport(), this);
    auto* indicator = new SyncIndicator(*sync_, *this, titleLabel_->geometry());
    // Reached after the buttons, at whose row's end it sits.
    QWidget::setTabOrder(buttons_[About], indicator);
    QWidget::setTabOrder(indicator, eventList_);
    connect(sync_.get(), &WindowSync::eventsChanged, this, &MainWindow::showStoredState);
}

bool MainWindow::panelIsEmpty() const {
    const TypedEvent typed = editPanel_->typed();
    return !loadedEvent_ && typed.dueDate.trimmed().isEmpty() && typed.text.trimmed().isEmpty() &&
           (typed.repeatDays.trimmed().isEmpty() || typed.repeatDays.trimmed() == u'0');
}

void MainWindow::showStoredState() {
    if (actionDepth_ > 0) {
        storedStatePending_ = true;
        return;
    }
    storedStatePending_ = false;
    guarded(Step::Window, [this] {
        dueDateNodes_->reread();
        if (!shownView_)
            return;
        eventList_->replaceEvents(readShownList(), sortOrder_ == Qt::DescendingOrder);
        // The reset let go of the loaded event's row: it keeps its highlighted place.
        if (loadedEvent_)
            loadedRow_ = eventList_->currentIndex();
    });
}

std::unique_ptr<EventSequence> MainWindow::readShownList() {
    const QDate day = shownView_ == ListView::OnDate ? shownDate_ : expiredByDueDateOn_.value_or(today());
    const bool byDueDate = shownView_ == ListView::Expired && expiredByDueDateOn_;
    return search_->filtered(*shownView_, byDueDate, day, [&]() -> std::unique_ptr<EventSequence> {
        if (*shownView_ == ListView::Today)
            // Listed as it stands: a refresh moves no event.
            return std::make_unique<LoadedEvents>(store_.listedOn(day));
        if (byDueDate)
            return sizeChecked(store_.expiredByDueDate(day), day);
        return design(*shownView_).read(*this, day);
    });
}

void MainWindow::showSearched() {
    if (!shownView_)
        return;
    // From the top, the panel as it is.
    eventList_->listModel().setEvents(readShownList(), sortOrder_ == Qt::DescendingOrder);
    eventList_->scrollToTop();
}

void MainWindow::showAbout() {
    if (!about_) {
        // No owner: the box stays open when the main window goes.
        about_ = new AboutDialog(windowTitle());
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void MainWindow::printList() {
    // The window's own sync is all that writes to the open book: with one, the rows are held for
    // the job as they stand now, and the list on the screen waits for the job to show them.
    RowHolder hold;
    if (sync_ && sync_->backgroundSync())
        hold = [this](const EventSequence& rows) { return store_.held(rows); };
    printShownList(printer_, *eventList_, titleLabel_->text(), today(), hold, this);
}

} // namespace vant
