#include "ui/main_window/index_tree.h"

#include "ui/image_list.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vant {

namespace {
constexpr int tagRole = Qt::UserRole;
}

IndexTree::IndexTree(QWidget* parent)
    : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // Long captions scroll sideways instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        clickedOnRelease_ = true;
        Q_EMIT nodeClick(node);
    });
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
        Q_EMIT nodeClick(selected);
    selectedBeforePress_ = nullptr;
}

QItemSelectionModel::SelectionFlags IndexTree::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // The selected node is the record of the view shown: only a node that is chosen (and so
    // runs its view) becomes selected. No dragging across nodes, no Ctrl+click to deselect.
    if (!index.isValid() || (event && event->type() == QEvent::MouseMove))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

QTreeWidgetItem* IndexTree::makeNode(const QString& text, const QString& tag) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, tagRole, tag);
    return node;
}

QTreeWidgetItem* IndexTree::addNode(QTreeWidgetItem* parent, const QString& text, int image, const QString& tag) {
    QTreeWidgetItem* node = makeNode(text, tag);
    if (images_)
        node->setIcon(0, images_->image(image));
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

QString IndexTree::tag(const QTreeWidgetItem* node) {
    return node->data(0, tagRole).toString();
}

QTreeWidgetItem* IndexTree::selectedNode() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

std::optional<QString> IndexTree::selectedTag() const {
    const QTreeWidgetItem* node = selectedNode();
    if (!node)
        return std::nullopt;
    return tag(node);
}

void IndexTree::selectNode(int number) {
    if (QTreeWidgetItem* node = topLevelItem(number - 1)) {
        setCurrentItem(node);
        node->setSelected(true);
    }
}

void IndexTree::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QTreeWidgetItem* node = currentItem()) {
            node->setSelected(true);
            Q_EMIT nodeClick(node);
        }
        event->accept();
        return;
    }
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* after = currentItem();
    if (after && after != before && after->isSelected())
        Q_EMIT nodeClick(after);
}

} // namespace vant
