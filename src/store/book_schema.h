#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace vant {

// A column of the table dati.
struct BookColumn {
    const char* name;
    const char* type;
    // The ID: given out by the engine, never twice (AUTOINCREMENT).
    bool primaryKey = false;
    bool notNull = false;
    const char* defaultValue = nullptr;
};

// An index of the table dati on an expression of its columns, of the rows that where picks when
// it is set.
struct BookIndex {
    const char* name;
    const char* expression;
    const char* where = nullptr;
};

// The table of events, its indexes and the schema version: what EventStore::create writes into a
// new book and checkBook expects of one. The statements are made from these alone.
struct BookSchema {
    // The rows of index dati_insoliti.
    static constexpr const char* unusualRows = "typeof(scadenza) NOT IN ('integer', 'real') OR typeof(rip) NOT IN "
                                               "('integer', 'real') OR rip < 0";

    // Stored in the book's user_version.
    static constexpr qint64 version = 1;
    static constexpr BookColumn columns[] = {
        {.name = "ID", .type = "INTEGER", .primaryKey = true},
        {.name = "scadenza", .type = "INTEGER", .notNull = true},
        {.name = "rip", .type = "INTEGER", .notNull = true, .defaultValue = "0"},
        {.name = "info", .type = "TEXT", .notNull = true, .defaultValue = "''"},
        {.name = "davi", .type = "INTEGER"},
    };
    static constexpr BookIndex indexes[] = {
        {.name = "dati_scadenza", .expression = "scadenza"},
        {.name = "dati_prossima", .expression = "scadenza + rip"},
    };
    // Indexes that only make a list faster: a new book has them, an older one works without them
    // and gets them from "vant-db index". The first holds the due-date order with each row's
    // interval, so that the expired events by due date are picked out without reading the table.
    // The second holds the rows whose values Vant never stores (a due date that is no number, an
    // interval that is negative or no number), which the engine keeps whoever writes the book:
    // without any, an expired event is due before today, and the expired list by due date starts
    // its walk there instead of among the events still to come.
    static constexpr BookIndex optionalIndexes[] = {
        {.name = "dati_scadenza_rip", .expression = "scadenza, ID, rip"},
        {.name = "dati_insoliti", .expression = "scadenza, rip", .where = unusualRows},
    };

    static QByteArray indexStatement(const BookIndex& index);
    // Every statement that writes the schema into a new, empty book: the table, all its indexes and
    // the version.
    static QByteArrayList statements();
};

} // namespace vant
