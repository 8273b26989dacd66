#include "ui/sync_indicator.h"

#include "ui/image_list.h"

#include <QShortcut>

namespace vant {

namespace {

using Standing = WindowSync::Standing;

const QString syncingWords = QStringLiteral("Sincronizzazione…");

QIcon standingIcon(Standing standing) {
    switch (standing) {
    case Standing::Syncing:
        return themedIcon(QStringLiteral("view-refresh"), QStringLiteral("sync-running"));
    case Standing::Synced:
        return themedIcon(QStringLiteral("emblem-default"), QStringLiteral("sync-done"));
    case Standing::NotSynced:
    case Standing::None:
        break;
    }
    return themedIcon(QStringLiteral("dialog-warning"), QStringLiteral("sync-failed"));
}

// The words for a standing, with the time of the last sync where it has one.
QString words(Standing standing, const QDateTime& lastSync) {
    switch (standing) {
    case Standing::Syncing:
        return syncingWords;
    case Standing::Synced: {
        const QDateTime at = lastSync.toLocalTime();
        const QString when = at.date() == QDate::currentDate() ? at.toString(QStringLiteral("HH:mm"))
                                                               : at.toString(QStringLiteral("dd/MM"));
        return QStringLiteral("Sincronizzato %1").arg(when);
    }
    case Standing::NotSynced:
    case Standing::None:
        break;
    }
    return QStringLiteral("Non sincronizzato");
}

} // namespace

SyncIndicator::SyncIndicator(WindowSync& sync, QWidget& window, const QRect& row)
    : QToolButton(&window)
    , sync_(sync) {
    setObjectName(QStringLiteral("statoSincronizzazione"));
    setAccessibleDescription(QStringLiteral("Stato della sincronizzazione con il calendario (F5 sincronizza ora)"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::TabFocus);
    // As wide as the widest of its words, so that it keeps its place as they change; measured in
    // the font and style it is shown with.
    ensurePolished();
    int width = 0;
    for (const QString& candidate : {syncingWords, QStringLiteral("Non sincronizzato"),
                                     QStringLiteral("Sincronizzato 00:00"), QStringLiteral("Sincronizzato 00/00")}) {
        setText(candidate);
        width =
            std::max({width, sizeHint().width(), fontMetrics().horizontalAdvance(candidate) + iconSize().width() + 16});
    }
    width = std::min(row.width(), width);
    const int right = std::min(row.right(), window.width() - 3);
    setGeometry(right + 1 - width, row.top(), width, row.height());
    hide();
    auto* key = new QShortcut(QKeySequence(Qt::Key_F5), &window);
    // A hidden indicator, of a book without a server, takes no key.
    connect(key, &QShortcut::activated, this, [this] {
        if (!isHidden())
            click();
    });
    connect(this, &QToolButton::clicked, &sync_, &WindowSync::syncNow);
    connect(&sync_, &WindowSync::changed, this, &SyncIndicator::showStanding);
    showStanding();
}

void SyncIndicator::showStanding() {
    const Standing standing = sync_.standing();
    setVisible(standing != Standing::None);
    setIcon(standingIcon(standing));
    setText(words(standing, sync_.lastSync()));
    setAccessibleName(text());
    setToolTip(sync_.statusText());
}

} // namespace vant
