#include "tools/vant-db/csv_writer.h"

namespace vant {

namespace {
const QString crlf = QStringLiteral("\r\n");
const QString dash = QStringLiteral("-");
} // namespace

QString CsvWriter::begin() const {
    return QStringLiteral("ID,scadenza,rip,info,davi") + crlf;
}

QString CsvWriter::event(const Event& event) const {
    QString record = QString::number(event.id);
    record += u',';
    record += exportDate(event.id, event.due, dash);
    record += u',';
    record += QString::number(event.repeatDays);
    record += u',';
    record += field(literalText(event.text));
    record += u',';
    if (event.lastMoved)
        record += exportDate(event.id, *event.lastMoved, dash);
    record += crlf;
    return record;
}

QString CsvWriter::literalText(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    if (text.isEmpty() || !formulaStarts.contains(text.front()))
        return text;
    return u'\'' + text;
}

QString CsvWriter::field(const QString& value) {
    const bool quoted = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') || value.contains(u'\n');
    if (!quoted)
        return value;
    QString text = value;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace vant
