#pragma once

#include "ui/list_view.h"

#include <QDate>
#include <QTreeWidget>
#include <optional>
#include <vector>

namespace vant {

class ImageList;

// The index of lists: a node for each list, and under "Lista Eventi per Data" one for each date
// on which some event falls due, the latest first. nodeChosen and nodeReached come from the user
// only, never from a selection that the program makes. Enter is left to the window.
class IndexTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit IndexTree(QWidget* parent = nullptr);

    void setImageList(const ImageList* images) { images_ = images; }

    // The fixed nodes, with no date yet; selects and expands nothing.
    void rebuild();
    // Puts these dates (the latest first) under "Lista Eventi per Data", in place of any there.
    void setDueDates(const std::vector<QDate>& dates);
    // Makes the date nodes these dates (the latest first), keeping the nodes of the dates that
    // stay, with their selection, and the group folded or unfolded as it is.
    void updateDueDates(const std::vector<QDate>& dates);
    // Adds the node of a date at its place among the others, or removes it.
    void showDueDate(QDate date, bool shown);
    void foldDueDates();
    QTreeWidgetItem* dueDateGroup() const { return dueDateGroup_; }

    // The list of a node; nothing for "Lista Eventi per Data" itself.
    static std::optional<ListView> view(const QTreeWidgetItem* node);
    // The date of a node under "Lista Eventi per Data".
    static std::optional<QDate> date(const QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const;
    // The list of the selected node; nothing when no node, or "Lista Eventi per Data", is selected.
    std::optional<ListView> selectedView() const;
    // Selects the top-level node of a list.
    void select(ListView view);
    // Selects the node of a list, a date's for the list of a date, or none for no list or a date
    // without its node.
    void selectList(std::optional<ListView> view, QDate date);

Q_SIGNALS:
    // A click on a node, or Space on the current one.
    void nodeChosen(QTreeWidgetItem* node);
    // The keys moved the current node here.
    void nodeReached(QTreeWidgetItem* node);

protected:
    // The selected node shows whether the index has the keyboard focus: in the highlight colours
    // with it, in the inactive ones without.
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    QTreeWidgetItem* addTopLevelNode(const QString& text, int image, std::optional<ListView> view);
    // Where a date's node is, or would go, among the children of the group.
    int dueDatePlace(QDate date) const;

    const ImageList* images_ = nullptr;
    QTreeWidgetItem* dueDateGroup_ = nullptr;
    QTreeWidgetItem* selectedBeforePress_ = nullptr;
    bool clickedOnRelease_ = false;
};

} // namespace vant
