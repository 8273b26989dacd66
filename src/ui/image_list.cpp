#include "ui/image_list.h"

namespace vant {

ImageList::ImageList(QSize size, const QList<QIcon>& images) {
    // Fixed at the list's own size: a view would otherwise scale the picture to its icon size.
    for (const QIcon& image : images)
        images_.append(QIcon(image.pixmap(size)));
}

QIcon ImageList::image(int number) const {
    if (number < 1 || number > images_.size())
        return {};
    return images_.at(number - 1);
}

QIcon themedIcon(const QString& themeName, const QString& bundledName) {
    return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/icons/%1.svg").arg(bundledName)));
}

ImageList headerArrowImages() {
    return ImageList(QSize(10, 10),
                     {QIcon(QStringLiteral(":/icons/arrow-down.svg")), QIcon(QStringLiteral(":/icons/arrow-up.svg"))});
}

ImageList folderImages() {
    return ImageList(QSize(16, 16), {themedIcon(QStringLiteral("folder-open"), QStringLiteral("folder-open")),
                                     themedIcon(QStringLiteral("folder"), QStringLiteral("folder"))});
}

} // namespace vant
