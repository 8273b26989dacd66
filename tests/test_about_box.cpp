// The About box: its texts, labels, frame and etched rule, what a screen reader is told of its
// labels, and how the main window's "About" opens it and it closes.
#include "support/window_fixture.h"
#include "ui/about_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace vant;
using namespace vant::test;

namespace {

// Each label of the box: its object name, its text, and what it is for, as a screen reader says.
void addLabelTexts() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    // The product name has two blanks before the dash; the main window's title one.
    QTest::newRow("title") << "lblTitle"
                           << "Vant  - Gestione Scadenze"
                           << "Nome del programma";
    QTest::newRow("version") << "lblVersion"
                             << "Versione 1.0.0"
                             << "Versione";
    QTest::newRow("description") << "lblDescription"
                                 << "Promemoria delle scadenze. Segnalazioni: vant@example.org"
                                 << "Descrizione";
    QTest::newRow("legal notice") << "lblDisclaimer" << QString::fromUtf8("© 2026 Gli autori di Vant") << "Note legali";
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private:
    QPointer<AboutDialog> box;

private Q_SLOTS:
    void init() { box = new AboutDialog(mainTitle); }
    void cleanup() {
        delete box.data();
        for (QWidget* other : visibleAboutBoxes())
            delete other;
    }

    void versionLine_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.0.0") << 1 << 0 << 0 << "Versione 1.0.0";
        QTest::newRow("1.10.0, not cut") << 1 << 10 << 0 << "Versione 1.10.0";
        QTest::newRow("0.0.12") << 0 << 0 << 12 << "Versione 0.0.12";
        QTest::newRow("12.3.4567, not padded") << 12 << 3 << 4567 << "Versione 12.3.4567";
    }

    void versionLine() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, expected);
        QCOMPARE(vant::versionLine(major, minor, revision), expected);
    }

    void texts_data() { addLabelTexts(); }

    void texts() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(box->objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(box->windowTitle(), mainTitle);
        QCOMPARE(control<QLabel>(*box, name)->text(), text);
        QCOMPARE(control<QLabel>(*box, name)->textFormat(), Qt::PlainText);
    }

    void title_isTheMainWindowsTitle() {
        AboutDialog other(QStringLiteral("Un altro titolo"));
        QCOMPARE(other.windowTitle(), QStringLiteral("Un altro titolo"));
        QCOMPARE(control<QLabel>(other, QStringLiteral("lblTitle"))->text(),
                 QStringLiteral("Vant  - Gestione Scadenze"));
    }

    void labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("wrapped");
        // Pixels are the design's twips divided by 15.
        const int centred = Qt::AlignHCenter | Qt::AlignTop;
        QTest::newRow("title") << "lblTitle" << QRect(0, 8, 259, 24) << centred << false;
        QTest::newRow("version") << "lblVersion" << QRect(0, 32, 259, 23) << centred << false;
        QTest::newRow("description") << "lblDescription" << QRect(0, 56, 259, 70) << int(Qt::AlignLeft | Qt::AlignTop)
                                     << true;
        QTest::newRow("legal notice") << "lblDisclaimer" << QRect(0, 152, 258, 23) << centred << false;
    }

    void labels() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, alignment);
        QFETCH(bool, wrapped);
        const QLabel* l = control<QLabel>(*box, name);
        QCOMPARE(l->geometry(), geometry);
        QCOMPARE(int(l->alignment()), alignment);
        QCOMPARE(l->wordWrap(), wrapped);
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            QCOMPARE(l->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(l->font().pointSize(), 12);
        QVERIFY(!l->font().bold());
        QVERIFY(!l->font().italic());
        QVERIFY(!l->accessibleName().isEmpty());
    }

    void labels_areTheFourOnly() {
        QStringList names;
        for (const QLabel* l : box->findChildren<QLabel*>())
            names << l->objectName();
        names.sort();
        QCOMPARE(names, (QStringList{"lblDescription", "lblDisclaimer", "lblTitle", "lblVersion"}));
        QStringList accessible;
        for (const QLabel* l : box->findChildren<QLabel*>())
            accessible << l->accessibleName();
        accessible.removeDuplicates();
        QCOMPARE(accessible.size(), qsizetype(4));
    }

    void frame_fixedSizeWithIconAndNoButton() {
        QCOMPARE(box->size(), QSize(266, 175));
        QCOMPARE(box->minimumSize(), QSize(266, 175));
        QCOMPARE(box->maximumSize(), QSize(266, 175));
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!box->windowIcon().pixmap(32).isNull());
        QVERIFY(box->findChildren<QAbstractButton*>().isEmpty());
        // Its size is fixed: a resize is held to it.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        box->resize(400, 300);
        QCOMPARE(box->size(), QSize(266, 175));
    }

    void etchedRule_greyOverWhite() {
        const QImage image = box->grab().toImage();
        // Grey one pixel high up to x 255, white two pixels high up to x 256.
        QCOMPARE(image.pixelColor(100, 136), QColor(0x80, 0x80, 0x80));
        QCOMPARE(image.pixelColor(0, 136), QColor(0x80, 0x80, 0x80));
        QCOMPARE(image.pixelColor(255, 136), QColor(0x80, 0x80, 0x80));
        QCOMPARE(image.pixelColor(100, 137), QColor(Qt::white));
        QCOMPARE(image.pixelColor(256, 136), QColor(Qt::white));
        QCOMPARE(image.pixelColor(256, 137), QColor(Qt::white));
        QVERIFY(image.pixelColor(257, 136) != QColor(Qt::white));
        QVERIFY(image.pixelColor(100, 135) != QColor(Qt::white));
        QVERIFY(image.pixelColor(100, 138) != QColor(Qt::white));
    }

    void modelessWithoutParent() {
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(!box->isModal());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QCOMPARE(box->parentWidget(), nullptr);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void closing_deletesIt_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("frame") << false;
        QTest::newRow("Escape") << true;
    }

    void closing_deletesIt() {
        QFETCH(bool, byEscape);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        if (byEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QVERIFY(box->close());
        processDeferredDeletes();
        QVERIFY(box.isNull());
    }

    // --- the box that the main window's "About" opens

    void aboutButton_opensTheBoxWithTheMainWindowsTitle() {
        WindowFixture f;
        f.start();
        QTest::mouseClick(f.button(About), Qt::LeftButton);
        const QList<QWidget*> boxes = visibleAboutBoxes();
        QCOMPARE(boxes.size(), 1);
        QWidget* opened = boxes.first();
        QCOMPARE(opened->windowTitle(), mainTitle);
        QCOMPARE(control<QLabel>(*opened, QStringLiteral("lblTitle"))->text(),
                 QStringLiteral("Vant  - Gestione Scadenze"));
        QCOMPARE(control<QLabel>(*opened, QStringLiteral("lblVersion"))->text(), QStringLiteral("Versione 1.0.0"));
        QCOMPARE(opened->parentWidget(), nullptr);
        QVERIFY(!opened->isModal());
        QVERIFY(f.messages.shown.isEmpty());
    }

    void about_twice_showsOneBox_andOutlivesTheMainWindow() {
        WindowFixture f;
        MainWindow& w = f.start();
        f.click(About);
        QCOMPARE(visibleAboutBoxes().size(), 1);
        QPointer<QWidget> first = visibleAboutBoxes().first();
        QCOMPARE(first->windowTitle(), mainTitle);
        QVERIFY(!first->isModal());
        f.click(About);
        QCOMPARE(visibleAboutBoxes(), QList<QWidget*>{first.data()});

        // The main window stays usable beside it.
        f.clickNode(storedNode);
        QCOMPARE(f.title()->text(), storedNode);

        f.click(Esci);
        QVERIFY(!w.isVisible());
        QVERIFY(!f.store.isOpen());
        QVERIFY(first && first->isVisible());
        first->close();
        processDeferredDeletes();
        QVERIFY(first.isNull());
        QVERIFY(f.messages.shown.isEmpty());
    }

    void about_afterItsBoxClosed_opensANewOne() {
        WindowFixture f;
        f.start();
        f.click(About);
        QPointer<QWidget> first = visibleAboutBoxes().value(0);
        QVERIFY(first);
        first->close();
        processDeferredDeletes();
        QVERIFY(first.isNull());
        f.click(About);
        QCOMPARE(visibleAboutBoxes().size(), 1);
        QCOMPARE(visibleAboutBoxes().first()->windowTitle(), mainTitle);
        visibleAboutBoxes().first()->close();
        processDeferredDeletes();
    }

    void aboutLabels_accessibleNameIsTheirText_data() { addLabelTexts(); }

    void aboutLabels_accessibleNameIsTheirText() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, description);
        WindowFixture f;
        f.start();
        QTest::keyClick(f.tree(), Qt::Key_F1);
        const QList<QWidget*> boxes = visibleAboutBoxes();
        QCOMPARE(boxes.size(), 1);
        auto* label = boxes.first()->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->accessibleName(), text);
        QCOMPARE(label->accessibleDescription(), description);
        QCOMPARE(accessibleText(label, QAccessible::Name), text);
        QCOMPARE(accessibleText(label, QAccessible::Description), description);
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
