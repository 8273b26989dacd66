#pragma once

#include <QNetworkReply>
#include <QString>
#include <QXmlStreamReader>

namespace vant {

// Qt describes network and XML failures in English: these are the words said in their place, so
// that no English text ends up inside an Italian message.
QString networkErrorWords(QNetworkReply::NetworkError error);
// Why the reader stopped, with the line and column where it did; an error it was told to raise
// keeps its own words.
QString xmlErrorWords(const QXmlStreamReader& xml);

} // namespace vant
