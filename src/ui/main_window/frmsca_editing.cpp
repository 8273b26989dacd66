// The edit panel's row click, the save and the delete of the main window.
#include "app/clock.h"
#include "app/index_builder.h"
#include "store/day_number.h"
#include "store/shared_variables.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/frmsca.h"
#include "ui/main_window/index_tree.h"
#include "ui/main_window/panel_input.h"
#include "ui/message_boxes.h"

#include <QLineEdit>

namespace vant {

namespace {
const QString editTitle = QStringLiteral("Vant - Aggiorna Lista Eventi");
}

void Frmsca::lsteve_ItemClick(int row) {
    if (indice->selectedTag() != QStringLiteral("as"))
        return;
    const EventListModel& list = lsteve->listModel();
    bool isNumber = false;
    const qint64 id = list.cellText(row, 0).trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return;
    riga_selezionata = row + 1;
    evento_caricato = id;
    txtscad->setText(list.cellText(row, 1));
    txtrip->setText(list.cellText(row, 2));
    txtinfo->setText(list.cellText(row, 3));
    txtscad->setFocus();
}

void Frmsca::salva_effetti() {
    const std::optional<QDate> due = readDueDate(txtscad->text());
    if (!due) {
        messages_.show(QStringLiteral("SCADENZA Invalida."), editTitle);
        txtscad->setFocus();
        return;
    }
    if (*due <= today()) {
        messages_.show(QStringLiteral("SCADENZA antecedente Data Odierna."), editTitle);
        txtscad->setFocus();
        return;
    }
    const std::optional<qint64> interval = readInterval(txtrip->text(), *due);
    if (!interval) {
        messages_.show(QStringLiteral("DA RIPETERE ... Valore Invalido o Mancante."), editTitle);
        txtrip->setFocus();
        return;
    }
    txtscad->setText(screenDate(*due));

    QVariantList parameters{*interval, txtinfo->text()};
    if (evento_caricato) {
        module_.testo_sql =
            QStringLiteral("UPDATE dati SET scadenza =#%1#, rip =?,info =? WHERE ID =?").arg(statementDate(*due));
        parameters.append(*evento_caricato);
    } else {
        module_.testo_sql =
            QStringLiteral("INSERT INTO dati (scadenza,rip,info) VALUES (#%1#,?,?)").arg(statementDate(*due));
    }
    module_.connessione.execute(module_.testo_sql, parameters);
    riga_selezionata = 0;
    evento_caricato.reset();
    messages_.show(QStringLiteral("Evento Correttamente Aggiornato."), editTitle);
    carica_indice(*indice, module_);
    indice->selectNode(1);
    start_aggiorna_scadenze();
}

void Frmsca::elimina_scadenza() {
    if (riga_selezionata == 0 || !evento_caricato)
        return;
    module_.connessione.execute(QStringLiteral("DELETE FROM dati WHERE ID =?"), {*evento_caricato});
    messages_.show(QStringLiteral("Evento Eliminato."), QStringLiteral("Vant - Aggiorna Scadenza Evento"));
    carica_indice(*indice, module_);
    // As after a save, so that the selected node matches the list shown.
    indice->selectNode(1);
    start_aggiorna_scadenze();
}

} // namespace vant
