#include "sync/calendar_mapping.h"

#include "core/day_number.h"
#include "core/error.h"
#include "core/export_text.h"
#include "sync/calendar_file.h"
#include "sync/event_calendar_writer.h"
#include "sync/shown_properties.h"
#include "sync/sync_failure.h"

#include <QBuffer>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <climits>
#include <libical/ical.h>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace vant {

namespace {

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// Why a text is not a whole calendar object, in a few words; the callers say whose text it was.
struct Unreadable {
    QString reason;
};

const QString cutShort = QStringLiteral("testo incompleto");

// Whether every BEGIN has its END, in order, and the text ends with the last of them: libical
// closes by itself what a cut text left open (a second VCALENDAR cut short leaves the first).
bool isWhole(QByteArrayView text) {
    std::vector<QByteArray> open;
    bool endedLast = false;
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QByteArray line = text.sliced(lineStart, lineEnd - lineStart).toByteArray().trimmed().toUpper();
        lineStart = lineEnd + 1;
        if (line.isEmpty())
            continue;
        endedLast = false;
        // libical takes BEGIN and END with parameters too, and then finds the nesting broken.
        const qsizetype nameEnd = std::min(line.indexOf(':') < 0 ? line.size() : line.indexOf(':'),
                                           line.indexOf(';') < 0 ? line.size() : line.indexOf(';'));
        const QByteArray name = line.left(nameEnd);
        if ((name == "BEGIN" || name == "END") && (nameEnd == line.size() || line.at(nameEnd) != ':'))
            return false;
        if (line.startsWith("BEGIN:")) {
            open.push_back(line.sliced(6));
        } else if (line.startsWith("END:")) {
            if (open.empty() || open.back() != line.sliced(4))
                return false;
            open.pop_back();
            endedLast = open.empty();
        } else if (open.empty()) {
            return false;
        }
    }
    return endedLast;
}

// libical keeps an RRULE's interval in a short: a longer one (a book's event may repeat every
// 40000 days) would read as another number. Such a rule goes in and out under this X- name, and
// an interval written into a resource too, so that any interval is written as it is.
const QByteArray longRuleName = QByteArrayLiteral("X-VANT-LONG-RRULE");
constexpr qint64 longestIcalInterval = SHRT_MAX;

// Whether a content line (unfolded) is an RRULE whose INTERVAL libical cannot hold.
bool isLongRule(const QByteArray& line) {
    if (!line.startsWith("RRULE:") && !line.startsWith("RRULE;"))
        return false;
    const qsizetype at = line.indexOf("INTERVAL=");
    if (at < 0)
        return false;
    qsizetype end = at + 9;
    while (end < line.size() && line.at(end) >= '0' && line.at(end) <= '9')
        ++end;
    const QByteArray digits = line.sliced(at + 9, end - at - 9);
    return digits.size() > 5 || digits.toLongLong() > longestIcalInterval;
}

QByteArray renameLongRules(QByteArrayView text) {
    QByteArray renamed;
    renamed.reserve(text.size());
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        // A logical line runs on over the physical lines that begin with a space or a tab.
        qsizetype end = lineStart;
        do {
            end = text.indexOf('\n', end);
            end = end < 0 ? text.size() : end + 1;
        } while (end < text.size() && (text.at(end) == ' ' || text.at(end) == '\t'));
        const QByteArrayView line = text.sliced(lineStart, end - lineStart);
        QByteArray unfolded = line.toByteArray().toUpper();
        unfolded.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
        if (isLongRule(unfolded.trimmed())) {
            renamed += longRuleName;
            renamed += line.sliced(5);
        } else {
            renamed += line;
        }
        lineStart = end;
    }
    return renamed;
}

// A value as the book takes it. What libical would not read back the same once it wrote the value
// again is left out: a control character (a stray carriage return, or one that an escape such as
// \b made), which it drops, and spaces at the start (an escape such as \/ makes one), which it
// reads past.
QString valueText(const char* value) {
    QString text = value ? QString::fromUtf8(value) : QString();
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });
    qsizetype blanks = 0;
    while (blanks < text.size() && (text.at(blanks) == u' ' || text.at(blanks) == u'\t'))
        ++blanks;
    return text.remove(0, blanks);
}

// The bytes of a calendar with each carriage return that no line feed follows made a space: a line
// ends at a line feed for every reader of a calendar here, where libical would end one there too.
// The CR of a text is read from the bytes; what libical reads of it is written again from them.
QByteArray withoutLoneCarriageReturns(QByteArrayView text) {
    QByteArray ended = text.toByteArray();
    for (qsizetype at = ended.indexOf('\r'); at >= 0; at = ended.indexOf('\r', at + 1))
        if (at + 1 == ended.size() || ended.at(at + 1) != '\n')
            ended[at] = ' ';
    return ended;
}

Component parse(QByteArrayView bytes) {
    // Some calendar programs write their files with a byte order mark, which libical does not skip.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const QByteArray text = withoutLoneCarriageReturns(bytes);
    // libical reads up to a NUL and would take what comes before it for the whole.
    if (text.contains('\0') || !isWhole(text))
        throw Unreadable{cutShort};
    Component first(icalparser_parse_string(renameLongRules(text).constData()));
    if (!first)
        throw Unreadable{cutShort};
    // Read as libical writes it: on a text it does not write back the same (a broken parameter, a
    // property that it drops), the event read is the one that the edit sent reads back as.
    char* written = icalcomponent_as_ical_string_r(first.get());
    if (!written)
        throw Unreadable{cutShort};
    // What libical writes of a broken text may itself not be whole: an edit of it would not be read
    // back, so it is not read either.
    const bool whole = isWhole(QByteArrayView(written));
    Component root(whole ? icalparser_parse_string(written) : nullptr);
    icalmemory_free_buffer(written);
    if (!root)
        throw Unreadable{cutShort};
    return root;
}

std::vector<icalproperty*> longRulesOf(icalcomponent* component) {
    std::vector<icalproperty*> rules;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY))
        if (const char* name = icalproperty_get_x_name(p); name && longRuleName == name)
            rules.push_back(p);
    return rules;
}

// The interval of a long rule that says only FREQ=DAILY and INTERVAL, else nothing.
std::optional<qint64> longDailyInterval(icalproperty* rule) {
    const char* value = icalproperty_get_x(rule);
    if (!value)
        return std::nullopt;
    std::optional<qint64> interval;
    bool daily = false;
    for (const QByteArray& part : QByteArray(value).toUpper().split(';')) {
        if (part == "FREQ=DAILY") {
            daily = true;
        } else if (part.startsWith("INTERVAL=")) {
            bool ok = false;
            const qint64 days = part.sliced(9).toLongLong(&ok);
            if (!ok || days < 1)
                return std::nullopt;
            interval = days;
        } else {
            return std::nullopt;
        }
    }
    return daily ? interval : std::nullopt;
}

std::vector<icalcomponent*> componentsOf(icalcomponent* parent, icalcomponent_kind kind) {
    std::vector<icalcomponent*> components;
    for (icalcomponent* c = icalcomponent_get_first_component(parent, kind); c;
         c = icalcomponent_get_next_component(parent, kind))
        components.push_back(c);
    return components;
}

std::vector<icalproperty*> propertiesOf(icalcomponent* component, icalproperty_kind kind) {
    std::vector<icalproperty*> properties;
    for (icalproperty* p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        properties.push_back(p);
    return properties;
}

QByteArray tzidOf(icalproperty* property) {
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return tzid && icalparameter_get_tzid(tzid) ? QByteArray(icalparameter_get_tzid(tzid)) : QByteArray();
}

bool isOverride(icalcomponent* event) {
    return icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

// libical drops a property whose value does not read and leaves an X-LIC-ERROR that names it.
// These are the properties that the book's date and interval come from.
void refuseBrokenProperties(icalcomponent* event) {
    static const char* const read[] = {"DTSTART", "DTEND", "DURATION", "RRULE", "EXDATE", "RDATE", "RECURRENCE-ID"};
    for (icalproperty* error : propertiesOf(event, ICAL_XLICERROR_PROPERTY)) {
        const QByteArray text = icalproperty_get_xlicerror(error) ? icalproperty_get_xlicerror(error) : "";
        for (const char* name : read)
            if (text.contains(QByteArray(name) + " property"))
                throw Unreadable{QStringLiteral("%1 illeggibile").arg(QLatin1String(name))};
    }
    // A rule too long for libical is read under another name, which libical does not check: it is
    // checked here as libical would with a short interval, so that it is refused as any other
    // broken rule instead of going out again as one.
    for (icalproperty* rule : longRulesOf(event)) {
        QByteArray value = icalproperty_get_x(rule) ? QByteArray(icalproperty_get_x(rule)) : QByteArray();
        static const QRegularExpression interval(QStringLiteral("INTERVAL=[0-9]+"),
                                                 QRegularExpression::CaseInsensitiveOption);
        value = QString::fromLatin1(value).replace(interval, QStringLiteral("INTERVAL=1")).toLatin1();
        if (icalproperty_get_first_parameter(rule, ICAL_ANY_PARAMETER) ||
            icalrecurrencetype_from_string(value.constData()).freq == ICAL_NO_RECURRENCE)
            throw Unreadable{QStringLiteral("RRULE illeggibile")};
    }
}

// A moment of the calendar: the date it falls on here, and a key that tells two moments apart.
struct Instant {
    QDate localDate;
    bool isDate = false;
    qint64 key = 0; // the day for a date, else seconds since the epoch (a floating time as if in UTC)

    auto identity() const { return std::pair(isDate, key); }
};

// Reads the times of one calendar in this machine's zone: a TZID by its IANA (or Windows) name
// through Qt, else through the calendar's own VTIMEZONE; a time with neither is taken as it is.
class ZoneReader {
public:
    explicit ZoneReader(icalcomponent* calendar)
        : calendar_(calendar) {}

    std::optional<Instant> read(const icaltimetype& t, const QByteArray& tzid) {
        const QDate date(t.year, t.month, t.day);
        if (!date.isValid())
            return std::nullopt;
        if (t.is_date)
            return Instant{date, true, date.toJulianDay()};
        const QTime time(t.hour, t.minute, std::min(t.second, 59));
        if (!time.isValid())
            return std::nullopt;
        if (icaltime_is_utc(t))
            return at(QDateTime(date, time, QTimeZone::utc()));
        if (!tzid.isEmpty()) {
            if (const QTimeZone zone = zoneNamed(tzid); zone.isValid())
                return at(QDateTime(date, time, zone));
            if (icaltimezone* own = icalcomponent_get_timezone(calendar_, tzid.constData())) {
                icaltimetype floating = t;
                floating.zone = nullptr;
                const qint64 seconds = icaltime_as_timet_with_zone(floating, own);
                return Instant{QDateTime::fromSecsSinceEpoch(seconds).date(), false, seconds};
            }
        }
        return Instant{date, false, QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch()};
    }

private:
    static Instant at(const QDateTime& moment) {
        return Instant{moment.toLocalTime().date(), false, moment.toSecsSinceEpoch()};
    }

    // Only names of the zone database: a TZID is the server's text, not a path to follow.
    QTimeZone zoneNamed(const QByteArray& tzid) {
        const auto known = zones_.constFind(tzid);
        if (known != zones_.constEnd())
            return *known;
        QTimeZone zone;
        if (QTimeZone::isTimeZoneIdAvailable(tzid))
            zone = QTimeZone(tzid);
        else if (const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(tzid);
                 !iana.isEmpty() && QTimeZone::isTimeZoneIdAvailable(iana))
            zone = QTimeZone(iana);
        zones_.insert(tzid, zone);
        return zone;
    }

    icalcomponent* calendar_;
    QHash<QByteArray, QTimeZone> zones_;
};

template <std::size_t size> bool isUnset(const short (&values)[size]) {
    return values[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// How the master's repetition reads in the book.
std::pair<CalendarEvent::Rule, qint64> readRule(icalcomponent* master, bool hasOverrides, const icaltimetype& start) {
    using Rule = CalendarEvent::Rule;
    const std::vector<icalproperty*> rules = propertiesOf(master, ICAL_RRULE_PROPERTY);
    const bool changedSet = hasOverrides || icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY) ||
                            icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
    if (const std::vector<icalproperty*> longRules = longRulesOf(master); !longRules.empty()) {
        const std::optional<qint64> days =
            longRules.size() == 1 && rules.empty() && !changedSet ? longDailyInterval(longRules.front()) : std::nullopt;
        return days ? std::pair(Rule::InDays, *days) : std::pair(Rule::Other, qint64(0));
    }
    if (rules.empty())
        return {changedSet ? Rule::Other : Rule::None, 0};
    if (rules.size() > 1 || changedSet)
        return {Rule::Other, 0};
    const icalrecurrencetype r = icalproperty_get_rrule(rules.front());
    const bool gregorian = !r.rscale || qstricmp(r.rscale, "GREGORIAN") == 0;
    if (r.count != 0 || !icaltime_is_null_time(r.until) || r.interval < 1 || !gregorian || !isUnset(r.by_second) ||
        !isUnset(r.by_minute) || !isUnset(r.by_hour) || !isUnset(r.by_month_day) || !isUnset(r.by_year_day) ||
        !isUnset(r.by_week_no) || !isUnset(r.by_month) || !isUnset(r.by_set_pos))
        return {Rule::Other, 0};
    if (r.freq == ICAL_DAILY_RECURRENCE && isUnset(r.by_day))
        return {Rule::InDays, r.interval};
    if (r.freq != ICAL_WEEKLY_RECURRENCE)
        return {Rule::Other, 0};
    // libical counts the weekdays from Sunday (1), Qt from Monday (1).
    const int startWeekday = QDate(start.year, start.month, start.day).dayOfWeek() % 7 + 1;
    const bool onlyStartDay = r.by_day[1] == ICAL_RECURRENCE_ARRAY_MAX &&
                              icalrecurrencetype_day_position(r.by_day[0]) == 0 &&
                              int(icalrecurrencetype_day_day_of_week(r.by_day[0])) == startWeekday;
    if (isUnset(r.by_day) || onlyStartDay)
        return {Rule::InDays, 7 * qint64(r.interval)};
    return {Rule::Other, 0};
}

// The days of BYMONTHDAY, as many as it has.
std::vector<int> monthDaysOf(const icalrecurrencetype& r) {
    std::vector<int> days;
    for (std::size_t i = 0; i < std::size(r.by_month_day) && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        days.push_back(r.by_month_day[i]);
    return days;
}

// The day of the month that BYMONTHDAY and BYSETPOS say for a start on start's day, in the
// book's sense (the day, or the month's last when shorter), where they say one; 0 otherwise.
// Without BYSETPOS only the start's own day of 1 to 28 (a later one skips the shorter months), or
// -1 on a month's last day; with BYSETPOS=-1, a run of days that holds the 28th and ends on day.
int bookMonthDay(const icalrecurrencetype& r, QDate start) {
    std::vector<int> days = monthDaysOf(r);
    const bool lastOfSet = r.by_set_pos[0] == -1 && r.by_set_pos[1] == ICAL_RECURRENCE_ARRAY_MAX;
    const bool lastDay = start.day() == start.daysInMonth();
    if (isUnset(r.by_set_pos)) {
        if (days.empty())
            return start.day() <= 28 ? start.day() : 0;
        if (days.size() == 1 && days.front() == start.day() && start.day() <= 28)
            return start.day();
        if (days.size() == 1 && days.front() == -1 && lastDay)
            return 31;
        return 0;
    }
    if (!lastOfSet || days.empty())
        return 0;
    std::sort(days.begin(), days.end());
    for (std::size_t i = 1; i < days.size(); ++i)
        if (days[i] != days[i - 1] + 1)
            return 0;
    const int last = days.back();
    if (days.front() < 1 || days.front() > 28 || last < 28 || last > 31)
        return 0;
    return start.day() == std::min(last, start.daysInMonth()) ? last : 0;
}

// The book's rule for a master whose one RRULE repeats by months or years as the book does.
std::optional<CalendarRepeat> readCalendarRule(icalcomponent* master, bool hasOverrides, const icaltimetype& start) {
    const std::vector<icalproperty*> rules = propertiesOf(master, ICAL_RRULE_PROPERTY);
    if (rules.size() != 1 || hasOverrides || !longRulesOf(master).empty() ||
        icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY) ||
        icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY))
        return std::nullopt;
    const icalrecurrencetype r = icalproperty_get_rrule(rules.front());
    const bool gregorian = !r.rscale || qstricmp(r.rscale, "GREGORIAN") == 0;
    if (r.count != 0 || !icaltime_is_null_time(r.until) || r.interval < 1 || !gregorian || !isUnset(r.by_second) ||
        !isUnset(r.by_minute) || !isUnset(r.by_hour) || !isUnset(r.by_day) || !isUnset(r.by_year_day) ||
        !isUnset(r.by_week_no))
        return std::nullopt;
    const QDate first(start.year, start.month, start.day);
    if (!first.isValid())
        return std::nullopt;
    if (r.freq == ICAL_MONTHLY_RECURRENCE && isUnset(r.by_month)) {
        const int day = bookMonthDay(r, first);
        return day ? std::optional(CalendarRepeat{RepeatUnit::Months, r.interval, day}) : std::nullopt;
    }
    if (r.freq != ICAL_YEARLY_RECURRENCE)
        return std::nullopt;
    const bool startMonth = r.by_month[0] == first.month() && r.by_month[1] == ICAL_RECURRENCE_ARRAY_MAX;
    if (isUnset(r.by_month)) {
        // BYMONTHDAY alone would repeat in every month of the year.
        if (!isUnset(r.by_month_day) || !isUnset(r.by_set_pos) || (first.month() == 2 && first.day() == 29))
            return std::nullopt;
        return CalendarRepeat{RepeatUnit::Years, r.interval, first.day()};
    }
    if (!startMonth)
        return std::nullopt;
    if (isUnset(r.by_month_day) && isUnset(r.by_set_pos))
        return first.month() == 2 && first.day() == 29
                   ? std::nullopt
                   : std::optional(CalendarRepeat{RepeatUnit::Years, r.interval, first.day()});
    const int day = bookMonthDay(r, first);
    if (!day)
        return std::nullopt;
    // "The month's last day" of February is the 29th, where the year has one.
    return CalendarRepeat{RepeatUnit::Years, r.interval, std::min(day, QDate(2000, first.month(), 1).daysInMonth())};
}

icaltimetype onDate(icaltimetype t, QDate date) {
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    return t;
}

// The next occurrence of a rule in days on or after the day: jumped to arithmetically, then the
// zone's shift of at most a day or so stepped over.
QDate nextInDays(ZoneReader& zones, const icaltimetype& start, const QByteArray& tzid, qint64 days, QDate onOrAfter) {
    const QDate first(start.year, start.month, start.day);
    const qint64 ahead = first.daysTo(onOrAfter) - 2;
    QDate found;
    for (qint64 step = ahead > 0 ? ahead / days : 0, tries = 0; tries < 8; ++step, ++tries) {
        const QDate day = first.addDays(step * days);
        if (!day.isValid())
            break;
        const std::optional<Instant> occurrence = zones.read(onDate(start, day), tzid);
        if (!occurrence)
            break;
        found = occurrence->localDate;
        if (found >= onOrAfter)
            break;
    }
    return found;
}

// The occurrences of any other repetition: its start, its RRULEs and RDATEs, less its EXDATEs
// and the occurrences its overrides replace, with the overrides' own starts. Only the next on or
// after the day and the last are kept.
class OccurrenceSearch {
public:
    OccurrenceSearch(ZoneReader& zones, QDate onOrAfter)
        : zones_(zones)
        , onOrAfter_(onOrAfter) {}

    void exclude(const icaltimetype& t, const QByteArray& tzid) {
        if (const std::optional<Instant> instant = zones_.read(t, tzid))
            excluded_.insert(instant->identity());
    }

    // Whether it counted (it was not excluded).
    bool offer(const icaltimetype& t, const QByteArray& tzid) {
        const std::optional<Instant> instant = zones_.read(t, tzid);
        if (!instant || excluded_.contains(instant->identity()))
            return false;
        take(instant->localDate);
        return true;
    }

    void take(QDate date) {
        if (date >= onOrAfter_ && (!next_.isValid() || date < next_))
            next_ = date;
        if (!last_.isValid() || date > last_)
            last_ = date;
    }

    // The RRULE's occurrences, without iterating through the years before the day when libical
    // can start later; a rule that ended is searched near its end, then from its start.
    void searchRule(const icalrecurrencetype& rule, const icaltimetype& start, const QByteArray& tzid) {
        if (rule.count == 0) {
            if (scan(rule, start, tzid, onOrAfter_.addDays(-2)))
                return;
            if (!icaltime_is_null_time(rule.until) &&
                scan(rule, start, tzid, QDate(rule.until.year, rule.until.month, rule.until.day).addYears(-3)))
                return;
        }
        scan(rule, start, tzid, std::nullopt);
    }

    QDate due(QDate fallback) const { return next_.isValid() ? next_ : last_.isValid() ? last_ : fallback; }

private:
    // At most this many occurrences are looked at in one pass, so that no rule keeps the sync
    // (or a fuzzer) busy for long.
    static constexpr int maximumSteps = 200000;

    // Whether the pass found one occurrence on or after the day, or (from a later start) any.
    bool scan(const icalrecurrencetype& rule, const icaltimetype& start, const QByteArray& tzid,
              std::optional<QDate> from) {
        std::unique_ptr<icalrecur_iterator, void (*)(icalrecur_iterator*)> iterator(icalrecur_iterator_new(rule, start),
                                                                                    icalrecur_iterator_free);
        if (!iterator)
            return false;
        if (from) {
            icaltimetype later = onDate(start, *from);
            later.hour = later.minute = later.second = 0;
            if (!from->isValid() || icaltime_compare(later, start) <= 0 ||
                !icalrecur_iterator_set_start(iterator.get(), later))
                return false;
        }
        bool any = false;
        for (int step = 0; step < maximumSteps; ++step) {
            const icaltimetype occurrence = icalrecur_iterator_next(iterator.get());
            if (icaltime_is_null_time(occurrence))
                break;
            any = offer(occurrence, tzid) || any;
            if (next_.isValid())
                return true;
        }
        return from && any;
    }

    ZoneReader& zones_;
    QDate onOrAfter_;
    std::set<std::pair<bool, qint64>> excluded_;
    QDate next_;
    QDate last_;
};

QDate otherDue(ZoneReader& zones, icalcomponent* master, const std::vector<icalcomponent*>& overrides,
               const icaltimetype& start, const QByteArray& tzid, const Instant& startInstant, QDate onOrAfter) {
    OccurrenceSearch search(zones, onOrAfter);
    for (icalproperty* exdate : propertiesOf(master, ICAL_EXDATE_PROPERTY))
        search.exclude(icalproperty_get_exdate(exdate), tzidOf(exdate));
    for (icalcomponent* moved : overrides) {
        icalproperty* id = icalcomponent_get_first_property(moved, ICAL_RECURRENCEID_PROPERTY);
        search.exclude(icalproperty_get_recurrenceid(id), tzidOf(id));
    }
    search.offer(start, tzid);
    for (icalproperty* rdate : propertiesOf(master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        search.offer(icaltime_is_null_time(value.time) ? value.period.start : value.time, tzidOf(rdate));
    }
    for (icalproperty* rule : propertiesOf(master, ICAL_RRULE_PROPERTY))
        search.searchRule(icalproperty_get_rrule(rule), start, tzid);
    for (icalcomponent* moved : overrides) {
        if (icalcomponent_get_status(moved) == ICAL_STATUS_CANCELLED)
            continue;
        icalproperty* movedStart = icalcomponent_get_first_property(moved, ICAL_DTSTART_PROPERTY);
        if (!movedStart)
            continue;
        if (const std::optional<Instant> instant = zones.read(icalproperty_get_dtstart(movedStart), tzidOf(movedStart)))
            search.take(instant->localDate);
    }
    return search.due(startInstant.localDate);
}

// The components of the one event of a calendar: the master of the first UID and the overrides
// that share it. Overrides alone (an invitation to one occurrence): the first stands for the event.
struct EventComponents {
    const char* uid = nullptr;
    icalcomponent* master = nullptr;
    std::vector<icalcomponent*> overrides;
    bool alone = false;
};

std::optional<EventComponents> eventComponents(icalcomponent* calendar) {
    const std::vector<icalcomponent*> all = componentsOf(calendar, ICAL_VEVENT_COMPONENT);
    if (all.empty())
        return std::nullopt;
    EventComponents parts;
    parts.uid = icalcomponent_get_uid(all.front());
    if (!parts.uid || !*parts.uid)
        throw Unreadable{QStringLiteral("evento senza UID")};
    for (icalcomponent* event : all) {
        const char* own = icalcomponent_get_uid(event);
        if (!own || qstrcmp(own, parts.uid) != 0)
            continue;
        refuseBrokenProperties(event);
        if (isOverride(event))
            parts.overrides.push_back(event);
        else if (!parts.master)
            parts.master = event;
    }
    parts.alone = !parts.master;
    if (parts.alone) {
        parts.master = parts.overrides.front();
        parts.overrides.clear();
    }
    return parts;
}

// The calendar's event as the book shows it.
std::optional<CalendarEvent> readEvent(icalcomponent* calendar, QDate onOrAfter) {
    const std::optional<EventComponents> parts = eventComponents(calendar);
    if (!parts)
        return std::nullopt;
    icalcomponent* master = parts->master;
    const std::vector<icalcomponent*>& overrides = parts->overrides;
    const bool alone = parts->alone;
    const char* uid = parts->uid;
    icalproperty* startProperty = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        throw Unreadable{QStringLiteral("evento senza DTSTART")};
    const icaltimetype start = icalproperty_get_dtstart(startProperty);
    const QByteArray tzid = tzidOf(startProperty);
    ZoneReader zones(calendar);
    const std::optional<Instant> startInstant = zones.read(start, tzid);
    if (icaltime_is_null_time(start) || !startInstant)
        throw Unreadable{QStringLiteral("DTSTART illeggibile")};

    CalendarEvent event;
    event.uid = valueText(uid);
    if (event.uid.isEmpty())
        throw Unreadable{QStringLiteral("evento senza UID")};
    // The text is read from the bytes by the callers; this is libical's reading of it.
    event.text = valueText(icalcomponent_get_summary(master));
    std::tie(event.rule, event.repeatDays) = readRule(master, !overrides.empty(), start);
    if (alone)
        std::tie(event.rule, event.repeatDays) = std::pair(CalendarEvent::Rule::Other, qint64(0));
    else if (event.rule == CalendarEvent::Rule::Other)
        event.calendar = readCalendarRule(master, !overrides.empty(), start);
    switch (event.rule) {
    case CalendarEvent::Rule::None:
        event.due = startInstant->localDate;
        break;
    case CalendarEvent::Rule::InDays:
        event.due = nextInDays(zones, start, tzid, event.repeatDays, onOrAfter);
        break;
    case CalendarEvent::Rule::Other:
        event.due = otherDue(zones, master, overrides, start, tzid, *startInstant, onOrAfter);
        break;
    }
    if (!event.due.isValid())
        throw Unreadable{QStringLiteral("DTSTART illeggibile")};
    return event;
}

[[noreturn]] void refuseAnswer(const Unreadable& unreadable) {
    throw SyncFailure(SyncFailure::Reason::UnreadableAnswer,
                      QStringLiteral("risposta del server illeggibile (%1)").arg(unreadable.reason));
}

// The resource's one calendar.
Component parseResource(QByteArrayView body) {
    try {
        Component root = parse(body);
        if (icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
            throw Unreadable{icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT
                                 ? QStringLiteral("più di un VCALENDAR")
                                 : QStringLiteral("nessun VCALENDAR")};
        return root;
    } catch (const Unreadable& unreadable) {
        refuseAnswer(unreadable);
    }
}

QByteArray serialise(icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes.replace("\n" + longRuleName, "\nRRULE");
}

// Moves a DATE or DATE-TIME property by whole days, keeping its parameters (TZID, VALUE) and
// its time: icalcomponent_set_dtstart would write libical's own TZID instead of the server's.
void shiftProperty(icalproperty* property, qint64 days) {
    if (!property)
        return;
    const icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(property));
    const QDate moved = QDate(t.year, t.month, t.day).addDays(days);
    const Error unwritable(ErrorNumber::invalidValue,
                           QStringLiteral("La data spostata dell'evento non si può scrivere."));
    if (!moved.isValid() || !hasFourDigitYear(moved))
        throw unwritable;
    // From text: icalvalue_new_datetimedate refuses the years after 3000, which the book holds.
    QByteArray value;
    appendDateDigits(value, moved);
    if (!t.is_date)
        value += QStringLiteral("T%1%2%3")
                     .arg(t.hour, 2, 10, QLatin1Char('0'))
                     .arg(t.minute, 2, 10, QLatin1Char('0'))
                     .arg(t.second, 2, 10, QLatin1Char('0'))
                     .toLatin1() +
                 (icaltime_is_utc(t) ? "Z" : "");
    icalvalue* shifted =
        icalvalue_new_from_string(t.is_date ? ICAL_DATE_VALUE : ICAL_DATETIME_VALUE, value.constData());
    if (!shifted)
        throw unwritable;
    icalproperty_set_value(property, shifted);
}

void removeAll(icalcomponent* component, icalproperty_kind kind) {
    for (icalproperty* property : propertiesOf(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

// The TZIDs that the properties of an event and its alarms use.
void collectTzids(icalcomponent* component, std::set<QByteArray>& tzids) {
    for (icalproperty* property : propertiesOf(component, ICAL_ANY_PROPERTY))
        if (const QByteArray tzid = tzidOf(property); !tzid.isEmpty())
            tzids.insert(tzid);
    for (icalcomponent* inner : componentsOf(component, ICAL_ANY_COMPONENT))
        collectTzids(inner, tzids);
}

// The events of a calendar file, one UID at a time: each read from its own bytes as a calendar of
// its own, so that the file is never held whole, nor its parse.
class FileEventReader {
public:
    FileEventReader(const CalendarFile& file, QDate onOrAfter)
        : file_(file)
        , onOrAfter_(onOrAfter) {}

    CalendarFileReport read(const std::function<void(CalendarFileEvent&&)>& take) {
        CalendarFileReport report;
        const std::vector<CalendarFile::Event>& events = file_.events();
        std::vector<const CalendarFile::Event*> parts;
        for (const int first : file_.firstOfEachUid()) {
            parts.clear();
            const CalendarFile::Event* master = nullptr;
            for (int i = first; i >= 0; i = events[std::size_t(i)].nextOfUid) {
                const CalendarFile::Event& part = events[std::size_t(i)];
                if (!part.isOverride) {
                    // A second event of the UID is no occurrence of the first: a calendar would
                    // take one of the two, so neither is guessed at.
                    if (master) {
                        report.skipped.push_back(
                            {QString::fromUtf8(part.uid), QStringLiteral("UID ripetuto nel file")});
                        continue;
                    }
                    master = &part;
                }
                parts.push_back(&part);
            }
            const bool cancelled =
                master ? isCancelled(*master)
                       : std::all_of(parts.begin(), parts.end(), [&](const auto* part) { return isCancelled(*part); });
            if (cancelled) {
                report.cancelled << QString::fromUtf8(parts.front()->uid);
                continue;
            }
            try {
                take(readGroup(parts));
            } catch (const Unreadable& unreadable) {
                report.skipped.push_back({QString::fromUtf8(parts.front()->uid), unreadable.reason});
            }
        }
        for (const auto& [name, count] : file_.otherComponents())
            report.otherComponents.emplace_back(nameOf(name), count);
        return report;
    }

private:
    static QString nameOf(const QByteArray& component) {
        if (component == "VTODO")
            return QStringLiteral("attività (VTODO)");
        if (component == "VJOURNAL")
            return QStringLiteral("voci di diario (VJOURNAL)");
        return QStringLiteral("componenti %1").arg(QString::fromUtf8(component));
    }

    bool isCancelled(const CalendarFile::Event& event) const {
        return event.statusCancelled || file_.calendars()[std::size_t(event.calendar)].method == "CANCEL";
    }

    CalendarFileEvent readGroup(const std::vector<const CalendarFile::Event*>& parts) {
        const int calendarIndex = parts.front()->calendar;
        // The calendar's own properties but its METHOD, which is for mail, and its VERSION (a
        // vCalendar 1.0 file's events go to a server as iCalendar).
        QByteArray text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + file_.calendars()[std::size_t(calendarIndex)].properties;
        for (const CalendarFile::Event* part : parts)
            text += file_.eventText(*part);
        text += "END:VCALENDAR\r\n";
        const Component parsed = parse(text);

        // As a server would hold it: the calendar's properties, the zones the event uses, the event.
        Component own(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
        for (icalproperty* property : propertiesOf(parsed.get(), ICAL_ANY_PROPERTY))
            icalcomponent_add_property(own.get(), icalproperty_new_clone(property));
        if (!icalcomponent_get_first_property(own.get(), ICAL_PRODID_PROPERTY))
            icalcomponent_add_property(own.get(), icalproperty_new_prodid("-//Vant//vant-db//IT"));
        const std::vector<icalcomponent*> components = componentsOf(parsed.get(), ICAL_VEVENT_COMPONENT);
        std::set<QByteArray> tzids;
        for (icalcomponent* component : components)
            collectTzids(component, tzids);
        for (const QByteArray& tzid : tzids)
            if (icalcomponent* zone = zoneOf(calendarIndex, tzid))
                icalcomponent_add_component(own.get(), icalcomponent_new_clone(zone));
        for (icalcomponent* component : components) {
            icalcomponent_remove_component(parsed.get(), component);
            icalcomponent_add_component(own.get(), component);
        }

        std::optional<CalendarEvent> event = readEvent(own.get(), onOrAfter_);
        if (!event)
            throw Unreadable{cutShort};
        const ShownProperties shown = readShownProperties(text);
        event->text = shown.summary;
        event->fingerprint = shown.fingerprint;
        // Written as the book takes it: libical would drop its spaces at both ends, and read a
        // stray control character or a \: otherwise.
        icalcomponent* master = eventComponents(own.get())->master;
        if (!event->text.isEmpty() || icalcomponent_get_first_property(master, ICAL_SUMMARY_PROPERTY))
            icalcomponent_set_summary(master, exportUtf8(event->text).constData());
        icalcomponent_strip_errors(own.get());
        return CalendarFileEvent{std::move(*event), serialise(own.get()), parts.front()->madeUid};
    }

    // The VTIMEZONE of the TZID in the event's calendar, else in any of the file's: each parsed once
    // for the events of a calendar, which mostly come one after the other.
    icalcomponent* zoneOf(int calendarIndex, const QByteArray& tzid) {
        if (calendarIndex != zonesCalendar_) {
            zones_.clear();
            zonesCalendar_ = calendarIndex;
        }
        if (const auto known = zones_.find(tzid); known != zones_.end())
            return known->second ? icalcomponent_get_first_component(known->second.get(), ICAL_VTIMEZONE_COMPONENT)
                                 : nullptr;
        const QHash<QByteArray, CalendarFile::Range>& own = file_.calendars()[std::size_t(calendarIndex)].zones;
        const CalendarFile::Range* range = own.contains(tzid) ? &*own.constFind(tzid) : file_.anyZone(tzid);
        // Read as the event is, as libical writes it again.
        Component calendar;
        if (range) {
            try {
                calendar = parse("BEGIN:VCALENDAR\r\n" + file_.text(*range) + "END:VCALENDAR\r\n");
            } catch (const Unreadable&) {
            }
        }
        icalcomponent* zone =
            calendar ? icalcomponent_get_first_component(calendar.get(), ICAL_VTIMEZONE_COMPONENT) : nullptr;
        zones_.emplace(tzid, std::move(calendar));
        return zone;
    }

    const CalendarFile& file_;
    QDate onOrAfter_;
    int zonesCalendar_ = -1;
    std::map<QByteArray, Component> zones_; // each in a calendar of its own
};

} // namespace

std::optional<CalendarEvent> readCalendarResource(QByteArrayView body, QDate onOrAfter) {
    const Component root = parseResource(body);
    std::optional<CalendarEvent> event;
    try {
        event = readEvent(root.get(), onOrAfter);
    } catch (const Unreadable& unreadable) {
        refuseAnswer(unreadable);
    }
    if (event) {
        const ShownProperties shown = readShownProperties(body);
        event->text = shown.summary;
        event->fingerprint = shown.fingerprint;
    }
    return event;
}

CalendarFileReport readCalendarFile(QIODevice& device, QDate onOrAfter,
                                    const std::function<void(CalendarFileEvent&&)>& take) {
    const CalendarFile file(device);
    return FileEventReader(file, onOrAfter).read(take);
}

CalendarFileEvents readCalendarFile(QByteArrayView file, QDate onOrAfter) {
    QBuffer buffer;
    buffer.setData(file.toByteArray());
    buffer.open(QIODevice::ReadOnly);
    CalendarFileEvents result;
    static_cast<CalendarFileReport&>(result) = readCalendarFile(buffer, onOrAfter, [&](CalendarFileEvent&& read) {
        result.events.emplace_back(std::move(read.event), std::move(read.component));
    });
    return result;
}

QByteArray editCalendarResource(QByteArrayView body, const EventEdit& edit) {
    const Component root = parseResource(body);
    icalcomponent* master = nullptr;
    try {
        if (!readEvent(root.get(), QDate(2000, 1, 1)))
            throw Unreadable{QStringLiteral("nessun evento")};
        master = eventComponents(root.get())->master;
    } catch (const Unreadable& unreadable) {
        refuseAnswer(unreadable);
    }

    // Written again as read from the bytes even when unchanged: libical would drop its spaces at
    // both ends.
    const QString text = edit.text ? textAsSent(*edit.text) : readShownProperties(body).summary;
    if (!text.isEmpty() || icalcomponent_get_first_property(master, ICAL_SUMMARY_PROPERTY))
        icalcomponent_set_summary(master, exportUtf8(text).constData());
    bool moved = false;
    if (edit.start) {
        icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
        ZoneReader zones(root.get());
        const std::optional<Instant> now = zones.read(icalproperty_get_dtstart(start), tzidOf(start));
        const qint64 days = now ? now->localDate.daysTo(*edit.start) : 0;
        if (days != 0) {
            shiftProperty(start, days);
            shiftProperty(icalcomponent_get_first_property(master, ICAL_DTEND_PROPERTY), days);
            moved = true;
        }
    }
    if (edit.repeatDays) {
        removeAll(master, ICAL_RRULE_PROPERTY);
        for (icalproperty* rule : longRulesOf(master)) {
            icalcomponent_remove_property(master, rule);
            icalproperty_free(rule);
        }
        if (*edit.repeatDays > 0) {
            QByteArray rule = "FREQ=DAILY;INTERVAL=";
            appendNumber(rule, *edit.repeatDays);
            icalproperty* placeholder = icalproperty_new_x(rule.constData());
            icalproperty_set_x_name(placeholder, longRuleName.constData());
            icalcomponent_add_property(master, placeholder);
        }
        moved = true;
    }
    if (edit.stamp.isValid()) {
        const icaltimetype stamp =
            icaltime_from_timet_with_zone(edit.stamp.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
        icalcomponent_set_dtstamp(master, stamp);
        removeAll(master, ICAL_LASTMODIFIED_PROPERTY);
        icalcomponent_add_property(master, icalproperty_new_lastmodified(stamp));
    }
    if (moved)
        icalcomponent_set_sequence(master, icalcomponent_get_sequence(master) + 1);
    icalcomponent_strip_errors(root.get());
    return serialise(root.get());
}

QByteArray newCalendarResource(const QString& uid, QDate due, qint64 repeatDays, const QString& text,
                               const QDateTime& stamp) {
    if (!hasFourDigitYear(due))
        throw Error(ErrorNumber::invalidValue,
                    QStringLiteral("La data dell'evento non si può scrivere nel calendario."));
    QByteArray escapedUid;
    EventCalendarWriter::appendEscaped(escapedUid, exportUtf8(uid));
    QByteArray resource = EventCalendarWriter::calendarBegin();
    EventCalendarWriter(stamp).appendEvent(resource, escapedUid, {}, due, repeatDays, exportUtf8(text));
    resource += EventCalendarWriter::calendarEnd();
    return resource;
}

} // namespace vant
