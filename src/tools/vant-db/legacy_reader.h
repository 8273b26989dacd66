#pragma once

#include "tools/vant-db/legacy_book.h"

#include <QString>
#include <chrono>
#include <vector>

namespace vant {

// The hidden command with which the tool, started again, serves as the legacy reader:
// "vant-db <legacyReaderCommand> FILE" writes the rows of FILE on standard output as a legacy row
// stream.
inline constexpr char legacyReaderCommand[] = "--legacy-reader";

// How long the reader may take before it is killed.
inline constexpr std::chrono::milliseconds legacyReaderTimeLimit{60000};

// What readLegacyBook gives, read by the program reader started with legacyReaderCommand, so that
// a crash of libmdb, which is third-party C, ends only that child: a reader that crashes, is
// killed, overruns the time limit or writes a stream that is not whole makes the file damaged.
// The child's environment holds only what it needs (the search path, the locale, the time zone):
// no password, no session bus, no other secret.
std::vector<LegacyRow> readLegacyBookApart(const QString& reader, const QString& path,
                                           std::chrono::milliseconds timeLimit = legacyReaderTimeLimit);

// The child's side: limits its own memory (outside the address sanitizer, whose mappings do not fit
// under such a limit), reads the file at path and writes the stream to standard output. Returns
// the exit code.
int serveLegacyReader(const char* path);

} // namespace vant
