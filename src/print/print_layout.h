#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace vant {

// A column header of the list as it is on the screen.
struct PrintColumn {
    QString title;
    int widthTwips = 0;
};

// The lines of the printed list in a fixed-pitch font: every cell is cut to its column's width in
// characters (the column's width on the screen, at 80 twips a character) and followed by blanks.
// An untitled first column holds the hidden event ID and is left out.
class PrintLayout {
public:
    explicit PrintLayout(const QVector<PrintColumn>& columns);

    // Today and the title of the list.
    static QString heading(QDate today, const QString& title);
    QString headerLine() const;
    // The line of one row; cells has a text for each column of the screen, the hidden one too.
    QString rowLine(const QStringList& cells) const;

private:
    struct Column {
        qsizetype cell; // where the column's text is in a row's cells
        QString title;
        double width;  // in characters, not rounded
        int cutLength; // the most characters of a cell that are printed
    };
    QVector<Column> columns_;
    qsizetype lineLength_ = 0;
};

} // namespace vant
