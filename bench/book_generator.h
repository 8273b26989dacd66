#pragma once

#include "core/clock.h"

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

namespace vant::bench {

// The day every benchmark runs on, so that the same book gives the same lists.
inline const QDate benchToday(2025, 3, 14);
inline const QString benchPassword = QStringLiteral("vant-bench-password");

class FixedClock final : public Clock {
public:
    QDate today() const override { return benchToday; }
};

// A small generator of our own: the standard distributions differ between libraries, and the
// books must be the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed) {}
    std::uint64_t next();
    // A whole number from low to high, both included.
    qint64 between(qint64 low, qint64 high) {
        return low + static_cast<qint64>(next() % std::uint64_t(high - low + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::uint64_t state_;
};

// An event text of 10 to 200 characters of Italian-looking words, a few accented.
QString eventText(Random& random);

// The path of the cached book of `count` events, generated first when it is not there yet: a
// third repeat every 1 to 365 days, due dates spread over forty years around benchToday, some due
// today and some whose repetition falls today. It has every index that a new book has, and the
// index of the texts that the program builds at its first start. Throws Error.
QString cachedBook(qint64 count);
// The same events in a book as made before the indexes that only make lists faster.
QString cachedBookWithoutSpeedIndexes(qint64 count);

// The same events, one in ten (every ID divisible by 10) repeating every 1 to 3 months on its due
// date's day instead, a few of them falling due again today.
QString cachedBookWithMonthly(qint64 count);

// A copy of a cached book in a folder of its own that goes with it.
class WorkingCopy {
public:
    explicit WorkingCopy(const QString& book);
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace vant::bench
