#include "core/text_search.h"

#include <QRegularExpression>
#include <algorithm>

namespace vant {

TextSearch::TextSearch(const QString& words) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : words.split(blanks, Qt::SkipEmptyParts))
        words_ << folded(word);
}

bool TextSearch::matches(const QString& text) const {
    if (words_.isEmpty())
        return true;
    const QString comparable = folded(text);
    return std::all_of(words_.cbegin(), words_.cend(), [&](const QString& word) { return comparable.contains(word); });
}

QString TextSearch::folded(const QString& text) {
    // Most texts are plain ASCII, which has nothing to decompose.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toCaseFolded();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            bare += c;
    }
    return bare.toCaseFolded();
}

} // namespace vant
