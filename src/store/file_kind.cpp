#include "store/file_kind.h"

#include <sys/stat.h>

namespace vant {

QString fileKindText(mode_t mode) {
    if (S_ISREG(mode))
        return QStringLiteral("un file normale");
    if (S_ISLNK(mode))
        return QStringLiteral("un collegamento simbolico, che non viene seguito");
    if (S_ISDIR(mode))
        return QStringLiteral("una cartella");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("un dispositivo");
    if (S_ISFIFO(mode))
        return QStringLiteral("una FIFO (pipe con nome)");
    if (S_ISSOCK(mode))
        return QStringLiteral("un socket");
    return QStringLiteral("un file speciale");
}

bool isReadableAtOnce(mode_t mode) {
    return S_ISREG(mode) || S_ISDIR(mode);
}

} // namespace vant
