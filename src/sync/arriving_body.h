#pragma once

#include <QIODevice>
#include <functional>

namespace vant {

// A body read as it arrives, for a reader that pulls whole blocks (QXmlStreamReader takes a read
// short of what it asked for as the end of what there is): each read waits until it is filled or
// the source has no more to come. waitForMore() waits once for the source and says whether more
// may come.
class ArrivingBody : public QIODevice {
public:
    ArrivingBody(QIODevice& source, std::function<bool()> waitForMore);

    bool isSequential() const override { return true; }
    // The bytes read so far.
    qint64 delivered() const { return delivered_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& source_;
    std::function<bool()> waitForMore_;
    qint64 delivered_ = 0;
    bool ended_ = false;
};

} // namespace vant
