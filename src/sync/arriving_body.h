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
    // lookAround, when given, is called after every lookEvery bytes read, without waiting: a source
    // that takes in data on another thread faster than it is read (Qt's) gets to say meanwhile that
    // no more is to be read (false), so that what piles up is bounded.
    ArrivingBody(QIODevice& source, std::function<bool()> waitForMore, std::function<bool()> lookAround = {},
                 qint64 lookEvery = 256 * 1024);

    bool isSequential() const override { return true; }
    // The bytes read so far.
    qint64 delivered() const { return delivered_; }

    // At most this many bytes are read after the last mark (none: no limit): past them the body
    // ends for its reader, and exceeded() says so. A reader marks where each of its parts begins.
    void setWindow(qint64 bytes) { window_ = bytes; }
    qint64 window() const { return window_; }
    void mark() { markedAt_ = delivered_; }
    bool exceeded() const { return exceeded_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& source_;
    std::function<bool()> waitForMore_;
    std::function<bool()> lookAround_;
    qint64 lookEvery_;
    qint64 lookedAt_ = 0;
    qint64 delivered_ = 0;
    bool ended_ = false;
    qint64 window_ = -1;
    qint64 markedAt_ = 0;
    bool exceeded_ = false;
};

} // namespace vant
