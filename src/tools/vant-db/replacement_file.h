#pragma once

#include <QFile>
#include <QString>

namespace vant {

// A file that the tool writes in place of whatever regular file a path names, or under a new name:
// written to a temporary file beside it and renamed onto the path only when whole, so that the path
// holds the old file or the new one and never a part. Anything else at the path (a folder, a
// device, a FIFO, a socket, a symbolic link, even to a regular file) is refused before a byte is
// written, and the path is never opened itself: a link is never followed. The new file is its
// owner's only; one that replaces a file keeps that file's permission bits, and a file that this
// process may not write is not replaced. Failures throw Error.
class ReplacementFile {
public:
    explicit ReplacementFile(const QString& path);
    // Removes the temporary file unless committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(const QByteArray& bytes);
    // Writes the file to disk and puts it in place of the path, which must still hold a regular
    // file or nothing.
    void commit();

private:
    [[noreturn]] void fail(const QString& reason) const;
    [[noreturn]] void failWithErrno(int error) const;
    // Refuses what the path holds unless it is a regular file or nothing; returns its permission
    // bits, or -1 for nothing.
    int checkTarget() const;

    QString path_;
    QByteArray nativePath_;
    QByteArray temporaryPath_;
    QFile file_;
    // The bytes written, and those the disk was asked to start writing.
    qint64 written_ = 0;
    qint64 started_ = 0;
    bool committed_ = false;
};

} // namespace vant
