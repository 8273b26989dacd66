#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>

namespace vant {

// Room on the disk for a job that needs more than memory, which no other program can read: a
// file made in a folder without a name (or, where the file system cannot, named and removed at
// once), its owner's only, so that it goes when this object goes or the process ends in any way;
// and what is written to it is encrypted (AES-256 in counter mode) under a random key that only
// this object holds. The book keeps its events behind a password: they never lie on the disk in
// clear outside a file that the user asked for. Failures throw Error.
class ScratchFile {
public:
    explicit ScratchFile(const QString& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Writes bytes at the end and returns where they start.
    qint64 append(QByteArrayView bytes);
    // Reads count bytes from offset, which were appended before, into into.
    void read(qint64 offset, char* into, qint64 count) const;
    qint64 size() const { return size_; }

private:
    // Encrypts or decrypts (the same in counter mode) count bytes that stand at offset of the file.
    void cipher(qint64 offset, const char* from, char* into, qint64 count) const;
    [[noreturn]] void fail(int error) const;

    QString folder_;
    int fd_ = -1;
    qint64 size_ = 0;
    std::array<unsigned char, 32> key_{};
    // The encrypted bytes of an append, kept from one to the next.
    QByteArray sealed_;
};

} // namespace vant
