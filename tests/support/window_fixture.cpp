#include "support/window_fixture.h"

#include "ui/list_search.h"
#include "ui/startup.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace vant::test {

namespace {

QImage arrowImage(const QString& name) {
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name)).pixmap(10, 10).toImage();
}

} // namespace

QString focusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}

QString accessibleText(QWidget* widget, QAccessible::Text which) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(which) : QStringLiteral("<no interface>");
}

void drag(QWidget* viewport, QPoint from, QPoint to) {
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

QList<QWidget*> visibleAboutBoxes() {
    QList<QWidget*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmAbout") && widget->isVisible())
            boxes << widget;
    return boxes;
}

void processDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void closeAboutBoxes() {
    for (QWidget* box : visibleAboutBoxes())
        box->close();
    processDeferredDeletes();
}

WindowFixture::WindowFixture(QDate today)
    : clock(today) {}

WindowFixture::~WindowFixture() = default;

void WindowFixture::addBeforeStart(const std::vector<Event>& events) {
    store.open(db.path(), TestBook::password);
    store.addAll(events);
}

void WindowFixture::addDailyEvents(int count) {
    std::vector<Event> events;
    for (int i = 0; i < count; ++i)
        events.push_back({i + 1, QDate(2004, 1, 1).addDays(i), i % 7, QStringLiteral("Evento %1").arg(i), {}});
    addBeforeStart(events);
}

MainWindow* WindowFixture::startAsking() {
    window_ =
        startProgram(store, {db.path(), QString(), lockWait, &sources, &prompt, &secrets}, clock, messages, printer);
    return window_.get();
}

MainWindow& WindowFixture::start() {
    window_ = startProgram(store, {db.path(), TestBook::password, lockWait, nullptr, nullptr, &secrets}, clock,
                           messages, printer);
    if (!window_)
        qFatal("start-up failed: %s", qPrintable(messages.shown.value(0).text));
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get()))
        qWarning("the main window did not become active");
    // The dates of the index follow today's list from another thread, and so does the check of the
    // texts' index, which may build it.
    if (!QTest::qWaitFor([this] { return window_->hasIndexDates(); }, 10000))
        qFatal("the dates of the index did not come");
    const auto* search = window_->findChild<ListSearch*>();
    if (!search || !QTest::qWaitFor([search] { return search->hasCheckedIndex(); }, 30000))
        qFatal("the check of the texts' index did not end");
    return *window_;
}

void WindowFixture::startOn(const QString& node) {
    start();
    clickNode(node);
    messages.shown.clear();
}

QPushButton* WindowFixture::button(ButtonNumber number) const {
    return control<QPushButton>(*window_, QStringLiteral("pulsanti_%1").arg(int(number)));
}

QLineEdit* WindowFixture::dueDateBox() const {
    return control<QLineEdit>(*window_, QStringLiteral("txtscad"));
}

QLineEdit* WindowFixture::repeatBox() const {
    return control<QLineEdit>(*window_, QStringLiteral("txtrip"));
}

QLineEdit* WindowFixture::textBox() const {
    return control<QLineEdit>(*window_, QStringLiteral("txtinfo"));
}

QLabel* WindowFixture::title() const {
    return control<QLabel>(*window_, QStringLiteral("lblint"));
}

QTreeWidget* WindowFixture::tree() const {
    return control<QTreeWidget>(*window_, QStringLiteral("indice"));
}

QTableView* WindowFixture::list() const {
    return control<QTableView>(*window_, QStringLiteral("lsteve"));
}

QHeaderView* WindowFixture::listHeader() const {
    return list()->horizontalHeader();
}

QTreeWidgetItem* WindowFixture::node(const QString& text) const {
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

QString WindowFixture::selectedNode() const {
    const QList<QTreeWidgetItem*> selected = tree()->selectedItems();
    return selected.isEmpty() ? QStringLiteral("<none>") : selected.first()->text(0);
}

void WindowFixture::clickNode(const QString& text) {
    QTreeWidgetItem* item = node(text);
    QVERIFY2(item, qPrintable(text));
    QTreeWidget* index = tree();
    index->scrollToItem(item);
    QTest::mouseClick(index->viewport(), Qt::LeftButton, {}, index->visualItemRect(item).center());
}

void WindowFixture::openList(const QString& text) {
    QTreeWidgetItem* item = node(text);
    QVERIFY2(item, qPrintable(text));
    if (item->parent() && !item->parent()->isExpanded())
        clickNode(item->parent()->text(0));
    clickNode(text);
}

void WindowFixture::clickHeader(int column) {
    QHeaderView* header = listHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void WindowFixture::clickRow(int row) {
    QTableView* view = list();
    const QModelIndex index = view->model()->index(row, view->model()->columnCount() - 1);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

void WindowFixture::click(ButtonNumber number) {
    QTest::mouseClick(button(number), Qt::LeftButton);
}

void WindowFixture::fill(const QString& due, const QString& interval, const QString& text) {
    dueDateBox()->setText(due);
    repeatBox()->setText(interval);
    textBox()->setText(text);
}

QStringList WindowFixture::headerTexts() const {
    const QAbstractItemModel* model = list()->model();
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    return texts;
}

QStringList WindowFixture::rowTexts(int column) const {
    const QAbstractItemModel* model = list()->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

QStringList WindowFixture::eventTexts() const {
    return rowTexts(int(headerTexts().size()) - 1);
}

QString WindowFixture::cell(int row, int column) const {
    return list()->model()->index(row, column).data().toString();
}

QStringList WindowFixture::dateNodes() const {
    QStringList texts;
    const QTreeWidgetItem* group = node(byDateNode);
    for (int i = 0; group && i < group->childCount(); ++i)
        texts << group->child(i)->text(0);
    return texts;
}

QStringList WindowFixture::enabledButtons() const {
    QStringList names;
    for (int i = Salva; i <= About; ++i)
        if (button(ButtonNumber(i))->isEnabled())
            names << button(ButtonNumber(i))->objectName();
    return names;
}

QString WindowFixture::defaultButton() const {
    QStringList names;
    for (int i = Salva; i <= About; ++i)
        if (button(ButtonNumber(i))->isDefault())
            names << button(ButtonNumber(i))->objectName();
    return names.isEmpty() ? QStringLiteral("<none>") : names.join(QLatin1Char(','));
}

QString WindowFixture::headerArrow(int column) const {
    const QVariant decoration = list()->model()->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    if (!decoration.isValid())
        return QStringLiteral("none");
    const QImage shown = decoration.value<QIcon>().pixmap(10, 10).toImage();
    for (const char* name : {"down", "up"})
        if (shown == arrowImage(QStringLiteral("arrow-%1").arg(QLatin1String(name))))
            return QLatin1String(name);
    return QStringLiteral("unknown");
}

QStringList WindowFixture::messageTexts() const {
    QStringList texts;
    for (const ShownMessage& m : messages.shown)
        texts << m.text + QStringLiteral(" / ") + m.title;
    return texts;
}

} // namespace vant::test
