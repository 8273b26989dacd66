#include "store/jet_dialect.h"

#include <QTest>

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholder() { QCOMPARE(vant::translateJetDates(QStringLiteral("#06/10/2003#")), QStringLiteral("37782")); }
};

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
