#include "ui/index_tree.h"

#include "core/day_number.h"
#include "ui/cut_text_tool_tip_delegate.h"
#include "ui/image_list.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vant {

namespace {

constexpr int viewRole = Qt::UserRole;
constexpr int dateRole = Qt::UserRole + 1;
// The image numbers of the folder images.
constexpr int openFolder = 1;
constexpr int closedFolder = 2;

QTreeWidgetItem* dateNode(QDate date) {
    auto* node = new QTreeWidgetItem(QStringList{screenDate(date)});
    node->setData(0, viewRole, static_cast<int>(ListView::OnDate));
    node->setData(0, dateRole, date);
    return node;
}

} // namespace

IndexTree::IndexTree(QWidget* parent)
    : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setItemDelegate(new CutTextToolTipDelegate(this));
    // As the original's tree lines: no fold box at the top level, where it would cost the width
    // that the longest caption needs. The dates still unfold by a click and fold by Left.
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // Long captions scroll sideways instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // The inactive highlight is a grey of its own, so that a node selected without the focus
    // looks plainly different from the focused one, whatever the style's palette.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Midlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
    setPalette(colours);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        clickedOnRelease_ = true;
        Q_EMIT nodeChosen(node);
    });
}

QTreeWidgetItem* IndexTree::addTopLevelNode(const QString& text, int image, std::optional<ListView> view) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    if (view)
        node->setData(0, viewRole, static_cast<int>(*view));
    if (images_)
        node->setIcon(0, images_->image(image));
    addTopLevelItem(node);
    return node;
}

void IndexTree::rebuild() {
    clear();
    addTopLevelNode(QStringLiteral("Aggiorna Lista Eventi"), closedFolder, ListView::Editing);
    addTopLevelNode(QStringLiteral("Lista Eventi Odierni"), closedFolder, ListView::Today);
    addTopLevelNode(QStringLiteral("Lista Eventi Memorizzati"), closedFolder, ListView::Stored);
    dueDateGroup_ = addTopLevelNode(QStringLiteral("Lista Eventi per Data"), openFolder, std::nullopt);
    addTopLevelNode(QStringLiteral("Lista Eventi Scaduti"), closedFolder, ListView::Expired);
}

void IndexTree::setDueDates(const std::vector<QDate>& dates) {
    qDeleteAll(dueDateGroup_->takeChildren());
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(static_cast<qsizetype>(dates.size()));
    for (QDate date : dates)
        nodes.append(dateNode(date));
    dueDateGroup_->addChildren(nodes);
}

void IndexTree::updateDueDates(const std::vector<QDate>& dates) {
    // Both run from the latest date to the earliest.
    int place = 0;
    for (QDate date : dates) {
        while (place < dueDateGroup_->childCount() && IndexTree::date(dueDateGroup_->child(place)) > date)
            delete dueDateGroup_->takeChild(place);
        if (place == dueDateGroup_->childCount() || IndexTree::date(dueDateGroup_->child(place)) != date)
            dueDateGroup_->insertChild(place, dateNode(date));
        ++place;
    }
    while (place < dueDateGroup_->childCount())
        delete dueDateGroup_->takeChild(place);
}

int IndexTree::dueDatePlace(QDate date) const {
    // The children run from the latest date to the earliest.
    int low = 0;
    int high = dueDateGroup_->childCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (IndexTree::date(dueDateGroup_->child(middle)) > date)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void IndexTree::showDueDate(QDate date, bool shown) {
    const int place = dueDatePlace(date);
    const bool there = place < dueDateGroup_->childCount() && IndexTree::date(dueDateGroup_->child(place)) == date;
    if (shown && !there)
        dueDateGroup_->insertChild(place, dateNode(date));
    else if (!shown && there)
        delete dueDateGroup_->takeChild(place);
}

void IndexTree::foldDueDates() {
    dueDateGroup_->setExpanded(false);
}

std::optional<ListView> IndexTree::view(const QTreeWidgetItem* node) {
    const QVariant value = node ? node->data(0, viewRole) : QVariant();
    if (!value.isValid())
        return std::nullopt;
    return static_cast<ListView>(value.toInt());
}

std::optional<QDate> IndexTree::date(const QTreeWidgetItem* node) {
    const QVariant value = node ? node->data(0, dateRole) : QVariant();
    if (!value.isValid())
        return std::nullopt;
    return value.toDate();
}

QTreeWidgetItem* IndexTree::selectedNode() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

std::optional<ListView> IndexTree::selectedView() const {
    return view(selectedNode());
}

void IndexTree::selectList(std::optional<ListView> view, QDate date) {
    if (view && *view != ListView::OnDate) {
        select(*view);
        return;
    }
    for (int i = 0; view && i < dueDateGroup_->childCount(); ++i) {
        if (IndexTree::date(dueDateGroup_->child(i)) == date) {
            setCurrentItem(dueDateGroup_->child(i));
            dueDateGroup_->child(i)->setSelected(true);
            return;
        }
    }
    clearSelection();
}

void IndexTree::select(ListView view) {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        if (IndexTree::view(node) == view) {
            setCurrentItem(node);
            node->setSelected(true);
            return;
        }
    }
}

void IndexTree::mousePressEvent(QMouseEvent* event) {
    selectedBeforePress_ = selectedNode();
    QTreeWidget::mousePressEvent(event);
}

void IndexTree::mouseReleaseEvent(QMouseEvent* event) {
    clickedOnRelease_ = false;
    QTreeWidget::mouseReleaseEvent(event);
    // A press selects its node even when the button comes up elsewhere: that node is chosen too.
    QTreeWidgetItem* selected = selectedNode();
    if (!clickedOnRelease_ && selected && selected != selectedBeforePress_)
        Q_EMIT nodeChosen(selected);
    selectedBeforePress_ = nullptr;
}

QItemSelectionModel::SelectionFlags IndexTree::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // The selected node is the record of the list shown: only a node that is chosen (and so
    // shows its list) becomes selected. No dragging across nodes, no Ctrl+click to deselect.
    if (!index.isValid() || (event && event->type() == QEvent::MouseMove))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void IndexTree::initViewItemOption(QStyleOptionViewItem* option) const {
    QTreeWidget::initViewItemOption(option);
    if (!hasFocus())
        option->state &= ~QStyle::State_Active;
}

void IndexTree::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    viewport()->update();
}

void IndexTree::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

void IndexTree::keyPressEvent(QKeyEvent* event) {
    // Enter presses the window's default button, as it does everywhere else in the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    // The space bar does with the current node what a click does.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (QTreeWidgetItem* node = currentItem()) {
            setCurrentItem(node);
            Q_EMIT nodeChosen(node);
        }
        event->accept();
        return;
    }
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* after = currentItem();
    if (after && after != before && after->isSelected())
        Q_EMIT nodeReached(after);
}

} // namespace vant
