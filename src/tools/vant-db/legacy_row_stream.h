#pragma once

#include "core/error.h"
#include "tools/vant-db/legacy_book.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace vant {

// How the legacy reader's child process hands its outcome to the tool: the rows it read, or the
// failure it met, followed by an end mark. Each record is a tag byte and its fields, numbers in
// little-endian order, texts as a 32-bit length and their UTF-8 bytes:
//   'R' row:     a byte of flags (1 ID, 2 scadenza, 4 rip, 8 davi), each value present as 64 bits
//                in that order, then the text;
//   'F' failure: the error's number (32 bits) and its description;
//   'E' end:     the number of rows written (32 bits).
// A stream that a crash or a kill cut short has no end mark.
QByteArray encodeLegacyRow(const LegacyRow& row);
QByteArray encodeLegacyFailure(const Error& failure);
QByteArray encodeLegacyEnd(qsizetype rowCount);

// The rows of a whole stream from the reader of the file at path. Throws the failure the stream
// carries, or the file's damagedLegacyFile when the stream is not whole and well formed.
std::vector<LegacyRow> decodeLegacyRows(const QByteArray& stream, const QString& path);

// "Il file … è danneggiato o illeggibile."
Error damagedLegacyFile(const QString& path);

} // namespace vant
