#include "print/print_layout.h"

#include "core/day_number.h"

#include <cmath>

namespace vant {

namespace {

constexpr double twipsPerCharacter = 80.0;

// Halves go to the even neighbour (6.5 -> 6, 3.5 -> 4); qRound and std::round would round them away from zero.
int roundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Lengths count code points so that an emoji counts as one character, as the user sees it.
int characterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Appends the first n characters of text, a surrogate pair never split, and returns how many
// characters that was.
int appendCut(QString& line, const QString& text, int n) {
    qsizetype end = 0;
    int taken = 0;
    for (; taken < n && end < text.size(); ++taken) {
        if (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate())
            ++end;
        ++end;
    }
    line.append(QStringView(text).left(end));
    return taken;
}

// A negative count, from a text wider than its column, adds nothing.
void appendBlanks(QString& line, int count) {
    if (count > 0)
        line.resize(line.size() + count, u' ');
}

} // namespace

PrintLayout::PrintLayout(const QVector<PrintColumn>& columns) {
    const qsizetype first = !columns.isEmpty() && columns.first().title.isEmpty() ? 1 : 0;
    for (qsizetype i = first; i < columns.size(); ++i) {
        const double width = columns.at(i).widthTwips / twipsPerCharacter;
        columns_.append({i, columns.at(i).title, width, roundHalfEven(width - 1)});
        lineLength_ += std::max(0, static_cast<int>(std::ceil(width)));
    }
}

QString PrintLayout::heading(QDate today, const QString& title) {
    return screenDate(today) + QStringLiteral(" - ") + title;
}

QString PrintLayout::headerLine() const {
    QString line;
    line.reserve(lineLength_);
    for (const Column& column : columns_) {
        line.append(column.title);
        appendBlanks(line, roundHalfEven(column.width - characterCount(column.title)));
    }
    return line;
}

QString PrintLayout::rowLine(const QStringList& cells) const {
    QString line;
    line.reserve(lineLength_);
    for (const Column& column : columns_) {
        const int printed = column.cell < cells.size() ? appendCut(line, cells.at(column.cell), column.cutLength) : 0;
        appendBlanks(line, roundHalfEven(column.width - printed));
    }
    return line;
}

} // namespace vant
