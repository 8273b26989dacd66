#include "tools/vant-db/dbus_types.h"

#include <QDBusMetaType>

namespace vant {

void registerDbusTypesFirst() {
    // Its one public entry that registers them all, as the first connection would.
    QDBusMetaType::signatureToMetaType("v");
}

} // namespace vant
