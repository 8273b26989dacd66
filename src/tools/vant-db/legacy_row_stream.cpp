#include "tools/vant-db/legacy_row_stream.h"

#include <QDir>
#include <QtEndian>
#include <limits>
#include <optional>

namespace vant {

namespace {

enum Flag : quint8 { hasId = 1, hasDue = 2, hasRepeat = 4, hasLastMoved = 8 };
constexpr quint8 allFlags = hasId | hasDue | hasRepeat | hasLastMoved;

constexpr char rowTag = 'R';
constexpr char failureTag = 'F';
constexpr char endTag = 'E';

template <typename T> void append(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

void appendText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    append<quint32>(out, quint32(utf8.size()));
    out.append(utf8);
}

void appendValue(QByteArray& out, quint8& flags, Flag flag, const std::optional<qint64>& value) {
    if (!value)
        return;
    flags |= flag;
    append<qint64>(out, *value);
}

// Reads the stream front to back; every read past its end or of a malformed value is a damaged file.
class StreamReader {
public:
    StreamReader(const QByteArray& stream, const QString& path)
        : stream_(stream)
        , path_(path) {}

    bool atEnd() const { return at_ == stream_.size(); }

    template <typename T> T take() {
        if (stream_.size() - at_ < qsizetype(sizeof(T)))
            throw damagedLegacyFile(path_);
        const T value = qFromLittleEndian<T>(stream_.constData() + at_);
        at_ += sizeof(T);
        return value;
    }

    QString takeText() {
        const quint32 length = take<quint32>();
        if (quint64(stream_.size() - at_) < length)
            throw damagedLegacyFile(path_);
        const QByteArrayView bytes(stream_.constData() + at_, qsizetype(length));
        at_ += qsizetype(length);
        if (!bytes.isValidUtf8())
            throw damagedLegacyFile(path_);
        return QString::fromUtf8(bytes);
    }

    std::optional<qint64> takeValue(quint8 flags, Flag flag) {
        if (!(flags & flag))
            return std::nullopt;
        return take<qint64>();
    }

private:
    const QByteArray& stream_;
    const QString& path_;
    qsizetype at_ = 0;
};

} // namespace

QByteArray encodeLegacyRow(const LegacyRow& row) {
    QByteArray values;
    quint8 flags = 0;
    appendValue(values, flags, hasId, row.id);
    appendValue(values, flags, hasDue, row.dueDay);
    appendValue(values, flags, hasRepeat, row.repeatDays);
    appendValue(values, flags, hasLastMoved, row.lastMovedDay);
    QByteArray out(1, rowTag);
    out.append(char(flags));
    out.append(values);
    appendText(out, row.text);
    return out;
}

QByteArray encodeLegacyFailure(const Error& failure) {
    QByteArray out(1, failureTag);
    append<qint32>(out, qint32(failure.number()));
    appendText(out, failure.description());
    return out;
}

QByteArray encodeLegacyEnd(qsizetype rowCount) {
    QByteArray out(1, endTag);
    append<quint32>(out, quint32(rowCount));
    return out;
}

std::vector<LegacyRow> decodeLegacyRows(const QByteArray& stream, const QString& path) {
    StreamReader reader(stream, path);
    std::vector<LegacyRow> rows;
    std::optional<Error> failure;
    while (!reader.atEnd()) {
        const char tag = reader.take<char>();
        if (tag == endTag) {
            const quint32 count = reader.take<quint32>();
            if (!reader.atEnd() || (failure && count != 0) || count != rows.size())
                break;
            if (failure)
                throw *failure;
            return rows;
        }
        if (tag == rowTag && !failure) {
            const quint8 flags = reader.take<quint8>();
            if (flags & ~allFlags)
                break;
            LegacyRow row;
            row.id = reader.takeValue(flags, hasId);
            row.dueDay = reader.takeValue(flags, hasDue);
            row.repeatDays = reader.takeValue(flags, hasRepeat);
            row.lastMovedDay = reader.takeValue(flags, hasLastMoved);
            row.text = reader.takeText();
            rows.push_back(std::move(row));
        } else if (tag == failureTag && !failure && rows.empty()) {
            const qint32 number = reader.take<qint32>();
            failure.emplace(number, reader.takeText());
        } else {
            break;
        }
    }
    throw damagedLegacyFile(path);
}

Error damagedLegacyFile(const QString& path) {
    return Error(ErrorNumber::damagedFile,
                 QStringLiteral("Il file %1 è danneggiato o illeggibile.").arg(QDir::toNativeSeparators(path)));
}

} // namespace vant
