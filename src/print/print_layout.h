#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

namespace vant {

// A column header of the list as it is on the screen.
struct PrintColumn {
    QString text;
    int widthTwips = 0;
};

// The lines of the printed list: the heading (today and the title), an empty line, the header
// line and one line per row. A row holds the row text first, then its sub-items.
QStringList printedListLines(QDate today, const QString& title, const QVector<PrintColumn>& headers,
                             const std::vector<QStringList>& rows);

} // namespace vant
