#include "sync/calendar_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace vant {

namespace {

constexpr qint64 chunkSize = 1 << 20;
// What is kept of one content line for the event's UID or the made one: enough for any of them.
constexpr qsizetype keptLineLength = 1 << 20;

[[noreturn]] void refuse(const QString& reason) {
    throw CalendarFileError(CalendarFileError::Reason::Unreadable,
                            QStringLiteral("calendario illeggibile (%1)").arg(reason));
}

[[noreturn]] void refuseCutShort() {
    refuse(QStringLiteral("testo incompleto"));
}

// UTF-8 checked a piece at a time, so that a character that a fold splits reads whole.
class Utf8Check {
public:
    // False at the first byte that does not go on with valid UTF-8.
    bool take(QByteArrayView bytes) {
        for (const char c : bytes) {
            const uchar b = uchar(c);
            if (needed_ == 0) {
                if (b < 0x80)
                    continue;
                if (b >= 0xC2 && b <= 0xDF)
                    expect(1, 0x80, 0xBF);
                else if (b == 0xE0)
                    expect(2, 0xA0, 0xBF); // no overlong form
                else if (b == 0xED)
                    expect(2, 0x80, 0x9F); // no surrogate
                else if (b >= 0xE1 && b <= 0xEF)
                    expect(2, 0x80, 0xBF);
                else if (b == 0xF0)
                    expect(3, 0x90, 0xBF);
                else if (b >= 0xF1 && b <= 0xF3)
                    expect(3, 0x80, 0xBF);
                else if (b == 0xF4)
                    expect(3, 0x80, 0x8F); // nothing past U+10FFFF
                else
                    return false;
                continue;
            }
            if (b < low_ || b > high_)
                return false;
            low_ = 0x80;
            high_ = 0xBF;
            --needed_;
        }
        return true;
    }
    bool isComplete() const { return needed_ == 0; }

private:
    void expect(int needed, uchar low, uchar high) {
        needed_ = needed;
        low_ = low;
        high_ = high;
    }

    int needed_ = 0;
    uchar low_ = 0x80;
    uchar high_ = 0xBF;
};

// The physical lines of a part of a device, read a chunk at a time.
class LineReader {
public:
    LineReader(QIODevice& device, qint64 start, qint64 end)
        : device_(device)
        , offset_(start)
        , end_(end) {
        if (!device_.seek(start))
            refuse(QStringLiteral("lettura non riuscita"));
    }

    // The next line without its LF (valid until the next call), or false at the end.
    bool next(QByteArrayView& line) {
        if (offset_ >= end_)
            return false;
        for (;;) {
            const qsizetype lineEnd = buffer_.indexOf('\n', at_);
            if (lineEnd >= 0) {
                line = QByteArrayView(buffer_).sliced(at_, lineEnd - at_);
                offset_ += lineEnd + 1 - at_;
                at_ = lineEnd + 1;
                return true;
            }
            const qint64 unread = end_ - offset_ - (buffer_.size() - at_);
            if (unread <= 0) {
                // The last line, without its line end.
                line = QByteArrayView(buffer_).sliced(at_);
                offset_ += buffer_.size() - at_;
                at_ = buffer_.size();
                return true;
            }
            buffer_.remove(0, at_);
            at_ = 0;
            const QByteArray more = device_.read(std::min(unread, chunkSize));
            if (more.isEmpty())
                refuse(QStringLiteral("lettura non riuscita"));
            buffer_ += more;
        }
    }

    // Where the line after the last one read begins.
    qint64 offset() const { return offset_; }

private:
    QIODevice& device_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    qint64 offset_;
    qint64 end_;
};

// A content line's name: up to its first ';' or ':', in upper case.
QByteArray nameOf(QByteArrayView line) {
    qsizetype end = 0;
    while (end < line.size() && line.at(end) != ';' && line.at(end) != ':')
        ++end;
    return line.first(end).toByteArray().toUpper();
}

// What follows the first ':' outside a quoted parameter value.
QByteArray valueOf(QByteArrayView line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted)
            return line.sliced(i + 1).toByteArray();
    }
    return {};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the text ends once blanks and Ctrl-Z (0x1A) at its end are left out.
qint64 contentEnd(QIODevice& device, qint64 start) {
    qint64 end = device.size();
    while (end > start) {
        const qint64 from = std::max(start, end - 4096);
        if (!device.seek(from))
            refuse(QStringLiteral("lettura non riuscita"));
        const QByteArray tail = device.read(end - from);
        if (tail.size() != end - from)
            refuse(QStringLiteral("lettura non riuscita"));
        qsizetype kept = tail.size();
        while (kept > 0 && (isBlank(tail.at(kept - 1)) || tail.at(kept - 1) == '\x1A'))
            --kept;
        end = from + kept;
        if (kept > 0)
            break;
    }
    return end;
}

} // namespace

// One pass over the file's lines: their nesting checked, the layout noted.
class CalendarFile::Scan {
public:
    explicit Scan(CalendarFile& file)
        : file_(file) {}

    void take(QByteArrayView line, qint64 offset, qint64 next) {
        ++lineNumber_;
        if (line.endsWith('\r'))
            line.chop(1);
        if (std::memchr(line.data(), '\0', std::size_t(line.size())))
            refuse(QStringLiteral("carattere NUL alla riga %1").arg(lineNumber_));
        // The end of file of a DOS program, met where files were put one after the other.
        if (open_.empty()) {
            while (!line.isEmpty() && line.front() == '\x1A')
                line = line.sliced(1);
            if (std::all_of(line.begin(), line.end(), isBlank)) {
                endContentLine();
                return;
            }
        }
        const bool continues = !line.isEmpty() && (line.front() == ' ' || line.front() == '\t');
        if (!continues) {
            endContentLine();
            if (line.isEmpty())
                return;
        }
        if (!utf8_.take(continues ? line.sliced(1) : line))
            refuseNotUtf8(lineNumber_);
        utf8Line_ = lineNumber_;
        if (continues) {
            if (open_.empty() && !line.trimmed().isEmpty())
                refuse(QStringLiteral("testo fuori da un VCALENDAR alla riga %1").arg(lineNumber_));
            if (collecting_ && kept_.size() < keptLineLength)
                kept_ += line.sliced(1);
            if (keepsRaw_)
                appendRaw(line);
            return;
        }
        const QByteArray name = nameOf(line);
        if (name == "BEGIN" || name == "END") {
            // libical takes BEGIN and END with parameters too, and then finds the nesting broken.
            if (name.size() == line.size() || line.at(name.size()) != ':')
                refuseCutShort();
            const QByteArray component = line.sliced(name.size() + 1).trimmed().toByteArray().toUpper();
            if (name == "BEGIN")
                begin(component, offset);
            else
                end(component, next);
            return;
        }
        if (open_.empty())
            refuse(QStringLiteral("testo fuori da un VCALENDAR alla riga %1").arg(lineNumber_));
        startContentLine(name, line);
    }

    void finish() {
        endContentLine();
        if (!open_.empty() || file_.calendars_.empty())
            refuseCutShort();
    }

private:
    [[noreturn]] static void refuseNotUtf8(qint64 line) {
        throw CalendarFileError(CalendarFileError::Reason::NotUtf8,
                                QStringLiteral("calendario illeggibile (testo non in UTF-8 alla riga %1)").arg(line));
    }

    void begin(const QByteArray& component, qint64 offset) {
        if (open_.empty()) {
            if (component != "VCALENDAR")
                refuse(QStringLiteral("BEGIN:%1 fuori da un VCALENDAR alla riga %2")
                           .arg(QString::fromUtf8(component))
                           .arg(lineNumber_));
            file_.calendars_.emplace_back();
        } else if (open_.size() == 1) {
            componentStart_ = offset;
            event_ = Event{};
            event_.calendar = int(file_.calendars_.size()) - 1;
            contentKey_.clear();
            tzid_.clear();
        }
        open_.push_back(component);
    }

    void end(const QByteArray& component, qint64 next) {
        if (open_.empty() || open_.back() != component)
            refuse(QStringLiteral("END:%1 senza il suo BEGIN alla riga %2")
                       .arg(QString::fromUtf8(component))
                       .arg(lineNumber_));
        open_.pop_back();
        if (open_.size() != 1)
            return;
        const Range range{componentStart_, next - componentStart_};
        if (component == "VEVENT") {
            endEvent(range);
        } else if (component == "VTIMEZONE") {
            if (!tzid_.isEmpty()) {
                file_.calendars_.back().zones.insert(tzid_, range);
                if (!file_.anyZones_.contains(tzid_))
                    file_.anyZones_.insert(tzid_, {event_.calendar, range});
            }
        } else {
            auto& others = file_.others_;
            const auto known =
                std::find_if(others.begin(), others.end(), [&](const auto& other) { return other.first == component; });
            if (known == others.end())
                others.emplace_back(component, 1);
            else
                ++known->second;
        }
    }

    void endEvent(const Range& range) {
        event_.range = range;
        if (event_.uid.isEmpty()) {
            event_.madeUid = true;
            event_.uid =
                "vant-import-" + QCryptographicHash::hash(contentKey_, QCryptographicHash::Sha256).toHex().left(32);
        }
        const int index = int(file_.events_.size());
        const auto last = lastOfUid_.find(event_.uid);
        if (last == lastOfUid_.end()) {
            file_.firstOfUid_.push_back(index);
            lastOfUid_.insert(event_.uid, index);
        } else {
            file_.events_[std::size_t(*last)].nextOfUid = index;
            *last = index;
        }
        file_.events_.push_back(std::move(event_));
    }

    void startContentLine(const QByteArray& name, QByteArrayView line) {
        name_ = name;
        if (open_.size() == 1) {
            collecting_ = name == "METHOD";
            keepsRaw_ = name != "METHOD" && name != "VERSION";
        } else if (open_.size() == 2 && open_.back() == "VEVENT") {
            collecting_ = name == "UID" || name == "RECURRENCE-ID" || name == "STATUS" || name == "DTSTART" ||
                          name == "SUMMARY" || name == "RRULE";
        } else if (open_.size() == 2 && open_.back() == "VTIMEZONE") {
            collecting_ = name == "TZID";
        }
        if (collecting_)
            kept_ = line.first(std::min(line.size(), keptLineLength)).toByteArray();
        if (keepsRaw_)
            appendRaw(line);
    }

    // The content line that the last lines made, now that it is whole.
    void endContentLine() {
        if (!utf8_.isComplete())
            refuseNotUtf8(utf8Line_);
        if (collecting_) {
            if (open_.size() == 1) {
                file_.calendars_.back().method = valueOf(kept_).trimmed().toUpper();
            } else if (open_.back() == "VTIMEZONE") {
                tzid_ = valueOf(kept_).trimmed();
            } else if (name_ == "UID") {
                if (event_.uid.isEmpty())
                    event_.uid = valueOf(kept_).trimmed();
            } else if (name_ == "RECURRENCE-ID") {
                event_.isOverride = true;
            } else if (name_ == "STATUS") {
                event_.statusCancelled = valueOf(kept_).trimmed().toUpper() == "CANCELLED";
            } else {
                contentKey_ += kept_;
                contentKey_ += '\n';
            }
        }
        collecting_ = false;
        keepsRaw_ = false;
    }

    void appendRaw(QByteArrayView line) {
        QByteArray& properties = file_.calendars_.back().properties;
        properties += line;
        properties += "\r\n";
    }

    CalendarFile& file_;
    qint64 lineNumber_ = 0;
    Utf8Check utf8_;
    qint64 utf8Line_ = 0; // the last line checked
    std::vector<QByteArray> open_;
    // The component of a calendar being read.
    qint64 componentStart_ = 0;
    Event event_;
    QByteArray contentKey_; // its DTSTART, SUMMARY and RRULE lines
    QByteArray tzid_;
    QHash<QByteArray, int> lastOfUid_;
    // The content line being read.
    QByteArray name_;
    bool collecting_ = false;
    bool keepsRaw_ = false;
    QByteArray kept_;
};

CalendarFile::CalendarFile(QIODevice& device) {
    open(device);
    qint64 start = 0;
    if (!device_->seek(0))
        refuse(QStringLiteral("lettura non riuscita"));
    if (device_->peek(3) == "\xEF\xBB\xBF")
        start = 3;
    const qint64 end = contentEnd(*device_, start);
    if (end <= start)
        throw CalendarFileError(CalendarFileError::Reason::Empty, QStringLiteral("il file è vuoto"));
    Scan scan(*this);
    LineReader lines(*device_, start, end);
    QByteArrayView line;
    qint64 offset = start;
    while (lines.next(line)) {
        scan.take(line, offset, lines.offset());
        offset = lines.offset();
    }
    scan.finish();
}

CalendarFile::~CalendarFile() = default;

void CalendarFile::open(QIODevice& device) {
    device_ = &device;
    const QByteArray head = device.peek(2);
    const bool utf16 = head == "\xFF\xFE" || head == "\xFE\xFF";
    if (!utf16 && !device.isSequential())
        return;
    QByteArray bytes = device.readAll();
    if (utf16) {
        QStringDecoder decoder(head == "\xFF\xFE" ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            throw CalendarFileError(CalendarFileError::Reason::NotUtf8,
                                    QStringLiteral("calendario illeggibile (testo UTF-16 non valido)"));
        bytes = text.toUtf8();
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    decoded_ = std::move(buffer);
    device_ = decoded_.get();
}

const CalendarFile::Range* CalendarFile::anyZone(const QByteArray& tzid) const {
    const auto found = anyZones_.constFind(tzid);
    return found == anyZones_.constEnd() ? nullptr : &found->second;
}

QByteArray CalendarFile::text(Range range) const {
    if (!device_->seek(range.offset))
        refuse(QStringLiteral("lettura non riuscita"));
    QByteArray bytes = device_->read(range.size);
    if (bytes.size() != range.size)
        refuse(QStringLiteral("lettura non riuscita"));
    if (!bytes.endsWith('\n'))
        bytes += "\r\n";
    return bytes;
}

QByteArray CalendarFile::eventText(const Event& event) const {
    QByteArray bytes = text(event.range);
    if (event.madeUid)
        bytes.insert(bytes.indexOf('\n') + 1, "UID:" + event.uid + "\r\n");
    return bytes;
}

} // namespace vant
