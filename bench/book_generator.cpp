#include "book_generator.h"

#include "core/day_number.h"
#include "core/error.h"
#include "core/event.h"
#include "store/book_maintenance.h"
#include "store/book_schema.h"
#include "store/calendar_repeats.h"
#include "store/database.h"
#include "store/event_store.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace vant::bench {

namespace {

// Part of every file name: a change to what the generator makes must not reuse old books.
constexpr int generatorVersion = 1;
constexpr std::uint64_t seed = 0x56414e5442454e43; // "VANTBENC"
constexpr qint64 chunkSize = 20000;
constexpr qint64 daysAround = 7305; // twenty years each side of today

const std::array<const char*, 60> commonWords = {
    "scadenza",  "bolletta",   "rata",         "mutuo",      "assicurazione", "revisione",   "auto",
    "pagamento", "compleanno", "dentista",     "tassa",      "rinnovo",       "abbonamento", "condominio",
    "affitto",   "visita",     "medico",       "banca",      "bollo",         "luce",        "gas",
    "acqua",     "telefono",   "canone",       "università", "caffè",         "perché",      "città",
    "lunedì",    "venerdì",    "papà",         "più",        "già",           "della",       "per",
    "il",        "la",         "di",           "con",        "entro",         "ufficio",     "comune",
    "scuola",    "gomme",      "tagliando",    "caldaia",    "farmacia",      "spesa",       "ricordarsi",
    "chiamare",  "portare",    "pagare",       "ritirare",   "documenti",     "contratto",   "fattura",
    "dell'anno", "l'avvocato", "nell'ufficio", "è",
};

const std::array<const char*, 22> onsets = {"b", "c", "d", "f",  "g",  "l",  "m",  "n",  "p",  "r",  "s",
                                            "t", "v", "z", "ch", "gh", "gl", "gn", "sc", "st", "tr", "pr"};
const std::array<const char*, 8> vowels = {"a", "e", "i", "o", "u", "ia", "io", "ie"};
const std::array<const char*, 6> accented = {"à", "è", "é", "ì", "ò", "ù"};
const std::array<qint64, 7> usualIntervals = {7, 14, 30, 60, 90, 180, 365};

QString madeUpWord(Random& random) {
    QString word;
    const qint64 syllables = random.between(1, 4);
    for (qint64 i = 0; i < syllables; ++i) {
        word += QLatin1String(onsets[static_cast<std::size_t>(random.between(0, onsets.size() - 1))]);
        if (i + 1 == syllables && random.chance(4))
            word += QString::fromUtf8(accented[static_cast<std::size_t>(random.between(0, accented.size() - 1))]);
        else
            word += QLatin1String(vowels[static_cast<std::size_t>(random.between(0, vowels.size() - 1))]);
    }
    return word;
}

QString cacheFolder() {
    const QString chosen = qEnvironmentVariable("VANT_BENCH_CACHE");
    if (!chosen.isEmpty())
        return chosen;
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/vant-bench");
}

class BookGenerator {
public:
    explicit BookGenerator(qint64 count)
        : count_(count)
        , stride_(std::max<qint64>(2, count / std::max<qint64>(5, count / 10000))) {}

    bool done() const { return made_ == count_; }

    std::vector<Event> next(qint64 most) {
        std::vector<Event> events;
        const qint64 end = std::min(count_, made_ + most);
        events.reserve(static_cast<std::size_t>(end - made_));
        for (; made_ < end; ++made_)
            events.push_back(event(made_));
        return events;
    }

private:
    Event event(qint64 number) {
        Event e;
        e.text = eventText(random_);
        if (random_.chance(33))
            e.repeatDays = random_.chance(50)
                               ? usualIntervals[static_cast<std::size_t>(random_.between(0, usualIntervals.size() - 1))]
                               : random_.between(1, 365);
        e.due = benchToday.addDays(random_.between(-daysAround, daysAround));
        // Spread through the book: a few due today, a few whose repetition is today and which
        // today's list moves forward.
        if (number % stride_ == 0) {
            e.due = benchToday;
        } else if (number % stride_ == stride_ / 2) {
            if (e.repeatDays == 0)
                e.repeatDays = random_.between(1, 365);
            e.due = benchToday.addDays(-e.repeatDays);
        }
        if (e.repeatDays > 0 && e.due < benchToday && random_.chance(50))
            e.lastMoved = e.due;
        return e;
    }

    qint64 count_;
    qint64 stride_;
    qint64 made_ = 0;
    Random random_{seed};
};

} // namespace

std::uint64_t Random::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

QString eventText(Random& random) {
    const qint64 length = random.between(10, 200);
    QString text;
    while (text.size() < length) {
        if (!text.isEmpty())
            text += u' ';
        if (random.chance(50))
            text += QString::fromUtf8(commonWords[static_cast<std::size_t>(random.between(0, commonWords.size() - 1))]);
        else
            text += madeUpWord(random);
    }
    text.truncate(length);
    if (text.endsWith(u' '))
        text[text.size() - 1] = u'a';
    text[0] = text[0].toUpper();
    return text;
}

namespace {

QString generatedBook(qint64 count) {
    const QString folder = cacheFolder();
    const QString path = QStringLiteral("%1/book-%2-events-g%3.mdb").arg(folder).arg(count).arg(generatorVersion);
    if (QFile::exists(path))
        return path;
    if (!QDir().mkpath(folder))
        throw Error(ErrorNumber::internal, QStringLiteral("Cannot create the cache folder %1").arg(folder));
    // Written aside and renamed when complete, so that an interrupted run leaves no half book.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    std::fprintf(stderr, "Generating a book of %lld events in %s\n", static_cast<long long>(count), qPrintable(path));
    EventStore::create(partial, benchPassword);
    {
        EventStore store;
        store.open(partial, benchPassword);
        BookGenerator generator(count);
        while (!generator.done())
            store.addAll(generator.next(chunkSize));
    }
    if (!QFile::rename(partial, path))
        throw Error(ErrorNumber::internal, QStringLiteral("Cannot rename %1").arg(partial));
    return path;
}

// A copy of a book, changed by `change` once and kept beside it under `suffix`: books generated
// before an index came keep serving.
QString derivedBook(const QString& generated, const char* suffix, const std::function<void(const QString&)>& change) {
    const QString path = generated.chopped(4) + QLatin1String(suffix) + QStringLiteral(".mdb");
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!QFile::copy(generated, partial))
        throw Error(ErrorNumber::internal, QStringLiteral("Cannot copy %1").arg(generated));
    QFile(partial).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    change(partial);
    if (!QFile::rename(partial, path))
        throw Error(ErrorNumber::internal, QStringLiteral("Cannot rename %1").arg(partial));
    return path;
}

} // namespace

QString cachedBook(qint64 count) {
    // As the program leaves a book: with the index of the texts that its first start builds.
    const QString indexed = derivedBook(generatedBook(count), "-indexed",
                                        [](const QString& path) { addMissingIndexes(path, benchPassword); });
    const QString searchable =
        derivedBook(indexed, "-searchable", [](const QString& path) { rebuildSearchIndex(path, benchPassword); });
    // A book cached before the latest index that only makes a list faster gets it, as from "vant-db index".
    return derivedBook(searchable, "-reindexed", [](const QString& path) { addMissingIndexes(path, benchPassword); });
}

QString cachedBookWithoutSpeedIndexes(qint64 count) {
    return derivedBook(cachedBook(count), "-older", [](const QString& path) {
        Database database;
        database.open(path, benchPassword);
        for (const BookIndex& index : BookSchema::optionalIndexes)
            database.execute((QByteArray("DROP INDEX IF EXISTS ") + index.name).constData());
    });
}

QString cachedBookWithMonthly(qint64 count) {
    return derivedBook(cachedBook(count), "-monthly-g2", [](const QString& path) {
        std::vector<Event> monthly;
        {
            EventStore store;
            store.open(path, benchPassword);
            for (Event& event : store.everyEventUnordered())
                if (event.id % 10 == 0)
                    monthly.push_back(std::move(event));
        }
        Database database;
        database.open(path, benchPassword);
        Transaction transaction(database);
        const CalendarRepeats repeats(database);
        Statement change = database.prepare("UPDATE dati SET scadenza = :due, rip = :repeat WHERE ID = :id");
        for (Event& event : monthly) {
            // A few monthly ones a month before today, so that today's list moves them on.
            const bool dueAgainToday = event.id % 100000 == 50;
            if (dueAgainToday)
                event.due = benchToday.addMonths(-1);
            const int months = dueAgainToday ? 1 : int(1 + event.id / 10 % 3);
            const CalendarRepeat repeat = calendarRepeatFrom(event.due, RepeatUnit::Months, months);
            change.bind(":due", toDayNumber(event.due))
                .bind(":repeat", daysToNextOccurrence(event.due, repeat))
                .bind(":id", event.id)
                .run();
            change.reset();
            repeats.write(event.id, repeat);
        }
        transaction.commit();
    });
}

WorkingCopy::WorkingCopy(const QString& book) {
    if (!dir_.isValid())
        throw Error(ErrorNumber::internal, QStringLiteral("No temporary folder: %1").arg(dir_.errorString()));
    path_ = dir_.filePath(QStringLiteral("db_vant.mdb"));
    if (!QFile::copy(book, path_))
        throw Error(ErrorNumber::internal, QStringLiteral("Cannot copy %1").arg(book));
    // The copy keeps the cache's read-only bits on some systems; the program writes to its book.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace vant::bench
