#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

namespace vant {

// A numbered set of same-sized images, counted from 1; 0 or a number past the end is no image.
class ImageList {
public:
    ImageList(QSize size, const QList<QIcon>& images);
    QIcon image(int number) const;

private:
    QList<QIcon> images_;
};

// The header arrows: 1 = down (ascending), 2 = up (descending).
ImageList headerArrowImages();
// The index folders: 1 = open, 2 = closed.
ImageList folderImages();
// A picture from the desktop's icon theme, or the bundled one where the theme lacks it.
QIcon themedIcon(const QString& themeName, const QString& bundledName);

} // namespace vant
