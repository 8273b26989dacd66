#include "ui/about_box/frm_about.h"
#include "version.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>

using vant::FrmAbout;

namespace {

QLabel* label(const QWidget& box, const char* name) {
    auto* found = box.findChild<QLabel*>(QLatin1String(name));
    if (!found)
        qFatal("no label %s", name);
    return found;
}

void processDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private:
    QPointer<FrmAbout> box;

private Q_SLOTS:
    void init() { box = new FrmAbout(QStringLiteral("Vant - Gestione Scadenze")); }
    void cleanup() { delete box.data(); }

    void versionLine_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.0.0") << 1 << 0 << 0 << "Versione 1.0.0";
        QTest::newRow("1.10.0") << 1 << 10 << 0 << "Versione 1.10.0";
        QTest::newRow("0.0.12") << 0 << 0 << 12 << "Versione 0.0.12";
        QTest::newRow("12.3.4567") << 12 << 3 << 4567 << "Versione 12.3.4567";
    }
    void versionLine() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, expected);
        QCOMPARE(vant::versionLine(major, minor, revision), expected);
    }

    void texts() {
        QCOMPARE(box->objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Vant - Gestione Scadenze"));
        QCOMPARE(label(*box, "lblTitle")->text(), QStringLiteral("Vant  - Gestione Scadenze"));
        QCOMPARE(label(*box, "lblVersion")->text(), QStringLiteral("Versione 1.0.0"));
        QCOMPARE(label(*box, "lblDescription")->text(), QString::fromUtf8(vant::version::comments));
        QCOMPARE(label(*box, "lblDisclaimer")->text(), QString::fromUtf8(vant::version::legalCopyright));
    }

    void labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("alignment");
        const int centred = Qt::AlignHCenter | Qt::AlignTop;
        QTest::newRow("title") << "lblTitle" << QRect(0, 8, 259, 24) << centred;
        QTest::newRow("version") << "lblVersion" << QRect(0, 32, 259, 23) << centred;
        QTest::newRow("description") << "lblDescription" << QRect(0, 56, 259, 70) << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("disclaimer") << "lblDisclaimer" << QRect(0, 152, 258, 23) << centred;
    }
    void labels() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, alignment);
        const QLabel* l = label(*box, name.toLatin1().constData());
        QCOMPARE(l->geometry(), geometry);
        QCOMPARE(int(l->alignment()), alignment);
        QCOMPARE(l->wordWrap(), name == QLatin1String("lblDescription"));
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            QCOMPARE(l->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(l->font().pointSize(), 12);
        QVERIFY(!l->font().bold());
        QVERIFY(!l->accessibleName().isEmpty());
    }

    void frame() {
        QCOMPARE(box->size(), QSize(266, 175));
        QCOMPARE(box->minimumSize(), box->maximumSize());
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!box->windowIcon().pixmap(32).isNull());
        QVERIFY(box->findChildren<QAbstractButton*>().isEmpty());
    }

    void etchedRule() {
        const QImage image = box->grab().toImage();
        QCOMPARE(image.pixelColor(100, 136), QColor(0x80, 0x80, 0x80));
        QCOMPARE(image.pixelColor(100, 137), QColor(Qt::white));
        QCOMPARE(image.pixelColor(256, 136), QColor(Qt::white));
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

    void deletesItselfOnClose() {
        box->show();
        QVERIFY(box->close());
        processDeferredDeletes();
        QVERIFY(box.isNull());
    }

    void escapeCloses() {
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTest::keyClick(box, Qt::Key_Escape);
        processDeferredDeletes();
        QVERIFY(box.isNull());
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
