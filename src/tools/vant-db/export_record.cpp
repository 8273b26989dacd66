#include "tools/vant-db/export_record.h"

#include "core/error.h"

#include <QString>
#include <cstring>

namespace vant {

namespace {

template <typename Number> Number takeNumber(QByteArrayView& bytes) {
    Number number{};
    if (bytes.size() < qsizetype(sizeof number))
        throw Error(ErrorNumber::internal, QStringLiteral("Un evento messo da parte dall'esportazione è incompleto."));
    std::memcpy(&number, bytes.data(), sizeof number);
    bytes = bytes.sliced(sizeof number);
    return number;
}

QByteArrayView takeBytes(QByteArrayView& bytes) {
    const auto length = takeNumber<quint32>(bytes);
    if (bytes.size() < qsizetype(length))
        throw Error(ErrorNumber::internal, QStringLiteral("Un evento messo da parte dall'esportazione è incompleto."));
    const QByteArrayView taken = bytes.first(length);
    bytes = bytes.sliced(length);
    return taken;
}

} // namespace

void ExportRecord::append(QByteArray& bytes, const HeldEvent& event, QByteArrayView calendarUid) {
    // A text that is not valid UTF-8 is written as QString reads it.
    const QByteArray converted = event.text.isValidUtf8() ? QByteArray() : QString::fromUtf8(event.text).toUtf8();
    const QByteArrayView text = converted.isNull() ? event.text : QByteArrayView(converted);
    const qint64 moved = event.lastMoved ? event.lastMoved->toJulianDay() : 0;
    // Made in one piece: a million events go through here.
    const qsizetype start = bytes.size();
    bytes.resize(start + qsizetype(4 * sizeof(qint64) + 1 + 2 * sizeof(quint32)) + calendarUid.size() + text.size());
    char* at = bytes.data() + start;
    const auto put = [&at](const void* value, std::size_t length) {
        // An empty view may have no data at all, which memcpy must not be given.
        if (length == 0)
            return;
        std::memcpy(at, value, length);
        at += length;
    };
    const qint64 due = event.due.toJulianDay();
    const char hasMoved = event.lastMoved ? 1 : 0;
    const auto uidLength = quint32(calendarUid.size());
    const auto textLength = quint32(text.size());
    put(&event.id, sizeof event.id);
    put(&due, sizeof due);
    put(&event.repeatDays, sizeof event.repeatDays);
    put(&hasMoved, 1);
    put(&moved, sizeof moved);
    put(&uidLength, sizeof uidLength);
    put(calendarUid.data(), calendarUid.size());
    put(&textLength, sizeof textLength);
    put(text.data(), std::size_t(text.size()));
}

ExportRecord ExportRecord::read(QByteArrayView bytes) {
    ExportRecord record;
    record.event.id = takeNumber<qint64>(bytes);
    record.event.due = QDate::fromJulianDay(takeNumber<qint64>(bytes));
    record.event.repeatDays = takeNumber<qint64>(bytes);
    const bool hasMoved = takeNumber<char>(bytes) != 0;
    const auto moved = takeNumber<qint64>(bytes);
    if (hasMoved)
        record.event.lastMoved = QDate::fromJulianDay(moved);
    record.calendarUid = takeBytes(bytes);
    record.event.text = takeBytes(bytes);
    return record;
}

} // namespace vant
