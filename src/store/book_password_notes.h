#pragma once

#include <QString>

namespace vant {

// A note in the user's settings, beside the books and never secret, of which books have a password
// of their own: only for those is the desktop's secret store asked, since asking costs a D-Bus
// round trip and may start or wait for the store's daemon. Books are named by their full path,
// links resolved.
class BookPasswordNotes {
public:
    // books.ini in the program's folder of the user's configuration (XDG_CONFIG_HOME).
    static QString defaultFile();

    explicit BookPasswordNotes(const QString& file = defaultFile());

    bool hasOwnPassword(const QString& bookPath) const;
    // Notes that the book has a password of its own, on the disk before it returns; false when the
    // note could not be written.
    bool noteOwnPassword(const QString& bookPath);

private:
    QString file_;
};

} // namespace vant
