#include "core/private_memory.h"

#include <sys/prctl.h>

namespace vant {

void keepMemoryPrivate() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace vant
