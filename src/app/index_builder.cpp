#include "app/index_builder.h"

#include "store/day_number.h"
#include "store/shared_variables.h"
#include "ui/main_window/index_tree.h"

namespace vant {

void carica_indice(IndexTree& indice, SharedVariables& module) {
    indice.clear();
    indice.addNode(nullptr, QStringLiteral("Aggiorna Lista Eventi"), 2, QStringLiteral("as"));
    indice.addNode(nullptr, QStringLiteral("Lista Eventi Odierni"), 2, QStringLiteral("so"));
    indice.addNode(nullptr, QStringLiteral("Lista Eventi Memorizzati"), 2, QStringLiteral("lsm"));
    QTreeWidgetItem* byDate = indice.addNode(nullptr, QStringLiteral("Lista Eventi per Data"), 1, QString());

    module.rs_dati =
        module.connessione.execute(QStringLiteral("SELECT DISTINCT scadenza FROM dati ORDER BY scadenza DESC;"));
    QList<QTreeWidgetItem*> dates;
    for (Recordset& result = module.rs_dati; !result.eof(); result.moveNext())
        dates.append(IndexTree::makeNode(
            screenDate(fromDayNumber(result.field(QStringLiteral("scadenza")).toLongLong())), QStringLiteral("ls")));
    byDate->addChildren(dates);

    indice.addNode(nullptr, QStringLiteral("Lista Eventi Scaduti"), 2, QStringLiteral("lss"));
}

} // namespace vant
