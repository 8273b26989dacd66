// A change that the store has confirmed survives a power cut at any later moment. A file layer of
// the engine's records every write, truncation, sync and deletion in the book's folder, and the
// test itself sees the syncs of that folder and the names given to files there. For every prefix
// of what was recorded, the test builds the folder that a power cut at that point would leave (a
// file's content as of its last sync; a name made or removed only once the folder was synced
// after it) and opens it as a program started afresh would.
#include "core/error.h"
#include "core/event.h"
#include "store/book_maintenance.h"
#include "store/database.h"
#include "store/event_store.h"
#include "support/files.h"
#include "support/test_book.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vant::Database;
using vant::Event;
using vant::EventStore;
using vant::OpenOptions;
using vant::Statement;
using vant::test::TestBook;

namespace {

// One step that reaches the disk, by the name of its file in the watched folder.
struct Operation {
    enum Kind { Create, Write, Truncate, Sync, Delete, FolderSync, Rename, Link };
    Kind kind;
    QString name;
    QString other; // the new name of a Rename or Link
    qint64 offset = 0;
    QByteArray bytes;
};

// What happened in one folder, in order.
class DiskRecord {
public:
    explicit DiskRecord(const QString& folder)
        : folder_(QFileInfo(folder).canonicalFilePath() + u'/') {
        struct stat seen {};
        ::stat(QFile::encodeName(folder_).constData(), &seen);
        device_ = seen.st_dev;
        inode_ = seen.st_ino;
        for (const QString& name : vant::test::entries(folder))
            initial_[name] = vant::test::fileBytes(folder_ + name);
    }

    // The name of a path in the folder, or nothing for a path elsewhere.
    std::optional<QString> nameOf(const char* path) const {
        if (!path)
            return std::nullopt;
        const QString full = QFile::decodeName(path);
        if (!full.startsWith(folder_) || full.indexOf(u'/', folder_.size()) >= 0)
            return std::nullopt;
        return full.mid(folder_.size());
    }
    bool isFolder(int fd) const {
        struct stat seen {};
        return ::fstat(fd, &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_dev == device_ && seen.st_ino == inode_;
    }

    void add(Operation operation) { operations_.push_back(std::move(operation)); }
    const std::vector<Operation>& operations() const { return operations_; }
    const std::map<QString, QByteArray>& initial() const { return initial_; }

private:
    QString folder_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::map<QString, QByteArray> initial_;
    std::vector<Operation> operations_;
};

// The record that the calls of this process go to while one is being made. The C library calls
// below and the engine's file layer have no other way to it.
std::atomic<DiskRecord*>& activeRecord() {
    static std::atomic<DiskRecord*> record{nullptr};
    return record;
}

} // namespace

// The folder syncs and the names given to files come from the store's own calls as well as from
// the engine's: this program's definitions of these calls come before the C library's, for the
// engine's library too, and pass each call on to it. Unlike a preloaded library, this holds in
// the sanitizer build as well.
namespace {

int recordedSync(int fd, const char* call) {
    const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, call));
    const int rc = real(fd);
    if (DiskRecord* record = activeRecord().load(); record && rc == 0 && record->isFolder(fd))
        record->add({Operation::FolderSync, {}, {}, 0, {}});
    return rc;
}

} // namespace

// The engine syncs with fdatasync where the system has it.
extern "C" int fsync(int fd) {
    return recordedSync(fd, "fsync");
}

extern "C" int fdatasync(int fd) {
    return recordedSync(fd, "fdatasync");
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(dlsym(RTLD_NEXT, "renameat2"));
    const int rc = real(fromFolder, from, toFolder, to, flags);
    if (DiskRecord* record = activeRecord().load(); record && rc == 0) {
        const auto source = record->nameOf(from);
        const auto target = record->nameOf(to);
        if (source && target)
            record->add({Operation::Rename, *source, *target, 0, {}});
    }
    return rc;
}

extern "C" int link(const char* from, const char* to) noexcept {
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
    const int rc = real(from, to);
    if (DiskRecord* record = activeRecord().load(); record && rc == 0) {
        const auto source = record->nameOf(from);
        const auto target = record->nameOf(to);
        if (source && target)
            record->add({Operation::Link, *source, *target, 0, {}});
    }
    return rc;
}

namespace {

// The engine's default file layer with every file's writes, truncations and syncs recorded, and
// its deletions, while a record is active.
class RecordingLayer {
public:
    static constexpr const char* name = "vant-power-cut";

    explicit RecordingLayer(bool asDefault)
        : original_(sqlite3_vfs_find(nullptr)) {
        layer_.vfs = *original_;
        layer_.vfs.zName = name;
        layer_.vfs.pNext = nullptr;
        layer_.vfs.szOsFile = int(sizeof(File)) + original_->szOsFile;
        layer_.vfs.xOpen = &RecordingLayer::open;
        layer_.vfs.xDelete = &RecordingLayer::remove;
        layer_.owner = this;
        sqlite3_vfs_register(&layer_.vfs, asDefault ? 1 : 0);
    }
    ~RecordingLayer() {
        sqlite3_vfs_unregister(&layer_.vfs);
        sqlite3_vfs_register(original_, 1);
    }
    RecordingLayer(const RecordingLayer&) = delete;
    RecordingLayer& operator=(const RecordingLayer&) = delete;

private:
    struct Layer {
        sqlite3_vfs vfs;
        RecordingLayer* owner;
    };
    // The engine's file, followed in memory by the default layer's own.
    struct File {
        sqlite3_file base;
        const char* path; // the engine keeps it until the file is closed
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static File* fileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
    static RecordingLayer& of(sqlite3_vfs* vfs) { return *reinterpret_cast<Layer*>(vfs)->owner; }

    static void note(const char* path, Operation::Kind kind, qint64 offset = 0, QByteArray bytes = {}) {
        DiskRecord* record = activeRecord().load();
        if (!record)
            return;
        if (const auto name = record->nameOf(path))
            record->add({kind, *name, {}, offset, std::move(bytes)});
    }

    static int open(sqlite3_vfs* vfs, const char* path, sqlite3_file* file, int flags, int* outFlags) {
        RecordingLayer& self = of(vfs);
        File* wrapped = fileOf(file);
        wrapped->base.pMethods = nullptr;
        wrapped->path = path;
        const bool isNew = path && (flags & SQLITE_OPEN_CREATE) && ::access(path, F_OK) != 0;
        const int rc = self.original_->xOpen(self.original_, path, wrapped->real(), flags, outFlags);
        if (rc != SQLITE_OK)
            return rc;
        if (isNew)
            note(path, Operation::Create);
        wrapped->base.pMethods = &methods;
        return SQLITE_OK;
    }

    static int remove(sqlite3_vfs* vfs, const char* path, int syncFolder) {
        RecordingLayer& self = of(vfs);
        note(path, Operation::Delete);
        return self.original_->xDelete(self.original_, path, syncFolder);
    }

    static int close(sqlite3_file* file) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    }
    static int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xRead(real, buffer, amount, offset);
    }
    static int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
        sqlite3_file* real = fileOf(file)->real();
        const int rc = real->pMethods->xWrite(real, buffer, amount, offset);
        if (rc == SQLITE_OK)
            note(fileOf(file)->path, Operation::Write, offset, QByteArray(static_cast<const char*>(buffer), amount));
        return rc;
    }
    static int truncate(sqlite3_file* file, sqlite3_int64 size) {
        sqlite3_file* real = fileOf(file)->real();
        const int rc = real->pMethods->xTruncate(real, size);
        if (rc == SQLITE_OK)
            note(fileOf(file)->path, Operation::Truncate, size);
        return rc;
    }
    static int sync(sqlite3_file* file, int flags) {
        sqlite3_file* real = fileOf(file)->real();
        const int rc = real->pMethods->xSync(real, flags);
        if (rc == SQLITE_OK)
            note(fileOf(file)->path, Operation::Sync);
        return rc;
    }
    static int fileSize(sqlite3_file* file, sqlite3_int64* size) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xFileSize(real, size);
    }
    static int lock(sqlite3_file* file, int level) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xLock(real, level);
    }
    static int unlock(sqlite3_file* file, int level) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xUnlock(real, level);
    }
    static int checkReservedLock(sqlite3_file* file, int* reserved) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xCheckReservedLock(real, reserved);
    }
    static int fileControl(sqlite3_file* file, int operation, void* argument) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xFileControl(real, operation, argument);
    }
    static int sectorSize(sqlite3_file* file) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xSectorSize(real);
    }
    static int deviceCharacteristics(sqlite3_file* file) {
        sqlite3_file* real = fileOf(file)->real();
        return real->pMethods->xDeviceCharacteristics(real);
    }

    // Version 1: no shared memory and no memory mapping, so that every write comes through here.
    static constexpr sqlite3_io_methods methods{
        1,
        &close,
        &read,
        &write,
        &truncate,
        &sync,
        &fileSize,
        &lock,
        &unlock,
        &checkReservedLock,
        &fileControl,
        &sectorSize,
        &deviceCharacteristics,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };

    sqlite3_vfs* original_;
    Layer layer_{};
};

// Records what reaches the disk in a folder while it lives.
class Recording {
public:
    explicit Recording(DiskRecord& record) { activeRecord().store(&record); }
    ~Recording() { activeRecord().store(nullptr); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
};

// The folder as the disk keeps it at each point of a record: the names that a folder sync made
// lasting, each with its file's content as of that file's last sync.
class PowerCut {
public:
    explicit PowerCut(const DiskRecord& record) {
        for (const auto& [name, bytes] : record.initial()) {
            names_[name] = lasting_[name] = int(files_.size());
            files_.push_back({bytes, bytes});
        }
    }

    void apply(const Operation& operation) {
        switch (operation.kind) {
        case Operation::Create:
            fileNamed(operation.name);
            break;
        case Operation::Write: {
            QByteArray& content = files_[fileNamed(operation.name)].current;
            const qint64 end = operation.offset + operation.bytes.size();
            if (content.size() < end)
                content.resize(end, '\0');
            content.replace(operation.offset, operation.bytes.size(), operation.bytes);
            break;
        }
        case Operation::Truncate: {
            QByteArray& content = files_[fileNamed(operation.name)].current;
            content.resize(operation.offset, '\0');
            break;
        }
        case Operation::Sync: {
            Content& file = files_[fileNamed(operation.name)];
            file.synced = file.current;
            break;
        }
        case Operation::Delete:
            names_.erase(operation.name);
            break;
        case Operation::FolderSync:
            lasting_ = names_;
            break;
        case Operation::Rename:
            names_[operation.other] = fileNamed(operation.name);
            names_.erase(operation.name);
            break;
        case Operation::Link:
            names_[operation.other] = fileNamed(operation.name);
            break;
        }
    }

    // Writes the folder that a power cut now would leave into folder.
    void writeInto(const QString& folder) const {
        for (const auto& [name, file] : lasting_)
            if (!vant::test::writeFile(folder + u'/' + name, files_[std::size_t(file)].synced))
                qFatal("the image cannot be written");
    }
    // What a file holds after a power cut now; nothing when its name would be gone.
    std::optional<QByteArray> contents(const QString& name) const {
        const auto found = lasting_.find(name);
        if (found == lasting_.end())
            return std::nullopt;
        return files_[std::size_t(found->second)].synced;
    }

private:
    struct Content {
        QByteArray current;
        QByteArray synced;
    };
    // A name that the program sees but the record did not make is a file made outside the engine.
    int fileNamed(const QString& name) {
        const auto found = names_.find(name);
        if (found != names_.end())
            return found->second;
        files_.push_back({});
        return names_[name] = int(files_.size()) - 1;
    }

    std::vector<Content> files_;
    std::map<QString, int> names_;   // as the program sees the folder
    std::map<QString, int> lasting_; // as the disk keeps it
};

// What a book in an image holds, read as a program started afresh reads it: a journal left
// beside it is rolled back first.
struct BookReading {
    bool opened = false;
    QString integrity;
    QString rows;
};

BookReading readBook(const QString& path, const QString& password) {
    BookReading reading;
    if (!QFileInfo::exists(path))
        return reading;
    try {
        Database database;
        database.open(path, password);
        Statement check = database.prepare("PRAGMA integrity_check");
        while (check.step())
            reading.integrity += check.text(0);
        Statement rows = database.prepare("SELECT ID, scadenza, rip, info, davi FROM dati ORDER BY ID");
        while (rows.step())
            reading.rows += QStringLiteral("%1|%2|%3|%4|%5\n")
                                .arg(rows.integer(0))
                                .arg(rows.integer(1))
                                .arg(rows.integer(2))
                                .arg(rows.text(3))
                                .arg(rows.isNull(4) ? QString() : QString::number(rows.integer(4)));
        reading.opened = true;
    } catch (const vant::Error&) {
        reading.opened = false;
    }
    return reading;
}

QString rowsOf(const QString& path, const QString& password) {
    const BookReading reading = readBook(path, password);
    if (!reading.opened || reading.integrity != u"ok")
        qFatal("the book does not read");
    return reading.rows;
}

// What the scenarios count, for the notes.
struct Replay {
    int images = 0;         // prefixes of the record, each the folder that a power cut there leaves
    int opened = 0;         // books opened: an image that reads as one before it is not opened again
    int changesChecked = 0; // confirmed changes found in an image, over every image
};

// The folder that a power cut leaves at one point of a record. A book is read from it as a
// program started afresh reads it; the readings of books that are the same bytes are shared.
class Image {
public:
    using Readings = std::map<std::pair<QByteArray, QString>, BookReading>;

    Image(const PowerCut& cut, Readings& readings, int& opened)
        : cut_(cut)
        , readings_(readings)
        , opened_(opened) {}

    bool has(const QString& name) const { return cut_.contents(name).has_value(); }

    BookReading book(const QString& name, const QString& password) {
        const std::optional<QByteArray> bytes = cut_.contents(name);
        if (!bytes)
            return {};
        // What the engine reads: the book, and the journal beside it that it rolls back.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(*bytes);
        if (const std::optional<QByteArray> journal = cut_.contents(name + QStringLiteral("-journal"))) {
            hash.addData("journal");
            hash.addData(*journal);
        }
        const auto key = std::make_pair(hash.result(), password);
        const auto found = readings_.find(key);
        if (found != readings_.end())
            return found->second;
        // A folder of its own for each reading: one that rolls a journal back changes it.
        const QTemporaryDir folder;
        cut_.writeInto(folder.path());
        ++opened_;
        return readings_[key] = readBook(folder.path() + u'/' + name, password);
    }

private:
    const PowerCut& cut_;
    Readings& readings_;
    int& opened_;
};

// Replays every prefix of the record; check gets the image and the number of operations before
// it, and returns how many confirmed changes it found there, or -1 when the image fails.
Replay replay(const DiskRecord& record, const std::function<int(Image&, std::size_t)>& check) {
    Replay result;
    PowerCut cut(record);
    Image::Readings readings;
    const std::vector<Operation>& operations = record.operations();
    for (std::size_t done = 0; done <= operations.size(); ++done) {
        if (done > 0)
            cut.apply(operations[done - 1]);
        ++result.images;
        Image image(cut, readings, result.opened);
        const int checked = check(image, done);
        if (checked < 0) {
            qWarning("power cut after operation %zu of %zu", done, operations.size());
            result.changesChecked = -1;
            return result;
        }
        result.changesChecked += checked;
    }
    return result;
}

int countOf(const DiskRecord& record, Operation::Kind kind) {
    int count = 0;
    for (const Operation& operation : record.operations())
        count += operation.kind == kind ? 1 : 0;
    return count;
}

const QString bookName = QStringLiteral("db_vant.mdb");

// Twenty events of a few pages each: what the book then holds.
QString fill(TestBook& book) {
    for (int i = 0; i < 20; ++i)
        book.add(QDate(2003, 7, 1).addDays(i), i % 3, QStringLiteral("evento %1 ").arg(i).repeated(200));
    return rowsOf(book.path(), TestBook::password);
}

// What one call wrote in the book's folder, every connection it opened going through the
// recording layer, and how many operations it had made when it returned.
struct RecordedCall {
    DiskRecord record;
    std::size_t confirmedAt;
};

RecordedCall recordCall(const TestBook& book, const std::function<void()>& call) {
    RecordedCall result{DiskRecord(book.folder()), 0};
    const RecordingLayer layer(true);
    const Recording recording(result.record);
    call();
    result.confirmedAt = result.record.operations().size();
    return result;
}

} // namespace

class TestPowerCut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedChanges_surviveAPowerCut();
    void newPassword_survivesAPowerCut();
    void newBook_survivesAPowerCut_data();
    void newBook_survivesAPowerCut();
};

// Adds, changes and removals through the store, each confirmed when its call returns.
void TestPowerCut::savedChanges_surviveAPowerCut() {
    TestBook book;
    book.add(QDate(2003, 7, 1), 0, QStringLiteral("Bollo auto"));
    book.add(QDate(2003, 8, 1), 7, QStringLiteral("Assicurazione"));
    RecordingLayer layer(false);
    // The book after each change; the first is the book before any.
    std::vector<QString> states{rowsOf(book.path(), TestBook::password)};
    std::vector<std::size_t> confirmedAt;
    DiskRecord record(book.folder());
    {
        EventStore store;
        store.open(book.path(), TestBook::password, {.vfs = QString::fromLatin1(RecordingLayer::name)});
        const Recording recording(record);
        std::vector<std::function<void()>> changes;
        for (int i = 0; i < 4; ++i)
            changes.push_back([&store, i] {
                store.add(Event{0, QDate(2003, 9, 1).addDays(i), i, QStringLiteral("nuovo %1 ").arg(i).repeated(300),
                                std::nullopt});
            });
        for (int i = 0; i < 3; ++i)
            changes.push_back([&store, i] {
                const std::vector<Event> all = store.all()->read(0, 100);
                const Event& loaded = all.at(std::size_t(i));
                Event changed = loaded;
                changed.due = loaded.due.addDays(30);
                changed.text = QStringLiteral("cambiato %1").arg(i);
                if (!store.updateIfUnchanged(loaded, changed))
                    qFatal("the event changed meanwhile");
            });
        changes.push_back([&store] {
            if (!store.removeIfUnchanged(store.all()->read(0, 1).at(0)))
                qFatal("the event changed meanwhile");
        });
        for (const auto& change : changes) {
            change();
            confirmedAt.push_back(record.operations().size());
            states.push_back(rowsOf(book.path(), TestBook::password));
        }
    }
    QVERIFY(countOf(record, Operation::FolderSync) >= int(confirmedAt.size()));

    const Replay result = replay(record, [&](Image& image, std::size_t done) {
        const int confirmed =
            int(std::count_if(confirmedAt.begin(), confirmedAt.end(), [done](std::size_t at) { return at <= done; }));
        const BookReading reading = image.book(bookName, TestBook::password);
        if (!reading.opened || reading.integrity != u"ok")
            return -1;
        // The book as a change at or after the last confirmed one left it.
        for (std::size_t state = std::size_t(confirmed); state < states.size(); ++state)
            if (reading.rows == states[state])
                return confirmed;
        return -1;
    });
    qInfo("save: %d changes, %zu operations recorded, %d images replayed (%d books opened), %d changes checked",
          int(confirmedAt.size()), record.operations().size(), result.images, result.opened, result.changesChecked);
    QVERIFY(result.changesChecked > 0);
}

// Before the new password is confirmed the book opens with either; after, with the new one.
void TestPowerCut::newPassword_survivesAPowerCut() {
    TestBook book;
    const QString rows = fill(book);
    const QString replacement = QStringLiteral("nuova-password");
    const auto [record, confirmedAt] =
        recordCall(book, [&] { vant::changeBookPassword(book.path(), TestBook::password, replacement); });
    QVERIFY(countOf(record, Operation::FolderSync) > 0);

    int withOld = 0;
    const Replay result = replay(record, [&](Image& image, std::size_t done) {
        BookReading reading = image.book(bookName, replacement);
        const bool confirmed = done >= confirmedAt;
        if (!reading.opened && !confirmed) {
            reading = image.book(bookName, TestBook::password);
            ++withOld;
        }
        if (!reading.opened || reading.integrity != u"ok" || reading.rows != rows)
            return -1;
        return confirmed ? 1 : 0;
    });
    qInfo("passwd: %zu operations recorded, %d images replayed (%d books opened, %d opening with the old password), "
          "%d changes checked",
          record.operations().size(), result.images, result.opened, withOld, result.changesChecked);
    QVERIFY(result.changesChecked > 0);
}

void TestPowerCut::newBook_survivesAPowerCut_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("backup") << "backup";
    QTest::newRow("create") << "create";
}

// A copy or a new book beside the book: before it is confirmed it is not there or whole; after, it
// is there and opens. The book itself is never touched.
void TestPowerCut::newBook_survivesAPowerCut() {
    QFETCH(QString, command);
    TestBook book;
    const QString rows = fill(book);
    const QString newName = QStringLiteral("nuovo.mdb");
    const QString newPath = book.folder() + u'/' + newName;
    const auto [record, confirmedAt] = recordCall(book, [&] {
        if (command == u"backup")
            vant::backupBook(book.path(), TestBook::password, newPath);
        else
            EventStore::create(newPath, TestBook::password);
    });
    QVERIFY(countOf(record, Operation::Rename) + countOf(record, Operation::Link) == 1);
    const QString newRows = command == u"backup" ? rows : QString();

    int absent = 0;
    const Replay result = replay(record, [&](Image& image, std::size_t done) {
        const BookReading original = image.book(bookName, TestBook::password);
        if (!original.opened || original.integrity != u"ok" || original.rows != rows)
            return -1;
        const bool confirmed = done >= confirmedAt;
        if (!confirmed && !image.has(newName)) {
            ++absent;
            return 0;
        }
        const BookReading reading = image.book(newName, TestBook::password);
        if (!reading.opened || reading.integrity != u"ok" || reading.rows != newRows)
            return -1;
        return confirmed ? 1 : 0;
    });
    qInfo("%s: %zu operations recorded, %d images replayed (%d books opened, %d without the new book), %d changes "
          "checked",
          qPrintable(command), record.operations().size(), result.images, result.opened, absent, result.changesChecked);
    QVERIFY(result.changesChecked > 0);
}

QTEST_GUILESS_MAIN(TestPowerCut)
#include "test_power_cut.moc"
