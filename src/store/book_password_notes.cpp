#include "store/book_password_notes.h"

#include "store/password_sources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

namespace vant {

namespace {

// A path as one settings key: QSettings reads a slash as a group's end.
QString keyOf(const QString& bookPath) {
    return QStringLiteral("own/") + QString::fromLatin1(QUrl::toPercentEncoding(secretKey(bookPath)));
}

// Flushes a file that QSettings wrote, so that the note outlives a power cut after it.
bool syncFile(const QString& path) {
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
}

} // namespace

QString BookPasswordNotes::defaultFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vant/books.ini"));
}

BookPasswordNotes::BookPasswordNotes(const QString& file)
    : file_(file) {}

bool BookPasswordNotes::hasOwnPassword(const QString& bookPath) const {
    if (!QFile::exists(file_))
        return false;
    const QSettings settings(file_, QSettings::IniFormat);
    return settings.value(keyOf(bookPath), false).toBool();
}

bool BookPasswordNotes::noteOwnPassword(const QString& bookPath) {
    if (hasOwnPassword(bookPath))
        return true;
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QSettings settings(file_, QSettings::IniFormat);
        settings.setValue(keyOf(bookPath), true);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return syncFile(file_) && syncFile(folder);
}

} // namespace vant
