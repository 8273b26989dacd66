#include "store/due_order_key.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vant {

namespace {

// The engine's classes of values, in its order.
enum Class : char { NullValue = 0, Number = 1, Text = 2, Bytes = 3 };

// Writes value's bytes, the highest first, at at.
char* putBigEndian(char* at, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        *at++ = char(value >> shift);
    return at;
}

// A signed number whose bytes sort as its value.
char* putSigned(char* at, qint64 value) {
    return putBigEndian(at, std::uint64_t(value) ^ (std::uint64_t(1) << 63));
}

// A fraction whose bytes sort as its value: the sign bit set for positive numbers, every bit
// turned for negative ones.
char* putReal(char* at, double value) {
    // The engine holds -0.0 equal to 0.0.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
    return putBigEndian(at, (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63));
}

// Any number as the nearest fraction and what the whole number differs from it by, which is
// exact: a whole number beyond 2^53 and the fraction it rounds to still sort apart, as the engine
// compares them. Then the ID.
void appendNumber(QByteArray& key, double nearest, qint64 difference, qint64 id) {
    char bytes[25];
    bytes[0] = char(Number);
    putSigned(putSigned(putReal(bytes + 1, nearest), difference), id);
    key.append(bytes, sizeof bytes);
}

void appendId(QByteArray& key, qint64 id) {
    char bytes[8];
    putSigned(bytes, id);
    key.append(bytes, sizeof bytes);
}

// Bytes whose end sorts before any byte: a zero byte within them is written as zero and 0xff.
void appendTerminated(QByteArray& key, QByteArrayView bytes) {
    for (const char byte : bytes) {
        key += byte;
        if (byte == 0)
            key += char(0xff);
    }
    key += char(0);
    key += char(0);
}

} // namespace

void appendDueOrderKey(QByteArray& key, const Statement& row, int dueColumn, qint64 id) {
    switch (row.storedAs(dueColumn)) {
    case Statement::Stored::Integer: {
        const qint64 whole = row.integer(dueColumn);
        const double nearest = double(whole);
        // long double holds every 64-bit whole number and every double exactly.
        appendNumber(key, nearest, qint64(static_cast<long double>(whole) - static_cast<long double>(nearest)), id);
        return;
    }
    case Statement::Stored::Real:
        appendNumber(key, row.real(dueColumn), 0, id);
        return;
    case Statement::Stored::Null:
        key += char(NullValue);
        break;
    case Statement::Stored::Text:
        key += char(Text);
        appendTerminated(key, row.utf8(dueColumn));
        break;
    case Statement::Stored::Blob: {
        key += char(Bytes);
        const QByteArray bytes = row.bytes(dueColumn);
        appendTerminated(key, bytes);
        break;
    }
    }
    appendId(key, id);
}

} // namespace vant
