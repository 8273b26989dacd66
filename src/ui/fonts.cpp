#include "ui/fonts.h"

#include <QFontDatabase>

namespace vant {

QFont tahomaFont(qreal pointSize, bool bold) {
    static const char* const families[] = {"Tahoma", "Liberation Sans", "Arimo", "Nimbus Sans",
                                           "DejaVu Sans Condensed"};
    QFont font;
    for (const char* family : families) {
        if (QFontDatabase::hasFamily(QLatin1String(family))) {
            font.setFamily(QLatin1String(family));
            break;
        }
    }
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

} // namespace vant
