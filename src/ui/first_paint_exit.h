#pragma once

#include <QObject>

class QWidget;

namespace vant {

// A seam for the benchmark: with VANT_EXIT_AFTER_FIRST_PAINT set, the program ends as soon as the
// list in the window has been painted for the first time, and first prints one line on standard
// output: "first_paint_ms=M peak_rss_kb=K", the time since the process started (as /proc gives
// it, to 10 ms) and the process's peak memory.
class FirstPaintExit final : public QObject {
public:
    static bool requested();

    // Watches the list's viewport; parented to it.
    explicit FirstPaintExit(QWidget& listViewport);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool painted_ = false;
};

} // namespace vant
