#include "sync/arriving_body.h"

#include <algorithm>

namespace vant {

ArrivingBody::ArrivingBody(QIODevice& source, std::function<bool()> waitForMore, std::function<bool()> lookAround,
                           qint64 lookEvery)
    : source_(source)
    , waitForMore_(std::move(waitForMore))
    , lookAround_(std::move(lookAround))
    , lookEvery_(lookEvery) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 ArrivingBody::readData(char* data, qint64 maxSize) {
    if (window_ >= 0) {
        const qint64 left = markedAt_ + window_ - delivered_;
        if (left <= 0) {
            exceeded_ = true;
            ended_ = true;
            return -1;
        }
        maxSize = std::min(maxSize, left);
    }
    if (lookAround_ && !ended_ && delivered_ - lookedAt_ >= lookEvery_) {
        lookedAt_ = delivered_;
        if (!lookAround_())
            ended_ = true;
    }
    qint64 filled = 0;
    while (filled < maxSize && !ended_) {
        if (source_.bytesAvailable() > 0) {
            if (const qint64 read = source_.read(data + filled, maxSize - filled); read > 0) {
                filled += read;
                continue;
            }
        }
        if (ended_ || !waitForMore_()) {
            ended_ = true;
            break;
        }
    }
    delivered_ += filled;
    return filled == 0 && ended_ ? -1 : filled;
}

} // namespace vant
