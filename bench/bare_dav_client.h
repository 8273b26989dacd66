#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace vant::bench {

// The least a client does for each request, to measure the sync against: plain requests over one
// QNetworkAccessManager, each waited for in turn, answers read whole and not parsed.
class BareDavClient {
public:
    BareDavClient(const QUrl& root, const QString& user, const QString& password);

    // The HTTP status of each request; 0 when there was no answer.
    int makeCalendar(const QString& path);
    // PUT with If-None-Match: *.
    int putNew(const QString& path, const QByteArray& body);
    // The same PUT written by hand with blocking system calls (connect, write, read to the end,
    // close), with no library and no event loop: the least any client spends on a request to a
    // server that closes the connection after each. The root's host must be an IPv4 address.
    int putNewOverSocket(const QString& path, const QByteArray& body);
    // REPORT sync-collection with the token, asking for the properties the sync asks for.
    int syncCollection(const QString& calendarPath, const QByteArray& token);
    // The calendar's members that PROPFIND Depth 1 lists (the collection itself left out); -1 when
    // it did not answer 207.
    qint64 countMembers(const QString& calendarPath);
    // The members that a REPORT sync-collection with no token lists, the same way.
    qint64 countChanges(const QString& calendarPath);

private:
    // The responses of a multistatus, counted as it arrives; -1 when it did not answer 207.
    qint64 countResponses(const QByteArray& verb, const QString& path, const QByteArray& depth, const QByteArray& body);
    int send(const QByteArray& verb, const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers,
             const QByteArray& body, QByteArray* answer = nullptr);

    QUrl root_;
    QByteArray authorization_;
    QNetworkAccessManager manager_;
};

} // namespace vant::bench
