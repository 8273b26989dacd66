#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <vector>

namespace vant {

class ImageList;

enum class ColumnAlignment { Left = 0, Right = 1, Centre = 2 };

// A column header of the event list: text, width in twips, alignment and an image number.
struct ListHeader {
    QString text;
    int widthTwips = 0;
    ColumnAlignment alignment = ColumnAlignment::Left;
    int image = 0;
};

// One row: the row text first, then its sub-items.
using ListRow = QStringList;

// The rows and headers of the event list, held flat so that a large list fills in one go.
class EventListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setHeaderImages(const ImageList* images) { headerImages_ = images; }

    // Replaces headers and rows together.
    void setLayout(QVector<ListHeader> headers, std::vector<ListRow> rows = {});
    // Replaces the rows and keeps the headers (and the widths the user gave them).
    void setRows(std::vector<ListRow> rows);
    void setHeaderImage(int column, int image);

    const QVector<ListHeader>& headers() const { return headers_; }
    const std::vector<ListRow>& rows() const { return rows_; }
    // The text of a cell: column 0 is the row text, column i its sub-item i.
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Qt::Alignment alignment(int column) const;

    QVector<ListHeader> headers_;
    std::vector<ListRow> rows_;
    const ImageList* headerImages_ = nullptr;
};

} // namespace vant
