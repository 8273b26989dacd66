#include "print/print_layout.h"

#include "store/day_number.h"

#include <cmath>

namespace vant {

namespace {

// Characters per twip of a header width, as the list measures it on paper.
constexpr double twipsPerCharacter = 80.0;

// Halves go to the even neighbour (6.5 -> 6, 3.5 -> 4); qRound and std::round would round them away from zero.
int roundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Lengths count code points so that an emoji counts as one character, like the user sees it.
int characterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// The first n characters of text; a surrogate pair is never split.
QString leftCharacters(const QString& text, int n) {
    if (n <= 0)
        return {};
    qsizetype end = 0;
    for (int taken = 0; taken < n && end < text.size(); ++taken) {
        if (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate())
            ++end;
        ++end;
    }
    return text.left(end);
}

// A negative count, from a text wider than its column, adds nothing.
void appendBlanks(QString& line, int count) {
    if (count > 0)
        line.append(QString(count, QLatin1Char(' ')));
}

} // namespace

QStringList printedListLines(QDate today, const QString& title, const QVector<PrintColumn>& headers,
                             const std::vector<QStringList>& rows) {
    QStringList lines;
    lines.append(screenDate(today) + QStringLiteral(" - ") + title);
    lines.append(QString());

    // An untitled first column holds the hidden record ID.
    const qsizetype firstColumn = !headers.isEmpty() && headers.first().text.isEmpty() ? 1 : 0;

    QString headerLine;
    for (qsizetype i = firstColumn; i < headers.size(); ++i) {
        const PrintColumn& column = headers.at(i);
        const double width = column.widthTwips / twipsPerCharacter;
        headerLine.append(column.text);
        appendBlanks(headerLine, roundHalfEven(width - characterCount(column.text)));
    }
    lines.append(headerLine);

    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = firstColumn; i < headers.size(); ++i) {
            const double width = headers.at(i).widthTwips / twipsPerCharacter;
            const QString cell = i < row.size() ? row.at(i) : QString();
            const QString cut = leftCharacters(cell, roundHalfEven(width - 1));
            line.append(cut);
            appendBlanks(line, roundHalfEven(width - characterCount(cut)));
        }
        lines.append(line);
    }
    return lines;
}

} // namespace vant
