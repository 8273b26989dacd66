#include "sync/arriving_body.h"

namespace vant {

ArrivingBody::ArrivingBody(QIODevice& source, std::function<bool()> waitForMore)
    : source_(source)
    , waitForMore_(std::move(waitForMore)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 ArrivingBody::readData(char* data, qint64 maxSize) {
    qint64 filled = 0;
    while (filled < maxSize) {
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
