#include "support/window_fixture.h"

#include "app/startup.h"
#include "ui/main_window/event_list.h"
#include "ui/main_window/index_tree.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeWidgetItemIterator>

namespace vant::test {

WindowFixture::WindowFixture(QDate today)
    : clock(today) {}

WindowFixture::~WindowFixture() = default;

Frmsca& WindowFixture::start() {
    window_ = avvio_programma(module, {db.path(), TestDatabase::password}, clock, messages, printer);
    if (!window_)
        qFatal("start-up failed: %s", qPrintable(messages.shown.value(0).text));
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get()))
        qWarning("the main window did not become active");
    return *window_;
}

QTreeWidgetItem* WindowFixture::node(const QString& text) const {
    for (QTreeWidgetItemIterator it(window_->indice); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

void WindowFixture::clickNode(const QString& text) {
    QTreeWidgetItem* item = node(text);
    QVERIFY2(item, qPrintable(text));
    IndexTree* tree = window_->indice;
    tree->scrollToItem(item);
    const QPoint centre = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
}

void WindowFixture::clickHeader(int column) {
    QHeaderView* header = window_->lsteve->header();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void WindowFixture::clickRow(int row) {
    EventList* list = window_->lsteve;
    const QModelIndex index = list->model()->index(row, list->model()->columnCount() - 1);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

void WindowFixture::press(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key);
}

QStringList WindowFixture::headerTexts() const {
    QStringList texts;
    for (const ListHeader& header : window_->lsteve->listModel().headers())
        texts << header.text;
    return texts;
}

QStringList WindowFixture::rowTexts(int column) const {
    QStringList texts;
    const EventListModel& rows = window_->lsteve->listModel();
    for (int row = 0; row < rows.rowCount(); ++row)
        texts << rows.cellText(row, column);
    return texts;
}

QString WindowFixture::selectedTag() const {
    return window_->indice->selectedTag().value_or(QStringLiteral("<none>"));
}

} // namespace vant::test
