#include "ui/main_window/panel_input.h"

#include <QTest>
#include <limits>

class TestPanelInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readDueDate_data();
    void readDueDate();
    void readInterval_data();
    void readInterval();
};

// An invalid expected date means the text must be refused.
void TestPanelInput::readDueDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    const QDate march5(2027, 3, 5);
    const QDate none;

    QTest::newRow("slashes") << "05/03/2027" << march5;
    QTest::newRow("single digits") << "5/3/2027" << march5;
    QTest::newRow("dashes") << "5-3-2027" << march5;
    QTest::newRow("dots") << "5.3.2027" << march5;
    QTest::newRow("blanks around") << " \t05/03/2027  " << march5;
    QTest::newRow("mixed separators") << "05/03-2027" << none;
    QTest::newRow("month first is not read") << "12/25/2027" << none;
    QTest::newRow("leap day") << "29/02/2028" << QDate(2028, 2, 29);
    QTest::newRow("leap day of a common year") << "29/02/2027" << none;
    QTest::newRow("31 February") << "31/02/2027" << none;
    QTest::newRow("day 0") << "00/03/2027" << none;
    QTest::newRow("month 13") << "05/13/2027" << none;
    QTest::newRow("three-digit day") << "005/03/2027" << none;

    QTest::newRow("two-digit year 27") << "05/03/27" << march5;
    QTest::newRow("two-digit year 00") << "05/03/00" << QDate(2000, 3, 5);
    QTest::newRow("two-digit year 29") << "05/03/29" << QDate(2029, 3, 5);
    QTest::newRow("two-digit year 30") << "05/03/30" << QDate(1930, 3, 5);
    QTest::newRow("two-digit year 45") << "05/03/45" << QDate(1945, 3, 5);
    QTest::newRow("two-digit year 99") << "05/03/99" << QDate(1999, 3, 5);
    QTest::newRow("one-digit year") << "05/03/7" << none;
    QTest::newRow("three-digit year") << "05/03/202" << none;
    QTest::newRow("five-digit year") << "05/03/20270" << none;
    QTest::newRow("no year") << "5/3" << none;

    QTest::newRow("first storable day") << "01/01/0100" << QDate(100, 1, 1);
    QTest::newRow("last storable day") << "31/12/9999" << QDate(9999, 12, 31);
    QTest::newRow("year 99 written in full") << "31/12/0099" << none;

    QTest::newRow("ISO") << "2027-03-05" << march5;
    QTest::newRow("ISO single digits") << "2027-3-5" << march5;
    QTest::newRow("ISO invalid day") << "2027-02-30" << none;
    QTest::newRow("ISO with slashes") << "2027/03/05" << none;

    QTest::newRow("full month name") << "5 marzo 2027" << march5;
    QTest::newRow("abbreviated month") << "5 mar 2027" << march5;
    QTest::newRow("abbreviation with dot") << "5 mar. 2027" << march5;
    QTest::newRow("upper case") << "05 MARZO 2027" << march5;
    QTest::newRow("mixed case") << "5 DiC 2027" << QDate(2027, 12, 5);
    QTest::newRow("month name, dashes") << "5-mar-2027" << march5;
    QTest::newRow("month name, slashes") << "5/marzo/2027" << march5;
    QTest::newRow("month name, two-digit year") << "5 gen 45" << QDate(1945, 1, 5);
    QTest::newRow("gennaio") << "1 gennaio 2027" << QDate(2027, 1, 1);
    QTest::newRow("febbraio") << "28 febbraio 2027" << QDate(2027, 2, 28);
    QTest::newRow("apr") << "1 apr 2027" << QDate(2027, 4, 1);
    QTest::newRow("mag") << "1 mag 2027" << QDate(2027, 5, 1);
    QTest::newRow("giugno") << "1 giugno 2027" << QDate(2027, 6, 1);
    QTest::newRow("lug") << "1 lug 2027" << QDate(2027, 7, 1);
    QTest::newRow("agosto") << "15 agosto 2027" << QDate(2027, 8, 15);
    QTest::newRow("set") << "1 set 2027" << QDate(2027, 9, 1);
    QTest::newRow("ottobre") << "1 ottobre 2027" << QDate(2027, 10, 1);
    QTest::newRow("nov") << "1 nov 2027" << QDate(2027, 11, 1);
    QTest::newRow("dicembre") << "31 dicembre 2027" << QDate(2027, 12, 31);
    QTest::newRow("30 febbraio") << "30 febbraio 2028" << none;
    QTest::newRow("dot after a full name") << "5 marzo. 2027" << none;
    QTest::newRow("four-letter cut") << "5 marz 2027" << none;
    QTest::newRow("English month") << "5 march 2027" << none;
    QTest::newRow("month name mixed separators") << "5-mar/2027" << none;
    QTest::newRow("month name without blanks") << "5marzo2027" << none;

    QTest::newRow("time") << "05/03/2027 10:30" << march5;
    QTest::newRow("time with seconds") << "05/03/2027 10:30:15" << march5;
    QTest::newRow("time with dots") << "05/03/2027 10.30" << march5;
    QTest::newRow("time, one-digit hour") << "05/03/2027 9:05" << march5;
    QTest::newRow("time after month name") << "5 marzo 2027 23:59:59" << march5;
    QTest::newRow("ISO with T") << "2027-03-05T10:30" << march5;
    QTest::newRow("ISO with blank and time") << "2027-03-05 10:30:15" << march5;
    QTest::newRow("T after day-first date") << "05/03/2027T10:30" << none;
    QTest::newRow("hour 25") << "05/03/2027 25:00" << none;
    QTest::newRow("minute 60") << "05/03/2027 10:60" << none;
    QTest::newRow("second 60") << "05/03/2027 10:30:60" << none;
    QTest::newRow("hour alone") << "05/03/2027 10" << none;
    QTest::newRow("time mixed separators") << "05/03/2027 10:30.15" << none;
    QTest::newRow("time without blank") << "05/03/202710:30" << none;
    QTest::newRow("time with am/pm") << "05/03/2027 10:30 PM" << none;

    QTest::newRow("empty") << "" << none;
    QTest::newRow("blanks") << "   " << none;
    QTest::newRow("letters") << "domani" << none;
    QTest::newRow("garbage after the date") << "05/03/2027 x" << none;
    QTest::newRow("garbage before the date") << "x05/03/2027" << none;
    QTest::newRow("blanks inside the numbers") << "05 / 03 / 2027" << none;
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0665/\u0663/\u0662\u0660\u0662\u0667") << none;
    QTest::newRow("full-width digits") << QString::fromUtf8("\uff10\uff15/03/2027") << none;
}

void TestPanelInput::readDueDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);

    const std::optional<QDate> result = vant::readDueDate(text);
    QCOMPARE(result.has_value(), expected.isValid());
    if (result)
        QCOMPARE(*result, expected);
}

void TestPanelInput::readInterval_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("expected");

    const QDate due(2027, 3, 5);
    const QDate first(100, 1, 1);
    const QDate last(9999, 12, 31);
    const qint64 toLast = due.daysTo(last);
    const qint64 toFirst = due.daysTo(first);
    const QString max = QString::number(std::numeric_limits<qint64>::max());
    const QString min = QString::number(std::numeric_limits<qint64>::min());

    QTest::newRow("days") << "30" << due << true << qint64(30);
    QTest::newRow("plus sign") << "+7" << due << true << qint64(7);
    QTest::newRow("negative") << "-7" << due << true << qint64(-7);
    QTest::newRow("zero") << "0" << due << true << qint64(0);
    QTest::newRow("minus zero") << "-0" << due << true << qint64(0);
    QTest::newRow("leading zeros") << "007" << due << true << qint64(7);
    QTest::newRow("blanks around") << " \t 365 " << due << true << qint64(365);

    QTest::newRow("up to the last day") << QString::number(toLast) << due << true << toLast;
    QTest::newRow("past the last day") << QString::number(toLast + 1) << due << false << qint64(0);
    QTest::newRow("back to the first day") << QString::number(toFirst) << due << true << toFirst;
    QTest::newRow("before the first day") << QString::number(toFirst - 1) << due << false << qint64(0);
    QTest::newRow("zero on the last day") << "0" << last << true << qint64(0);
    QTest::newRow("one past the last day") << "1" << last << false << qint64(0);
    QTest::newRow("one before the first day") << "-1" << first << false << qint64(0);
    QTest::newRow("largest 64-bit") << max << due << false << qint64(0);
    QTest::newRow("smallest 64-bit") << min << due << false << qint64(0);
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << due << false << qint64(0);
    QTest::newRow("beyond 64 bits, negative") << "-9223372036854775809" << due << false << qint64(0);
    QTest::newRow("invalid due date") << "1" << QDate() << false << qint64(0);

    QTest::newRow("empty") << "" << due << false << qint64(0);
    QTest::newRow("blanks") << "   " << due << false << qint64(0);
    QTest::newRow("decimal comma") << "1,5" << due << false << qint64(0);
    QTest::newRow("decimal point") << "1.5" << due << false << qint64(0);
    QTest::newRow("thousands dot") << "1.000" << due << false << qint64(0);
    QTest::newRow("thousands blank") << "1 000" << due << false << qint64(0);
    QTest::newRow("letters") << "sette" << due << false << qint64(0);
    QTest::newRow("unit after") << "7gg" << due << false << qint64(0);
    QTest::newRow("sign alone") << "+" << due << false << qint64(0);
    QTest::newRow("minus alone") << "-" << due << false << qint64(0);
    QTest::newRow("two signs") << "+-7" << due << false << qint64(0);
    QTest::newRow("blank after sign") << "- 7" << due << false << qint64(0);
    QTest::newRow("hex") << "0x10" << due << false << qint64(0);
    QTest::newRow("exponent") << "1e3" << due << false << qint64(0);
    QTest::newRow("Unicode minus") << QString::fromUtf8("\u22127") << due << false << qint64(0);
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0667") << due << false << qint64(0);
    QTest::newRow("full-width digits") << QString::fromUtf8("\uff17") << due << false << qint64(0);
}

void TestPanelInput::readInterval() {
    QFETCH(QString, text);
    QFETCH(QDate, due);
    QFETCH(bool, accepted);
    QFETCH(qint64, expected);

    const std::optional<qint64> result = vant::readInterval(text, due);
    QCOMPARE(result.has_value(), accepted);
    if (result)
        QCOMPARE(*result, expected);
}

QTEST_GUILESS_MAIN(TestPanelInput)
#include "test_panel_input.moc"
