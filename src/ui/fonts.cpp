#include "ui/fonts.h"

#include <QFontDatabase>

namespace vant {

namespace {

const QString tahoma = QStringLiteral("Tahoma");

// Wine's metric-compatible Tahoma, regular and bold, unless the system has its own.
bool loadTahoma() {
    if (QFontDatabase::hasFamily(tahoma))
        return true;
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QLatin1String(file));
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
