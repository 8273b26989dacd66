#pragma once

#include "store/connection.h"
#include "store/recordset.h"

#include <QString>

namespace vant {

// The variables that the whole program shares: the one connection, the result of the last
// query and the text of a statement being built.
struct SharedVariables {
    Connection connessione;
    Recordset rs_dati;
    QString testo_sql;
};

} // namespace vant
