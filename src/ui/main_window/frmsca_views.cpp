// The list views of the main window, the index dispatch and the column sort.
#include "app/clock.h"
#include "store/day_number.h"
#include "store/db_error.h"
#include "store/shared_variables.h"
#include "ui/main_window/caption_label.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/frmsca.h"
#include "ui/main_window/index_tree.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace vant {

namespace {

const QString ascending = QStringLiteral("ASC;");
const QString descending = QStringLiteral("DESC;");
constexpr int scadenzaColumn = 1;

QVector<ListHeader> eventLayout() {
    return {{QString(), 0, ColumnAlignment::Left, 0},
            {QStringLiteral("Scadenza"), 1050, ColumnAlignment::Centre, 1},
            {QStringLiteral("Rip."), 600, ColumnAlignment::Right, 0},
            {QStringLiteral("Evento"), 7000, ColumnAlignment::Left, 0}};
}

QString numberText(const QVariant& value) {
    return value.isNull() ? QString() : QString::number(value.toLongLong());
}

QString dayText(const QVariant& value) {
    return value.isNull() ? QString() : screenDate(fromDayNumber(value.toLongLong()));
}

// The event row fill: ID as the row text, then the due date, the interval and the text.
std::vector<ListRow> eventRows(Recordset& result) {
    std::vector<ListRow> rows;
    rows.reserve(result.size());
    for (; !result.eof(); result.moveNext())
        rows.push_back(
            {numberText(result.field(QStringLiteral("ID"))), dayText(result.field(QStringLiteral("scadenza"))),
             numberText(result.field(QStringLiteral("rip"))), result.field(QStringLiteral("info")).toString()});
    return rows;
}

} // namespace

void Frmsca::fillEventRows() {
    lsteve->listModel().setRows(eventRows(module_.rs_dati));
}

void Frmsca::start_aggiorna_scadenze() {
    pulisci_form();
    ordine_scadenza = ascending;
    lsteve->setColumns(eventLayout());
    module_.rs_dati = module_.connessione.execute(QStringLiteral("SELECT * FROM dati ORDER BY scadenza ASC;"));
    fillEventRows();
    makeDefault(Salva);
    pulsanti[Elimina]->setEnabled(true);
    lblint->setCaption(QStringLiteral("Aggiorna Lista Eventi"));
    txtscad->setFocus();
}

void Frmsca::start_scadenza_memorizzata() {
    ordine_scadenza = ascending;
    pulisci_form();
    lsteve->setColumns(eventLayout());
    module_.rs_dati = module_.connessione.execute(QStringLiteral("SELECT * FROM dati ORDER BY scadenza ASC;"));
    fillEventRows();
    makeDefault(Stampa);
    lblint->setCaption(QStringLiteral("Lista Eventi Memorizzati"));
}

void Frmsca::start_scadenza() {
    pulisci_form();
    lsteve->setColumns({{QStringLiteral("Rip."), 600, ColumnAlignment::Left, 0},
                        {QStringLiteral("Evento"), 7000, ColumnAlignment::Left, 0}});
    const QTreeWidgetItem* node = indice->selectedNode();
    const QString nodeText = node ? node->text(0) : QString();
    const std::optional<QDate> day = parseScreenDate(nodeText);
    if (!day)
        throw DbError(error_number::syntax, QStringLiteral("Data non valida: '%1'.").arg(nodeText));
    module_.rs_dati =
        module_.connessione.execute(QStringLiteral("SELECT * FROM dati WHERE scadenza =#%1#").arg(statementDate(*day)));
    std::vector<ListRow> rows;
    Recordset& result = module_.rs_dati;
    rows.reserve(result.size());
    for (; !result.eof(); result.moveNext())
        rows.push_back(
            {numberText(result.field(QStringLiteral("rip"))), result.field(QStringLiteral("info")).toString()});
    lsteve->listModel().setRows(std::move(rows));
    makeDefault(Stampa);
    lblint->setCaption(QStringLiteral("Lista Eventi Scadenti il ") + nodeText);
}

void Frmsca::start_scadenza_odierna() {
    pulisci_form();
    lsteve->setColumns({{QStringLiteral("Evento"), 8000, ColumnAlignment::Left, 0}});
    // Taken once, so that a run across midnight lists and moves against one day.
    const QDate day = today();
    const QString literal = statementDate(day);
    module_.rs_dati = module_.connessione.execute(
        QStringLiteral("SELECT * FROM dati WHERE scadenza =#%1# OR scadenza+rip =#%1#").arg(literal));

    struct Move {
        qint64 id;
        QDate newDue;
    };
    std::vector<ListRow> rows;
    std::vector<Move> moves;
    Recordset& result = module_.rs_dati;
    rows.reserve(result.size());
    for (; !result.eof(); result.moveNext()) {
        rows.push_back({result.field(QStringLiteral("info")).toString()});
        const QDate due = fromDayNumber(result.field(QStringLiteral("scadenza")).toLongLong());
        if (due != day)
            moves.push_back({result.field(QStringLiteral("ID")).toLongLong(),
                             due.addDays(result.field(QStringLiteral("rip")).toLongLong())});
    }
    // The whole result is read before anything is written, and the moves land together.
    if (!moves.empty()) {
        Transaction transaction(module_.connessione);
        for (const Move& move : moves)
            module_.connessione.execute(QStringLiteral("UPDATE dati SET scadenza =#%1#, davi =#%2# WHERE ID =?")
                                            .arg(statementDate(move.newDue), literal),
                                        {move.id});
        transaction.commit();
    }
    lsteve->listModel().setRows(std::move(rows));
    makeDefault(Stampa);
    lblint->setCaption(QStringLiteral("Lista Eventi Odierni - ") +
                       QLocale().toString(day, QStringLiteral("dd MMMM yyyy")));
}

void Frmsca::start_scadenza_scaduta() {
    ordine_scadenza = ascending;
    pulisci_form();
    lsteve->setColumns(eventLayout());
    module_.rs_dati = module_.connessione.execute(
        QStringLiteral("SELECT * FROM dati WHERE scadenza+rip < #%1#").arg(statementDate(today())));
    fillEventRows();
    makeDefault(Stampa);
    lblint->setCaption(QStringLiteral("Lista Eventi Scaduti"));
}

void Frmsca::lblint_Change() {
    if (lblint->caption() == QStringLiteral(" "))
        start_scadenza_odierna();
}

void Frmsca::indice_NodeClick(QTreeWidgetItem* node) {
    if (!node)
        return;
    const QString tag = IndexTree::tag(node);
    if (tag.isEmpty() && !node->isExpanded()) {
        node->setExpanded(true);
        return;
    }
    if (tag == u"as")
        start_aggiorna_scadenze();
    else if (tag == u"ls")
        start_scadenza();
    else if (tag == u"so")
        start_scadenza_odierna();
    else if (tag == u"lsm")
        start_scadenza_memorizzata();
    else if (tag == u"lss")
        start_scadenza_scaduta();
}

void Frmsca::lsteve_ColumnClick(int /*column*/) {
    const std::optional<QString> tag = indice->selectedTag();
    if (!tag || (*tag != u"as" && *tag != u"lsm" && *tag != u"lss"))
        return;
    if (ordine_scadenza == ascending) {
        lsteve->listModel().setHeaderImage(scadenzaColumn, 2);
        ordine_scadenza = descending;
    } else {
        ordine_scadenza = ascending;
        lsteve->listModel().setHeaderImage(scadenzaColumn, 1);
    }
    module_.testo_sql = QStringLiteral("SELECT * FROM dati ORDER BY scadenza ") + ordine_scadenza;
    if (*tag == u"lss")
        // The expired list keeps its own condition when it is re-sorted.
        module_.testo_sql = QStringLiteral("SELECT * FROM dati WHERE scadenza+rip < #%1# ORDER BY scadenza ")
                                .arg(statementDate(today())) +
                            ordine_scadenza;
    module_.rs_dati = module_.connessione.execute(module_.testo_sql);
    fillEventRows();
    // The loaded event stays loaded; only its position in the list has changed.
    if (evento_caricato) {
        riga_selezionata = 0;
        const QString id = QString::number(*evento_caricato);
        const auto& rows = lsteve->listModel().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].value(0) == id)
                riga_selezionata = static_cast<int>(i) + 1;
    }
}

} // namespace vant
