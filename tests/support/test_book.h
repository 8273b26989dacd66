#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace vant {
class Database;
}

namespace vant::test {

// A row of dati as the file holds it, read apart from the code under test.
struct StoredEvent {
    qint64 id = 0;
    QDate scadenza;
    qint64 rip = 0;
    QString info;
    std::optional<QDate> davi;

    friend bool operator==(const StoredEvent&, const StoredEvent&) = default;
};

// A fresh database file in a folder of its own, made the way vant-db makes one.
class TestBook {
public:
    static inline const QString password = QStringLiteral("test-password");

    TestBook();
    ~TestBook();
    const QString& folder() const { return folder_; }
    const QString& path() const { return path_; }

    // Writes a row straight into dati and returns its ID.
    qint64 add(QDate scadenza, qint64 rip, const QString& info);
    // The same with the due date as a day number of any value, as another program may write it.
    qint64 addDay(qint64 scadenza, qint64 rip, const QString& info);
    // Every row of dati, by ID.
    std::vector<StoredEvent> events() const;
    std::optional<StoredEvent> event(qint64 id) const;
    QByteArray bytes() const;

private:
    // One connection for the test's own reads and writes: opening with a key is slow on purpose.
    Database& database() const;

    QTemporaryDir dir_;
    mutable std::unique_ptr<Database> database_;
    QString folder_;
    QString path_;
};

} // namespace vant::test
