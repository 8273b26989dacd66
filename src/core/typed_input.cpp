#include "core/typed_input.h"

#include "core/day_number.h"

#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <array>
#include <limits>

namespace vant {

namespace {

// Digits are written as [0-9] throughout: Qt's regular expressions match any Unicode digit
// with \d, and a date typed with Arabic-Indic or full-width digits is not one we accept.

// Two-digit years fall in 1930..2029, the window Windows uses out of the box
// (00..29 -> 2000..2029, 30..99 -> 1930..1999).
int fullYear(const QString& digits) {
    const int year = digits.toInt();
    if (digits.size() != 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// 1..12 for an Italian month name, whole or cut to its first three letters; 0 otherwise.
int monthFromName(const QString& name) {
    static const std::array<QString, 12> names = {
        QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
        QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
        QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
        QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};
    const QString lower = name.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == names[i] || lower == names[i].left(3))
            return i + 1;
    }
    return 0;
}

// A date part read from the start of the text, and where it stops.
struct DatePart {
    QDate date;
    qsizetype end = 0;
    bool iso = false;
};

// Day first, the same separator both times: "5/3/2027", "05-03-27", "5.3.2027", or without a
// year, "5/3". Mixed separators ("5/3-2027") are refused, as they are more likely a typo than a date.
std::optional<DatePart> readNumericDate(const QString& text, int currentYear) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([0-9]{1,2})([/.-])([0-9]{1,2})(?:\2([0-9]{4}|[0-9]{2}))?(?![0-9]))"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.capturedLength(4) > 0 ? fullYear(match.captured(4)) : currentYear;
    const QDate date(year, match.captured(3).toInt(), match.captured(1).toInt());
    return DatePart{date, match.capturedEnd(0), false};
}

std::optional<DatePart> readIsoDate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?![0-9]))"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return DatePart{date, match.capturedEnd(0), true};
}

// "5 marzo 2027", "5 mar. 2027", "5-mar-2027", "5/marzo/2027", or with blanks and without a
// year, "5 marzo". Letters are ASCII only so that case folding cannot turn some other character
// into a month. Two digits followed by ":" or "." and a digit begin a time, not a year.
std::optional<DatePart> readNamedMonthDate(const QString& text, int currentYear) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([0-9]{1,2})(?:\s+([A-Za-z]+)(\.?)(?:\s+([0-9]{4}|[0-9]{2})(?![0-9]|[:.][0-9]))?)"
                       R"(|([/.-])([A-Za-z]+)\5([0-9]{4}|[0-9]{2})(?![0-9])))"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool blanks = match.capturedLength(2) > 0;
    const QString name = blanks ? match.captured(2) : match.captured(6);
    // The abbreviation dot belongs to an abbreviation only.
    if (match.capturedLength(3) > 0 && name.size() != 3)
        return std::nullopt;
    const int month = monthFromName(name);
    if (month == 0)
        return std::nullopt;
    const QString yearDigits = blanks ? match.captured(4) : match.captured(7);
    const int year = yearDigits.isEmpty() ? currentYear : fullYear(yearDigits);
    const QDate date(year, month, match.captured(1).toInt());
    return DatePart{date, match.capturedEnd(0), false};
}

// What may follow the date: nothing, or a valid hh:mm or hh:mm:ss after a blank, with ":" or
// "." between the numbers. The ISO form may also join the time with "T".
bool isTimeOrNothing(const QString& rest, bool iso) {
    if (rest.isEmpty())
        return true;
    static const QRegularExpression blankTime(QStringLiteral(R"(^\s+([0-9]{1,2})([:.])([0-9]{2})(?:\2([0-9]{2}))?\z)"));
    static const QRegularExpression isoTime(
        QStringLiteral(R"(^(?:\s+|T)([0-9]{1,2})([:.])([0-9]{2})(?:\2([0-9]{2}))?\z)"));
    const QRegularExpressionMatch match = (iso ? isoTime : blankTime).match(rest);
    if (!match.hasMatch())
        return false;
    const int seconds = match.capturedLength(4) > 0 ? match.captured(4).toInt() : 0;
    return QTime::isValid(match.captured(1).toInt(), match.captured(3).toInt(), seconds);
}

} // namespace

std::optional<QDate> readDueDate(const QString& text, int currentYear) {
    const QString trimmed = text.trimmed();
    std::optional<DatePart> part = readIsoDate(trimmed);
    if (!part)
        part = readNumericDate(trimmed, currentYear);
    if (!part)
        part = readNamedMonthDate(trimmed, currentYear);
    if (!part || !isTimeOrNothing(trimmed.mid(part->end), part->iso))
        return std::nullopt;
    // QDate is invalid for days that do not exist, such as 31/02 or 29/02 of a common year.
    if (!isStorableDay(part->date))
        return std::nullopt;
    return part->date;
}

// An invalid due date gives nothing: without it there is no way to tell whether the interval
// keeps the next due date storable.
std::optional<qint64> readRepeatDays(const QString& text, QDate dueDate) {
    if (!dueDate.isValid())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?[0-9]+\z)"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 days = trimmed.toLongLong(&ok);
    if (!ok) // does not fit a 64-bit integer
        return std::nullopt;
    // The roll-forward moves an event on by its interval; a negative one would move it back.
    if (days < 0)
        return std::nullopt;
    // Compare against the distances to the storable bounds instead of adding, which could
    // overflow for huge intervals.
    const qint64 due = toDayNumber(dueDate);
    const qint64 first = toDayNumber(QDate(minimumYear, 1, 1));
    const qint64 last = toDayNumber(QDate(maximumYear, 12, 31));
    if (days < first - due || days > last - due)
        return std::nullopt;
    if (!isStorableDay(fromDayNumber(due + days)))
        return std::nullopt;
    return days;
}

std::optional<CalendarRepeat> readCalendarRepeat(const QString& text, RepeatUnit unit, QDate dueDate) {
    // The same number as for days; its next occurrence must be storable too.
    const std::optional<qint64> count = readRepeatDays(text, dueDate);
    if (!count)
        return std::nullopt;
    const CalendarRepeat repeat{unit, int(std::min<qint64>(*count, std::numeric_limits<int>::max())), dueDate.day()};
    if (repeat.count == 0)
        return repeat;
    const qint64 months = monthsPerStep(repeat);
    if (*count > qint64(maximumYear) * 12 || months > qint64(maximumYear) * 12)
        return std::nullopt;
    const QDate next = nextOccurrence(dueDate, repeat);
    if (!next.isValid() || !isStorableDay(next))
        return std::nullopt;
    return repeat;
}

void keepDayOfMonth(Event& saved, const Event& loaded) {
    if (!saved.calendar || !loaded.calendar || saved.due != loaded.due)
        return;
    saved.calendar->dayOfMonth = loaded.calendar->dayOfMonth;
    saved.repeatDays = daysToNextOccurrence(saved.due, *saved.calendar);
}

std::variant<Event, SaveRefusal> checkSave(const TypedEvent& typed, QDate today) {
    const std::optional<QDate> due = readDueDate(typed.dueDate, today.year());
    if (!due)
        return SaveRefusal{TypedField::DueDate, QStringLiteral("SCADENZA Invalida.")};
    if (*due <= today)
        return SaveRefusal{TypedField::DueDate, QStringLiteral("SCADENZA antecedente Data Odierna.")};
    const SaveRefusal badInterval{TypedField::RepeatDays,
                                  QStringLiteral("DA RIPETERE ... Valore Invalido o Mancante.")};
    if (typed.unit != RepeatUnit::Days) {
        const std::optional<CalendarRepeat> repeat = readCalendarRepeat(typed.repeatDays, typed.unit, *due);
        if (!repeat)
            return badInterval;
        if (repeat->count == 0)
            return Event{0, *due, 0, typed.text, std::nullopt};
        return Event{0, *due, daysToNextOccurrence(*due, *repeat), typed.text, std::nullopt, repeat};
    }
    const std::optional<qint64> repeatDays = readRepeatDays(typed.repeatDays, *due);
    if (!repeatDays)
        return badInterval;
    return Event{0, *due, *repeatDays, typed.text, std::nullopt};
}

} // namespace vant
