#include "tools/vant-db/csv_writer.h"

#include <algorithm>

namespace vant {

namespace {
const QString crlf = QStringLiteral("\r\n");
// What a spreadsheet reads as the start of a formula.
const QString formulaStarts = QStringLiteral("=+-@\t\r'");
} // namespace

QString CsvWriter::begin() const {
    return QStringLiteral("ID,scadenza,rip,info,davi,unita,ogni") + crlf;
}

void CsvWriter::check(const HeldEvent& event) const {
    checkExportDate(event.id, event.due);
    if (event.lastMoved)
        checkExportDate(event.id, *event.lastMoved);
}

void CsvWriter::appendEvent(const HeldEvent& event, QByteArrayView, QByteArray& text) const {
    // Checked first: an event that cannot be written leaves nothing of itself behind.
    check(event);
    const qsizetype recordStart = text.size();
    try {
        appendNumber(text, event.id);
        text += ',';
        appendDateDigits(text, event.due, '-');
        text += ',';
        appendNumber(text, event.repeatDays);
        text += ',';
        // Most texts go out as they are, without a QString made of them.
        const bool plain = event.text.isEmpty() || (!formulaStarts.contains(QLatin1Char(event.text.front())) &&
                                                    std::none_of(event.text.begin(), event.text.end(), [](char c) {
                                                        return c == ',' || c == '"' || c == '\r' || c == '\n';
                                                    }));
        if (plain)
            text += event.text;
        else
            text += field(literalText(QString::fromUtf8(event.text))).toUtf8();
        text += ',';
        if (event.lastMoved)
            appendDateDigits(text, *event.lastMoved, '-');
        if (const auto rule = repeats_.constFind(event.id); rule != repeats_.constEnd()) {
            text += ',';
            text += unitLabel(rule->unit).toUtf8();
            text += ',';
            appendNumber(text, rule->count);
        } else {
            text += ",gg,";
            appendNumber(text, event.repeatDays);
        }
        text += "\r\n";
    } catch (...) {
        text.truncate(recordStart);
        throw;
    }
}

QString CsvWriter::literalText(const QString& text) {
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
