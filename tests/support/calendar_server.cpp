#include "support/calendar_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace vant::test {

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

CalendarServer::CalendarServer(Kind kind, const QString& user, const QString& password, const Tls& tls)
    : kind_(kind)
    , user_(kind == Kind::Radicale ? user : QStringLiteral("user"))
    , password_(kind == Kind::Radicale ? password : QString())
    , tls_(tls) {}

CalendarServer::~CalendarServer() {
    stop();
}

QString CalendarServer::storagePath() const {
    return folder_.filePath(kind_ == Kind::Radicale ? QStringLiteral("storage") : QStringLiteral("data"));
}

QUrl CalendarServer::rootUrl() const {
    return url(QStringLiteral("/"));
}

QUrl CalendarServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(tls_.certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(path);
    return url;
}

QUrl CalendarServer::calendarUrl() const {
    return url(kind_ == Kind::Radicale ? QStringLiteral("/%1/calendar/").arg(user_)
                                       : QStringLiteral("/user/calendars/calendar/"));
}

QString CalendarServer::log() const {
    QFile file(folder_.filePath(QStringLiteral("log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList CalendarServer::arguments() const {
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(port_);
    if (kind_ == Kind::Xandikos)
        return {QStringLiteral("-d"), storagePath(),          QStringLiteral("-l"),        QStringLiteral("127.0.0.1"),
                QStringLiteral("-p"), QString::number(port_), QStringLiteral("--defaults")};
    QStringList arguments{QStringLiteral("--config"),
                          QString(),
                          QStringLiteral("--server-hosts"),
                          hostPort,
                          QStringLiteral("--auth-type"),
                          QStringLiteral("htpasswd"),
                          QStringLiteral("--auth-htpasswd-filename"),
                          folder_.filePath(QStringLiteral("users")),
                          QStringLiteral("--auth-htpasswd-encryption"),
                          QStringLiteral("plain"),
                          QStringLiteral("--storage-filesystem-folder"),
                          storagePath(),
                          QStringLiteral("--logging-level"),
                          QStringLiteral("info")};
    if (!tls_.certificate.isEmpty())
        arguments << QStringLiteral("--server-ssl") << QStringLiteral("True") << QStringLiteral("--server-certificate")
                  << tls_.certificate << QStringLiteral("--server-key") << tls_.key;
    return arguments;
}

bool CalendarServer::start() {
    if (isRunning())
        return true;
    if (!folder_.isValid())
        return false;
    if (kind_ == Kind::Radicale && port_ == 0) {
        const QString calendar = storagePath() + QStringLiteral("/collection-root/%1/calendar").arg(user_);
        if (!writeFile(folder_.filePath(QStringLiteral("users")),
                       (user_ + QLatin1Char(':') + password_ + '\n').toUtf8()) ||
            !QDir().mkpath(calendar) ||
            !writeFile(calendar + QStringLiteral("/.Radicale.props"),
                       R"({"C:supported-calendar-component-set": "VEVENT", "D:displayname": "calendar", )"
                       R"("tag": "VCALENDAR"})"))
            return false;
    }
    if (port_ == 0)
        port_ = freePort();
    // A port just let go may still be taken for a moment after a restart.
    for (int attempt = 0; attempt < 20; ++attempt) {
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setStandardOutputFile(folder_.filePath(QStringLiteral("log")), QIODevice::Append);
        process_->start(kind_ == Kind::Radicale ? QStringLiteral("/usr/bin/radicale")
                                                : QStringLiteral("/usr/bin/xandikos"),
                        arguments());
        if (!process_->waitForStarted(10'000))
            return false;
        if (waitUntilAnswering())
            return true;
        if (process_->state() == QProcess::Running)
            break;
        process_->waitForFinished(1000);
        QThread::msleep(100);
    }
    stop();
    return false;
}

bool CalendarServer::waitUntilAnswering() {
    const QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired()) {
        if (process_->state() != QProcess::Running || process_->waitForFinished(0))
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        if (socket.waitForConnected(200)) {
            socket.disconnectFromHost();
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

void CalendarServer::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10'000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

bool CalendarServer::restart() {
    stop();
    return start();
}

bool CalendarServer::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

} // namespace vant::test
