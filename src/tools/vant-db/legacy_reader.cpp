#include "tools/vant-db/legacy_reader.h"

#include "core/error.h"
#include "tools/vant-db/legacy_row_stream.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANT_ADDRESS_SANITIZER 1
#endif
#endif

namespace vant {

namespace {

// Room for libmdb's pages and buffers of a large legacy file, far below what would trouble a desktop.
constexpr rlim_t readerAddressSpace = rlim_t(2) << 30;

void limitResources() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef VANT_ADDRESS_SANITIZER
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 &&
        (space.rlim_cur == RLIM_INFINITY || space.rlim_cur > readerAddressSpace)) {
        space.rlim_cur = readerAddressSpace;
        ::setrlimit(RLIMIT_AS, &space);
    }
#endif
}

bool writeAll(const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// What the reader needs of the environment, and nothing more: it reads an untrusted file with
// third-party C, so it gets neither password (VANT_DB_PASSWORD, VANT_SYNC_PASSWORD) nor anything
// else that opens a door (the session bus and its keyring, an SSH agent, tokens).
QProcessEnvironment readerEnvironment() {
    const QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment kept;
    for (const QString& name : all.keys()) {
        const bool needed = name == u"PATH" || name == u"LD_LIBRARY_PATH" || name == u"LANG" || name == u"LANGUAGE" ||
                            name.startsWith(u"LC_") || name == u"TZ" || name == u"TMPDIR" ||
                            // The sanitizers' settings, for a build with them.
                            name == u"ASAN_OPTIONS" || name == u"UBSAN_OPTIONS" || name == u"LSAN_OPTIONS";
        if (needed)
            kept.insert(name, all.value(name));
    }
    return kept;
}

} // namespace

std::vector<LegacyRow> readLegacyBookApart(const QString& reader, const QString& path,
                                           std::chrono::milliseconds timeLimit) {
    QProcess process;
    process.setProgram(reader);
    process.setArguments({QString::fromLatin1(legacyReaderCommand), path});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessEnvironment(readerEnvironment());
    process.start();
    if (reader.isEmpty() || !process.waitForStarted())
        throw Error(ErrorNumber::internal, QStringLiteral("Impossibile avviare il lettore del file %1: %2.")
                                               .arg(QDir::toNativeSeparators(path), process.errorString()));
    if (!process.waitForFinished(int(timeLimit.count()))) {
        process.kill();
        process.waitForFinished();
        throw damagedLegacyFile(path);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw damagedLegacyFile(path);
    return decodeLegacyRows(process.readAllStandardOutput(), path);
}

int serveLegacyReader(const char* path) {
    limitResources();
    const QString file = QFile::decodeName(path);
    QByteArray stream;
    qsizetype count = 0;
    try {
        for (const LegacyRow& row : readLegacyBook(file)) {
            stream += encodeLegacyRow(row);
            ++count;
        }
    } catch (const std::exception& failure) {
        stream = encodeLegacyFailure(Error::from(failure));
        count = 0;
    }
    stream += encodeLegacyEnd(count);
    return writeAll(stream) ? 0 : 1;
}

} // namespace vant
