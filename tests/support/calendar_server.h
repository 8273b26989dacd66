#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace vant::test {

// A real CalDAV server on 127.0.0.1, on a free port, keeping its data in a temporary folder:
// Radicale with one user and password (plain htpasswd) and one calendar made in its storage before
// it starts, or Xandikos (no authentication) with the calendar its --defaults make. Stopped when
// the object goes.
class CalendarServer {
public:
    enum class Kind { Radicale, Xandikos };
    // A certificate and its key in PEM files, for HTTPS (Radicale only).
    struct Tls {
        QString certificate;
        QString key;
    };

    explicit CalendarServer(Kind kind, const QString& user = QStringLiteral("alice"),
                            const QString& password = QStringLiteral("secret"), const Tls& tls = {});
    ~CalendarServer();
    CalendarServer(const CalendarServer&) = delete;
    CalendarServer& operator=(const CalendarServer&) = delete;

    // Starts the server and returns once it takes connections; false when it did not (log() says why).
    bool start();
    void stop();
    // Stops and starts it again on the same folder and port.
    bool restart();
    bool isRunning() const;

    Kind kind() const { return kind_; }
    QString user() const { return user_; }
    QString password() const { return password_; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT/" (https with a certificate).
    QUrl rootUrl() const;
    // The URL of a path on the server ("/alice/" -> "http://127.0.0.1:PORT/alice/").
    QUrl url(const QString& path) const;
    // The calendar there is from the start, ending in "/".
    QUrl calendarUrl() const;
    // Its display name.
    QString calendarName() const { return QStringLiteral("calendar"); }
    // Where the server keeps its data: Radicale's storage folder, Xandikos's data folder.
    QString storagePath() const;
    // What the server wrote to its output.
    QString log() const;

private:
    QStringList arguments() const;
    bool waitUntilAnswering();

    Kind kind_;
    QString user_;
    QString password_;
    Tls tls_;
    QTemporaryDir folder_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
};

} // namespace vant::test
