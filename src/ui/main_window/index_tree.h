#pragma once

#include <QTreeWidget>
#include <optional>

namespace vant {

class ImageList;

// The index of list views. A node carries a text, a Tag and an image number. nodeClick comes
// from the user only (a mouse click, a move with the keys, Enter), never from a selection that
// the program makes.
class IndexTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit IndexTree(QWidget* parent = nullptr);

    void setImageList(const ImageList* images) { images_ = images; }
    // Adds a node at the end of the top level (parent null) or of parent's children.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, int image, const QString& tag);
    // A node for adding in bulk with addChildren.
    static QTreeWidgetItem* makeNode(const QString& text, const QString& tag);

    static QString tag(const QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const;
    // The Tag of the selected node; nothing when no node is selected.
    std::optional<QString> selectedTag() const;
    // Selects the top-level node by its number, counting from 1.
    void selectNode(int number);

Q_SIGNALS:
    void nodeClick(QTreeWidgetItem* node);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    const ImageList* images_ = nullptr;
    QTreeWidgetItem* selectedBeforePress_ = nullptr;
    bool clickedOnRelease_ = false;
};

} // namespace vant
