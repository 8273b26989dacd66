#pragma once

#include <QString>
#include <QStringList>

namespace vant {

// The events whose text holds every word of a search, anywhere in it, whatever the case and the
// accents: "citta" finds "Città", "PERCHE" finds "perché". A search of no words takes every text.
class TextSearch {
public:
    explicit TextSearch(const QString& words);

    bool matches(const QString& text) const;

    // The text as the search compares it: decomposed (so that a ligature or a full-width letter
    // reads as its plain letters), without its accents and other combining marks, case-folded.
    static QString folded(const QString& text);

private:
    QStringList words_;
};

} // namespace vant
