#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>
#include <map>

namespace vant::test {

// Another device on the same calendar: plain HTTP requests with iCalendar of its own, made apart
// from the client under test so that each checks the other. Requests block until answered.
class OtherDevice {
public:
    struct Answer {
        int status = 0; // 0 when there was no answer
        QByteArray etag;
        QByteArray body;
    };

    explicit OtherDevice(const QUrl& calendarUrl, const QString& user = {}, const QString& password = {});

    // The absolute path of a resource of the calendar; one that is already a path stays as it is.
    QString hrefOf(const QString& name) const;
    // PUT body at href, with If-Match: ifMatch when given, else unconditional.
    Answer put(const QString& href, const QByteArray& body, const QByteArray& ifMatch = {},
               const QByteArray& contentType = "text/calendar; charset=utf-8");
    Answer remove(const QString& href, const QByteArray& ifMatch = {});
    Answer get(const QString& href);
    // Every member of the calendar: its href (as the server sends it) and ETag.
    std::map<QString, QByteArray> list();
    // MKCALENDAR at a path of the server, with a display name.
    Answer makeCalendar(const QString& path, const QString& displayName);
    // MKCOL: a plain collection.
    Answer makeCollection(const QString& path);

    // One whole VCALENDAR with one all-day event.
    static QByteArray event(const QString& uid, const QString& summary, QDate day = QDate(2027, 3, 15));

private:
    Answer send(const QByteArray& verb, const QString& href, const QList<std::pair<QByteArray, QByteArray>>& headers,
                const QByteArray& body);

    QUrl calendar_;
    QString user_;
    QString password_;
};

} // namespace vant::test
