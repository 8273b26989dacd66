#include "store/jet_dialect.h"

#include "store/day_number.h"
#include "store/db_error.h"

namespace vant {

namespace {

[[noreturn]] void badLiteral(const QString& literal) {
    throw DbError(error_number::syntax, QStringLiteral("Errore di sintassi nella data: #%1#").arg(literal));
}

QDate parseLiteral(const QString& literal) {
    const QStringList parts = literal.split(u'/');
    if (parts.size() != 3)
        badLiteral(literal);
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            badLiteral(literal);
    }
    const QDate date(numbers[2], numbers[0], numbers[1]);
    if (!isStorableDay(date))
        badLiteral(literal);
    return date;
}

} // namespace

QString translateJetDates(const QString& statement) {
    QString out;
    out.reserve(statement.size());
    bool inString = false;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (inString) {
            out += c;
            if (c == u'\'')
                inString = false; // a doubled quote closes and reopens, which reads the same
            continue;
        }
        if (c == u'\'') {
            inString = true;
            out += c;
            continue;
        }
        if (c != u'#') {
            out += c;
            continue;
        }
        const qsizetype end = statement.indexOf(u'#', i + 1);
        if (end < 0)
            badLiteral(statement.mid(i + 1));
        out += QString::number(toDayNumber(parseLiteral(statement.mid(i + 1, end - i - 1))));
        i = end;
    }
    return out;
}

} // namespace vant
