#include "ui/fonts.h"

#include <QFontDatabase>

namespace vant {

namespace {

const QString tahoma = QStringLiteral("Tahoma");

// Wine's metric-compatible Tahoma, unless the system has its own. Only the regular face: Wine's
// bold face draws no heavier than it, while Qt's synthetic bold of the regular one does.
bool loadTahoma() {
    if (QFontDatabase::hasFamily(tahoma))
        return true;
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    return QFontDatabase::hasFamily(tahoma);
}

} // namespace

QFont tahomaFont(qreal pointSize, bool bold) {
    static const bool tahomaThere = loadTahoma();
    static const char* const fallbacks[] = {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans Condensed"};
    QFont font;
    if (tahomaThere) {
        font.setFamily(tahoma);
    } else {
        for (const char* family : fallbacks) {
            if (QFontDatabase::hasFamily(QLatin1String(family))) {
                font.setFamily(QLatin1String(family));
                break;
            }
        }
    }
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

} // namespace vant
