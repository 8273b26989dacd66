#include "tools/vant-db/legacy_book.h"

#include "core/day_number.h"
#include "core/error.h"
#include "store/file_kind.h"
#include "tools/vant-db/legacy_row_stream.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// glib first: mdbtools.h includes it inside its own extern "C", where glib's C++ parts cannot be.
#include <glib.h>
#include <mdbtools.h>

namespace vant {

namespace {

// Room for a memo of 65,535 characters in UTF-8: libmdb cuts a text at its buffer's size.
constexpr std::size_t textBufferSize = std::size_t(256) << 10;

const char* const tableName = "dati";

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Page 0 of a Jet 3 (version 0) or Jet 4 (version 1) file. Checked before libmdb sees the file,
// since libmdb takes almost anything for a database.
void checkJetHeader(const QString& path) {
    // Without waiting: a FIFO would hold the open until a writer came.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && !isReadableAtOnce(status.st_mode)) {
        ::close(fd);
        throw Error(ErrorNumber::damagedFile, QStringLiteral("Il file %1 non è un file normale ma %2: non viene letto.")
                                                  .arg(shown(path), fileKindText(status.st_mode)));
    }
    char header[0x18] = {};
    const ssize_t length = fd < 0 ? -1 : ::read(fd, header, sizeof header);
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (fd < 0 && error == ENOENT)
        throw Error(ErrorNumber::fileNotFound, QStringLiteral("Il file %1 non esiste.").arg(shown(path)));
    if (length < 0)
        throw Error(ErrorNumber::damagedFile, QStringLiteral("Impossibile leggere il file %1: %2.")
                                                  .arg(shown(path), QString::fromLocal8Bit(std::strerror(error))));
    static const char signature[] = "\x00\x01\x00\x00Standard Jet DB";
    const bool jet = length == sizeof header && std::memcmp(header, signature, sizeof signature) == 0 &&
                     qFromLittleEndian<quint32>(header + 0x14) <= 1;
    if (!jet)
        throw Error(
            ErrorNumber::notJetFile,
            QStringLiteral("Il file %1 non è un database Access in formato Jet 3 o Jet 4 (.mdb).").arg(shown(path)));
}

// libmdb reports its troubles on standard error, in English and several lines at a time; the tool
// reports them once, in its own words.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && sink >= 0)
            ::dup2(sink, STDERR_FILENO);
        if (sink >= 0)
            ::close(sink);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

struct CloseFile {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using FileHandle = std::unique_ptr<MdbHandle, CloseFile>;
using TableHandle = std::unique_ptr<MdbTableDef, FreeTable>;

TableHandle openTable(MdbHandle* mdb, const QString& path) {
    GPtrArray* catalog = mdb_read_catalog(mdb, MDB_TABLE);
    if (!catalog)
        throw damagedLegacyFile(path);
    for (guint i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type != MDB_TABLE || g_ascii_strcasecmp(entry->object_name, tableName) != 0)
            continue;
        TableHandle table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            throw damagedLegacyFile(path);
        return table;
    }
    throw Error(ErrorNumber::missingTable, QStringLiteral("Il file %1 non contiene la tabella dati.").arg(shown(path)));
}

// Where a row is, for the messages: by its ID, or by its place when it has none.
QString rowName(const std::optional<qint64>& id, qint64 position) {
    return id ? QStringLiteral("con ID %1").arg(*id) : QStringLiteral("numero %1").arg(position);
}

Error invalidValue(const QString& row, const char* column) {
    return Error(ErrorNumber::invalidValue,
                 QStringLiteral("Nella tabella dati la riga %1 ha un valore non valido in %2.")
                     .arg(row, QString::fromLatin1(column)));
}

// One column of the table, found by name, with the value of the row last fetched. Numbers and dates
// are read from the row's own bytes: libmdb's text of a date is wrong outside about 1900 to 4637.
class LegacyColumn {
public:
    enum class Kind { Integer, Date, Text };

    LegacyColumn(MdbTableDef* table, const char* name, Kind kind, const QString& path)
        : name_(name)
        , mdb_(table->entry->mdb) {
        for (guint i = 0; i < table->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            if (g_ascii_strcasecmp(column->name, name) == 0) {
                column_ = column;
                checkType(kind, path);
                if (isText())
                    bindText(table, static_cast<int>(i) + 1);
                return;
            }
        }
        throw Error(ErrorNumber::missingColumn, QStringLiteral("La tabella dati del file %1 non ha la colonna %2.")
                                                    .arg(shown(path), QString::fromLatin1(name)));
    }

    bool isEmpty() const { return column_->cur_value_len == 0; }

    std::optional<qint64> integer(const QString& row) const {
        if (isEmpty())
            return std::nullopt;
        if (isText()) {
            const QString value = text(row).trimmed();
            if (value.isEmpty())
                return std::nullopt;
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok)
                throw invalidValue(row, name_);
            return number;
        }
        switch (column_->col_type) {
        case MDB_BYTE:
            return *bytes(row, 1);
        case MDB_INT:
            return qFromLittleEndian<qint16>(bytes(row, 2));
        default:
            return qFromLittleEndian<qint32>(bytes(row, 4));
        }
    }

    std::optional<qint64> day(const QString& row) const {
        if (isEmpty())
            return std::nullopt;
        const double value = std::bit_cast<double>(qFromLittleEndian<quint64>(bytes(row, 8)));
        const std::optional<qint64> result = jetDay(value);
        if (!result)
            throw invalidValue(row, name_);
        return result;
    }

    QString text(const QString& row) const {
        if (isEmpty())
            return QString();
        const std::size_t length = std::strlen(text_.data());
        if (length + 1 >= text_.size())
            throw Error(ErrorNumber::invalidValue,
                        QStringLiteral("Nella tabella dati la riga %1 ha in %2 un testo troppo lungo.")
                            .arg(row, QString::fromLatin1(name_)));
        return QString::fromUtf8(text_.data(), static_cast<qsizetype>(length));
    }

private:
    bool isText() const { return column_->col_type == MDB_TEXT || column_->col_type == MDB_MEMO; }

    void checkType(Kind kind, const QString& path) const {
        const int type = column_->col_type;
        const bool fits = (kind == Kind::Integer && (type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT)) ||
                          (kind == Kind::Date && type == MDB_DATETIME) || ((kind != Kind::Date) && isText());
        if (fits)
            return;
        const QString expected = kind == Kind::Integer ? QStringLiteral("un numero intero")
                                 : kind == Kind::Date  ? QStringLiteral("una data")
                                                       : QStringLiteral("un testo");
        throw Error(ErrorNumber::invalidValue, QStringLiteral("La colonna %2 della tabella dati del file %1 non è %3.")
                                                   .arg(shown(path), QString::fromLatin1(name_), expected));
    }

    void bindText(MdbTableDef* table, int number) {
        text_.assign(textBufferSize, '\0');
        mdb_bind_column(table, number, text_.data(), nullptr);
    }

    // The value's bytes in the page libmdb holds, when they are as many as its type takes.
    const unsigned char* bytes(const QString& row, int size) const {
        const int start = column_->cur_value_start;
        if (column_->cur_value_len != size || start < 0 || start + size > int(sizeof(mdb_->pg_buf)))
            throw invalidValue(row, name_);
        return mdb_->pg_buf + start;
    }

    const char* name_;
    MdbHandle* mdb_;
    MdbColumn* column_ = nullptr;
    std::vector<char> text_;
};

std::vector<LegacyRow> readRows(MdbHandle* mdb, const QString& path) {
    using Kind = LegacyColumn::Kind;
    const TableHandle table = openTable(mdb, path);
    mdb_set_bind_size(mdb, textBufferSize);
    const LegacyColumn id(table.get(), "ID", Kind::Integer, path);
    const LegacyColumn due(table.get(), "scadenza", Kind::Date, path);
    const LegacyColumn repeat(table.get(), "rip", Kind::Integer, path);
    const LegacyColumn text(table.get(), "info", Kind::Text, path);
    const LegacyColumn lastMoved(table.get(), "davi", Kind::Date, path);

    std::vector<LegacyRow> rows;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        const qint64 position = static_cast<qint64>(rows.size()) + 1;
        LegacyRow row;
        row.id = id.integer(QStringLiteral("numero %1").arg(position));
        const QString name = rowName(row.id, position);
        row.dueDay = due.day(name);
        row.repeatDays = repeat.integer(name);
        row.text = text.text(name);
        row.lastMovedDay = lastMoved.day(name);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::optional<qint64> jetDay(double value) {
    static const qint64 first = toDayNumber(QDate(minimumYear, 1, 1));
    static const qint64 last = toDayNumber(QDate(maximumYear, 12, 31));
    if (!std::isfinite(value))
        return std::nullopt;
    const double day = std::trunc(value);
    if (day < double(first) || day > double(last))
        return std::nullopt;
    return static_cast<qint64>(day);
}

std::vector<LegacyRow> readLegacyBook(const QString& path) {
    checkJetHeader(path);
    const QuietStandardError quiet;
    FileHandle mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb)
        throw damagedLegacyFile(path);
    return readRows(mdb.get(), path);
}

} // namespace vant
