#include "tools/vant-db/scratch_file.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vant {

namespace {

constexpr qint64 blockLength = 16;

// A file in folder that has no name, or the error that kept it from being made.
int unnamedFile(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    return fd >= 0 ? fd : -errno;
}

// A named file in folder, its name taken away at once.
int namedThenRemoved(const QByteArray& folder) {
    QByteArray pattern = folder + "/.vant-XXXXXX";
    // mkostemp makes the file itself (O_EXCL, mode 0600).
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return -errno;
    if (::unlink(pattern.constData()) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

ScratchFile::ScratchFile(const QString& folder)
    : folder_(folder) {
    if (RAND_bytes(key_.data(), int(key_.size())) != 1)
        throw Error(ErrorNumber::internal, QStringLiteral("Impossibile preparare un file temporaneo cifrato."));
    const QByteArray native = QFile::encodeName(folder);
    fd_ = unnamedFile(native);
    // File systems without unnamed files say so in one of these ways.
    if (fd_ == -EOPNOTSUPP || fd_ == -EISDIR || fd_ == -EINVAL)
        fd_ = namedThenRemoved(native);
    if (fd_ < 0) {
        OPENSSL_cleanse(key_.data(), key_.size());
        fail(-fd_);
    }
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0)
        ::close(fd_);
    OPENSSL_cleanse(key_.data(), key_.size());
}

void ScratchFile::cipher(qint64 offset, const char* from, char* into, qint64 count) const {
    // The counter of the block that holds offset, as the 128-bit big-endian number the mode counts in.
    std::array<unsigned char, blockLength> counter{};
    const quint64 block = quint64(offset / blockLength);
    for (int i = 0; i < 8; ++i)
        counter[blockLength - 1 - i] = static_cast<unsigned char>(block >> (8 * i));
    const std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    bool done = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key_.data(), counter.data());
    // The key stream of the bytes before offset in its block is passed over.
    if (const int skip = int(offset % blockLength); done && skip > 0) {
        unsigned char ignored[blockLength];
        done = EVP_EncryptUpdate(context.get(), ignored, &written, ignored, skip);
    }
    for (qint64 at = 0; done && at < count;) {
        const int piece = int(std::min<qint64>(count - at, 1 << 30));
        done = EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(into + at), &written,
                                 reinterpret_cast<const unsigned char*>(from + at), piece);
        at += piece;
    }
    if (!done)
        throw Error(ErrorNumber::internal, QStringLiteral("Cifratura del file temporaneo non riuscita."));
}

qint64 ScratchFile::append(QByteArrayView bytes) {
    const qint64 start = size_;
    sealed_.resize(bytes.size());
    cipher(start, bytes.data(), sealed_.data(), bytes.size());
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t wrote = ::pwrite(fd_, sealed_.constData() + done, std::size_t(bytes.size() - done), start + done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            fail(wrote < 0 ? errno : ENOSPC);
        done += wrote;
    }
    size_ += bytes.size();
    return start;
}

void ScratchFile::read(qint64 offset, char* into, qint64 count) const {
    for (qint64 done = 0; done < count;) {
        const ssize_t got = ::pread(fd_, into + done, std::size_t(count - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fail(got < 0 ? errno : EIO);
        done += got;
    }
    cipher(offset, into, into, count);
}

void ScratchFile::fail(int error) const {
    throw Error(ErrorNumber::internal,
                QStringLiteral("Impossibile usare un file temporaneo nella cartella %1: %2.")
                    .arg(QDir::toNativeSeparators(folder_), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace vant
