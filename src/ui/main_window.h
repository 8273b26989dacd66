#pragma once

#include "core/event.h"
#include "ui/due_date_nodes.h"
#include "ui/image_list.h"
#include "ui/list_view.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace vant {

class AboutDialog;
class BookLock;
class DeleteUndo;
class Clock;
class EditPanel;
class EventList;
class EventSequence;
class EventStore;
class IndexTree;
class LinePrinter;
class ListSearch;
class ListSizeCheck;
class MessageBoxes;
class MissedRepetitions;
class SecretStore;
class WindowSync;

// Today's list as EventStore::rollForward listed it, and the day it was read for.
struct TodaysList {
    QDate day;
    std::vector<Event> events;
};

// The main window: the index of lists on the left, the title of the list shown, the edit panel
// of one event, the event list, and the buttons that save, delete, print, quit and show the
// About box. Every control carries the object name by which tests and screen readers find it.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow(EventStore& store, const Clock& clock, MessageBoxes& messages, LinePrinter& printer,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window in the centre of the screen with today's list, the index highlighting
    // "Lista Eventi Odierni"; nothing shows before the list is in the window. The dates of the
    // index, and the counts of the long lists, are read as soon as the list is on the screen. A
    // book that can only be read is told, and then shown without "Salva" and "Elimina". Throws Error.
    void start();
    // The same with today's list read already, as the start-up reads it while the window is built.
    void start(TodaysList listed);
    // The index's own nodes, which need no book, "Lista Eventi Odierni" selected: the start-up
    // builds them while the book's key is derived, start() when nothing did.
    void buildIndex();
    // Draws the window once, unseen, with today's list still empty: its native window, the style's
    // and the icons' pixmaps and the glyphs of its texts are made while the start-up waits for the
    // key, and the first paint of today's list is left with little more than the rows.
    void prepareFirstPaint();

    // Keeps the book from other programs for as long as the window lives.
    void keepBookLock(std::unique_ptr<BookLock> lock);

    // Blanks the edit panel, which then stands for a new event, and disables "Salva", "Elimina"
    // and "Stampa": the window as every list starts it, and as a change to the book leaves it
    // should its list then fail to show.
    void clearEditPanel();

    // Whether the dates of the index are in the tree: they follow today's list at start-up.
    bool hasIndexDates() const;
    // Whether the dates are being read again on another thread, after a change to the book: that
    // read holds the book's read lock, which the next write waits for.
    bool isRereadingIndexDates() const;

    // Syncs a book that has a calendar server in the background, from the first paint of today's
    // list on (see WindowSync); the sync's indicator tells how it goes. secrets may be null.
    void startSync(SecretStore* secrets);

Q_SIGNALS:
    // A failure that does not leave the book as it was, or that the program cannot get over, was
    // shown; the program must end.
    void fatalError();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Button { Save, Delete, Print, Quit, About, buttonCount };
    // Where the keyboard focus goes when a list opens or a row loads: into the edit panel, or
    // nowhere, for a move with the keys that goes on from where it is.
    enum class FocusMove { ToPanel, None };
    // What each list shows and enables.
    struct ListDesign;
    static const ListDesign& design(ListView view);

    void createControls();
    void setTabOrderChain();
    // Starts the reads that follow the first paint of today's list, each on its own thread.
    void readAfterFirstPaint(QDate today);
    // Who starts a guarded action: only the user's own step is when a sync's notices are shown.
    enum class Step { User, Window };
    // Runs an action of the user: a failure is shown. One that may pass leaves the window as the
    // action found it, for the user to try again; any other is followed by fatalError.
    void guarded(const std::function<void()>& action) { guarded(Step::User, action); }
    void guarded(Step step, const std::function<void()>& action);
    void pressButton(Button button);
    void createShortcuts();
    void chooseNode(QTreeWidgetItem* node, FocusMove focus);
    // Blanks the edit panel, then shows a list; the list of a date shows the selected node's.
    void showList(ListView view, FocusMove focus = FocusMove::ToPanel);
    // The same with the list's events read already, for day.
    void showEvents(const ListDesign& list, QDate day, std::unique_ptr<EventSequence> events, FocusMove focus);
    // Today's list as the window shows it, its moves noted for the index.
    std::unique_ptr<EventSequence> todaysEvents(TodaysList listed);
    // A long list read for day as it came; a size it carried over from before another connection's
    // commit is counted again on another thread.
    std::unique_ptr<EventSequence> sizeChecked(std::unique_ptr<EventSequence> events, QDate day);
    // Checks the edit panel, then adds its event or changes the loaded one.
    void saveEvent();
    // Deletes the loaded event.
    void deleteEvent();
    // Puts the event of the last delete back, the panel as it is.
    void undoDelete();
    // Moves the highlighted expired repeating event, or all, to its next repetition.
    void moveMissed(bool all);
    // After a change of the window's own that keeps the panel: shown as a sync's, and sent.
    void showChangedBook();
    // The loaded event is no longer in the book as it was loaded: nothing was written, and the
    // panel keeps what was typed as a new event.
    void refuseChangedEvent();
    // The editing list after a change to the book, with the date nodes of these dates refreshed.
    void showEditListAfterChange(const std::vector<QDate>& touched);
    void sortByDueDate();
    // After a sync changed the book: the list on the screen and the date nodes as the book has
    // them now, the panel untouched. Waits while an action of the user (a print job, a box) runs.
    void showStoredState();
    // The list on the screen as the book has it now, through the search.
    std::unique_ptr<EventSequence> readShownList();
    // The same from the top, for the words typed in the search box.
    void showSearched();
    bool panelIsEmpty() const;
    void loadRow(int row, FocusMove focus);
    // Prints the list on the screen after the print dialog.
    void printList();
    void showAbout();
    void quit();
    QDate today() const;

    EventStore& store_;
    const Clock& clock_;
    MessageBoxes& messages_;
    LinePrinter& printer_;

    const ImageList arrowImages_ = headerArrowImages();
    const ImageList folderImages_ = folderImages();
    std::array<QPushButton*, buttonCount> buttons_{};
    QLabel* titleLabel_ = nullptr;
    IndexTree* indexTree_ = nullptr;
    EditPanel* editPanel_ = nullptr;
    EventList* eventList_ = nullptr;
    DeleteUndo* undo_ = nullptr;
    MissedRepetitions* missed_ = nullptr;
    ListSearch* search_ = nullptr;
    std::unique_ptr<DueDateNodes> dueDateNodes_;
    std::unique_ptr<ListSizeCheck> sizeCheck_;
    QPointer<AboutDialog> about_;

    // The direction of the due-date sort of the full and expired lists.
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // The day for which the expired list is sorted by due date; nothing while it is by next repetition.
    std::optional<QDate> expiredByDueDateOn_;
    // The event that a row of the editing list loaded into the panel; a save changes it, a delete
    // deletes it. Nothing for a blank panel, whose save adds a new event.
    std::optional<Event> loadedEvent_;
    // Its row, which a sort moves along with it.
    QPersistentModelIndex loadedRow_;
    // The list on the screen, and the date of a list by date.
    std::optional<ListView> shownView_;
    QDate shownDate_;
    // A book that cannot be written is only read: nothing is moved, saved or deleted.
    bool readOnly_ = false;
    std::unique_ptr<BookLock> bookLock_;
    std::unique_ptr<WindowSync> sync_;
    // How deep in actions of the user the window is, and whether a sync's changes wait for them.
    int actionDepth_ = 0;
    bool storedStatePending_ = false;
};

} // namespace vant
