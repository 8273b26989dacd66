#pragma once

#include <QString>
#include <sys/types.h>

namespace vant {

// What a file of this mode (st_mode) is, in Italian with its article ("una cartella"), for a
// refusal that names what was found where a regular file was expected.
QString fileKindText(mode_t mode);

// Whether a file of this mode can be read without waiting on another program or a device: a
// regular file, or a folder, which every reader refuses at once by itself.
bool isReadableAtOnce(mode_t mode);

} // namespace vant
