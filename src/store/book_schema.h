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

// An index of the table dati on an expression of its columns.
struct BookIndex {
    const char* name;
    const char* expression;
};

// The table of events, its indexes and the schema version: what EventStore::create writes into a
// new book and checkBook expects of one. The statements are made from these alone.
struct BookSchema {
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
    // and gets them from "vant-db index". This one holds the due-date order with each row's
    // interval, so that the expired events by due date are picked out without reading the table.
    static constexpr BookIndex optionalIndexes[] = {
        {.name = "dati_scadenza_rip", .expression = "scadenza, ID, rip"},
    };

    static QByteArray indexStatement(const BookIndex& index);
    // Every statement that writes the schema into a new, empty book: the table, all its indexes and
    // the version.
    static QByteArrayList statements();
};

} // namespace vant
