#pragma once

#include "ui/window_sync.h"

#include <QToolButton>

namespace vant {

// How the book's sync stands, at the right end of the window's top row: an icon and a few words
// ("Sincronizzato 12:40", "Sincronizzazione…", "Non sincronizzato"), the details in its tooltip.
// A click, or F5 anywhere in the window, syncs at once. Hidden while the book has no calendar
// server.
class SyncIndicator : public QToolButton {
    Q_OBJECT

public:
    // Placed in window at the right end of row, the rectangle of the top row it may take.
    SyncIndicator(WindowSync& sync, QWidget& window, const QRect& row);

private:
    void showStanding();

    WindowSync& sync_;
};

} // namespace vant
