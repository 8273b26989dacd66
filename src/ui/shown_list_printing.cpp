#include "ui/shown_list_printing.h"

#include "print/line_printer.h"
#include "print/printed_list.h"
#include "ui/event_list.h"

#include <QProgressDialog>

namespace vant {

void printShownList(LinePrinter& printer, const EventList& list, const QString& title, QDate today,
                    const RowHolder& hold, QWidget* parent) {
    if (!printer.choosePrinter(parent))
        return;
    const EventListModel& shown = list.listModel();
    EventListModel held;
    if (hold && shown.events()) {
        held.setList(shown.columns(), hold(*shown.events()));
        held.setReversed(shown.isReversed());
    }
    const EventListModel& model = held.events() ? held : shown;
    const PrintedList lines(today, title, list.printColumns(), model.rowCount(),
                            [&model](qint64 first, qint64 count) { return model.rowCells(first, count); });
    QProgressDialog progress(QStringLiteral("Stampa in corso..."), QStringLiteral("Annulla"), 0, 1, parent);
    progress.setWindowTitle(QStringLiteral("Vant - Stampa"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    printer.print(lines, [&progress](int pagesDone, int pageCount) {
        progress.setMaximum(pageCount);
        progress.setValue(pagesDone);
        return !progress.wasCanceled();
    });
}

} // namespace vant
