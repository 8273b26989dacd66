// What the edit panel makes of a typed due date and interval, the checks of a save, and the day
// numbers and screen dates that the book and the lists use.
#include "core/day_number.h"
#include "core/typed_input.h"

#include <QTest>
#include <limits>

class TestTypedInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readDueDate_data();
    void readDueDate();
    void readRepeatDays_data();
    void readRepeatDays();
    void checkSave_data();
    void checkSave();
    void dayNumbers_data();
    void dayNumbers();
    void readableDays_data();
    void readableDays();
    void storableDays_data();
    void storableDays();
    void screenDates_data();
    void screenDates();
    void parseScreenDate_refusesOtherForms_data();
    void parseScreenDate_refusesOtherForms();
};

// An invalid expected date means the text must be refused.
void TestTypedInput::readDueDate_data() {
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
    // Without a year: the current year, 2027 in this table.
    QTest::newRow("no year") << "5/3" << march5;
    QTest::newRow("no year, dashes") << "05-12" << QDate(2027, 12, 5);
    QTest::newRow("no year, dots") << "5.12" << QDate(2027, 12, 5);
    QTest::newRow("no year, with a time") << "5/12 10:30" << QDate(2027, 12, 5);
    QTest::newRow("no year, leap day of a common year") << "29/2" << none;
    QTest::newRow("no year, month 13") << "5/13" << none;
    QTest::newRow("no year, trailing separator") << "5/3/" << none;
    QTest::newRow("no year, mixed separators") << "5/3-" << none;
    QTest::newRow("day alone") << "5" << none;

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
    QTest::newRow("month name, no year") << "5 dicembre" << QDate(2027, 12, 5);
    QTest::newRow("abbreviated month with dot, no year") << "5 dic." << QDate(2027, 12, 5);
    QTest::newRow("month name, no year, with a time") << "5 dicembre 10:30" << QDate(2027, 12, 5);
    QTest::newRow("month name, no year, time with dots") << "5 dicembre 10.30" << QDate(2027, 12, 5);
    QTest::newRow("month name, dashes, no year") << "5-dic" << none;
    QTest::newRow("month name, no year, garbage") << "5 dicembre x" << none;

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
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0665/\u0663/\u0662\u0660\u0662\u0667") << none;
    QTest::newRow("full-width digits") << QStringLiteral("\uff10\uff15/03/2027") << none;
}

void TestTypedInput::readDueDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);

    const std::optional<QDate> result = vant::readDueDate(text, 2027);
    QCOMPARE(result.has_value(), expected.isValid());
    if (result)
        QCOMPARE(*result, expected);
}

// The storable days run from 1 January 100 to 31 December 9999: from 5 March 2027 that is
// 703885 days back and 2912014 days ahead.
void TestTypedInput::readRepeatDays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("expected");

    const QDate due(2027, 3, 5);
    const QDate first(100, 1, 1);
    const QDate last(9999, 12, 31);

    QTest::newRow("days") << "30" << due << true << qint64(30);
    QTest::newRow("plus sign") << "+7" << due << true << qint64(7);
    QTest::newRow("negative") << "-7" << due << false << qint64(0);
    QTest::newRow("negative with blanks") << " -1 " << due << false << qint64(0);
    QTest::newRow("zero") << "0" << due << true << qint64(0);
    QTest::newRow("minus zero") << "-0" << due << true << qint64(0);
    QTest::newRow("leading zeros") << "007" << due << true << qint64(7);
    QTest::newRow("blanks around") << " \t 365 " << due << true << qint64(365);

    QTest::newRow("up to the last day") << "2912014" << due << true << qint64(2912014);
    QTest::newRow("past the last day") << "2912015" << due << false << qint64(0);
    QTest::newRow("negative, back to the first day") << "-703885" << due << false << qint64(0);
    QTest::newRow("before the first day") << "-703886" << due << false << qint64(0);
    QTest::newRow("zero on the last day") << "0" << last << true << qint64(0);
    QTest::newRow("one past the last day") << "1" << last << false << qint64(0);
    QTest::newRow("negative on the last day") << "-1" << last << false << qint64(0);
    QTest::newRow("zero on the first day") << "0" << first << true << qint64(0);
    QTest::newRow("one before the first day") << "-1" << first << false << qint64(0);
    QTest::newRow("largest 64-bit") << "9223372036854775807" << due << false << qint64(0);
    QTest::newRow("smallest 64-bit") << "-9223372036854775808" << due << false << qint64(0);
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << due << false << qint64(0);
    QTest::newRow("beyond 64 bits, negative") << "-9223372036854775809" << due << false << qint64(0);
    QTest::newRow("invalid due date") << "1" << QDate() << false << qint64(0);
    QTest::newRow("zero on an invalid due date") << "0" << QDate() << false << qint64(0);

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
    QTest::newRow("Unicode minus") << QStringLiteral("\u22127") << due << false << qint64(0);
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0667") << due << false << qint64(0);
    QTest::newRow("full-width digits") << QStringLiteral("\uff17") << due << false << qint64(0);
}

void TestTypedInput::readRepeatDays() {
    QFETCH(QString, text);
    QFETCH(QDate, due);
    QFETCH(bool, accepted);
    QFETCH(qint64, expected);

    const std::optional<qint64> result = vant::readRepeatDays(text, due);
    QCOMPARE(result.has_value(), accepted);
    if (result)
        QCOMPARE(*result, expected);
}

// A refused save names the box to mend: "due", "repeat", or "" for a save that goes through.
void TestTypedInput::checkSave_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("refusedBox");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QDate>("savedDue");
    QTest::addColumn<qint64>("savedInterval");

    const QString badDate = QStringLiteral("SCADENZA Invalida.");
    const QString pastDate = QStringLiteral("SCADENZA antecedente Data Odierna.");
    const QString badInterval = QStringLiteral("DA RIPETERE ... Valore Invalido o Mancante.");
    const QDate june10(2003, 6, 10);
    const QDate none;

    QTest::newRow("tomorrow") << "11/06/2003"
                              << "7" << june10 << ""
                              << "" << QDate(2003, 6, 11) << qint64(7);
    QTest::newRow("short date, signed interval with blanks") << "5/3/2005"
                                                             << " +7 " << june10 << ""
                                                             << "" << QDate(2005, 3, 5) << qint64(7);
    QTest::newRow("month name, time of day dropped") << "5 marzo 2005 10:30"
                                                     << "0" << june10 << ""
                                                     << "" << QDate(2005, 3, 5) << qint64(0);
    QTest::newRow("no year: this year's day after today") << "5/12"
                                                          << "0" << june10 << ""
                                                          << "" << QDate(2003, 12, 5) << qint64(0);
    QTest::newRow("no year, month name: after today") << "5 dicembre"
                                                      << "3" << june10 << ""
                                                      << "" << QDate(2003, 12, 5) << qint64(3);
    QTest::newRow("no year: this year's day is past") << "5/3"
                                                      << "0" << june10 << "due" << pastDate << none << qint64(0);
    QTest::newRow("no year: today") << "10 giugno"
                                    << "0" << june10 << "due" << pastDate << none << qint64(0);
    QTest::newRow("no year: the year of today, not of the next day")
        << "1/1"
        << "0" << QDate(2003, 12, 31) << "due" << pastDate << none << qint64(0);
    QTest::newRow("last storable day, no repeat") << "31/12/9999"
                                                  << "0" << june10 << ""
                                                  << "" << QDate(9999, 12, 31) << qint64(0);

    QTest::newRow("not a date") << "abc"
                                << "7" << june10 << "due" << badDate << none << qint64(0);
    QTest::newRow("empty date") << ""
                                << "7" << june10 << "due" << badDate << none << qint64(0);
    QTest::newRow("no such day") << "31/02/2004"
                                 << "7" << june10 << "due" << badDate << none << qint64(0);
    QTest::newRow("past the storable days") << "01/01/10000"
                                            << "0" << june10 << "due" << badDate << none << qint64(0);
    QTest::newRow("today") << "10/06/2003"
                           << "7" << june10 << "due" << pastDate << none << qint64(0);
    QTest::newRow("today with a time") << "10/06/2003 10:30"
                                       << "7" << june10 << "due" << pastDate << none << qint64(0);
    QTest::newRow("yesterday") << "9/6/2003"
                               << "7" << june10 << "due" << pastDate << none << qint64(0);
    QTest::newRow("today moves on: yesterday's tomorrow")
        << "11/06/2003"
        << "7" << QDate(2003, 6, 11) << "due" << pastDate << none << qint64(0);

    QTest::newRow("decimal interval") << "11/06/2003"
                                      << "1,5" << june10 << "repeat" << badInterval << none << qint64(0);
    QTest::newRow("thousands interval") << "11/06/2003"
                                        << "1.000" << june10 << "repeat" << badInterval << none << qint64(0);
    QTest::newRow("letters interval") << "11/06/2003"
                                      << "abc" << june10 << "repeat" << badInterval << none << qint64(0);
    QTest::newRow("empty interval") << "11/06/2003"
                                    << "" << june10 << "repeat" << badInterval << none << qint64(0);
    QTest::newRow("negative interval") << "11/06/2003"
                                       << "-3" << june10 << "repeat" << badInterval << none << qint64(0);
    QTest::newRow("interval past the last storable day")
        << "11/06/2003"
        << "99999999" << june10 << "repeat" << badInterval << none << qint64(0);
    QTest::newRow("one day past the last storable day")
        << "31/12/9999"
        << "1" << june10 << "repeat" << badInterval << none << qint64(0);

    // The due date is checked first.
    QTest::newRow("bad date and bad interval") << "abc"
                                               << "abc" << june10 << "due" << badDate << none << qint64(0);
    QTest::newRow("today and empty interval") << "10/06/2003"
                                              << "" << june10 << "due" << pastDate << none << qint64(0);
}

void TestTypedInput::checkSave() {
    QFETCH(QString, due);
    QFETCH(QString, interval);
    QFETCH(QDate, today);
    QFETCH(QString, refusedBox);
    QFETCH(QString, message);
    QFETCH(QDate, savedDue);
    QFETCH(qint64, savedInterval);

    // Blanks and signs in the text are kept: it is saved as typed.
    const QString text = QStringLiteral("  Rinnovo l'abbonamento; -1 ");
    const std::variant<vant::Event, vant::SaveRefusal> checked = vant::checkSave({due, interval, text}, today);

    if (const auto* refusal = std::get_if<vant::SaveRefusal>(&checked)) {
        QCOMPARE(QLatin1String(refusal->field == vant::TypedField::DueDate ? "due" : "repeat"), refusedBox);
        QCOMPARE(refusal->message, message);
        return;
    }
    QVERIFY2(refusedBox.isEmpty(), "the save went through");
    QCOMPARE(std::get<vant::Event>(checked), (vant::Event{0, savedDue, savedInterval, text, std::nullopt}));
}

// Jet's day numbers: no 29 February 1900, unlike a spreadsheet's.
void TestTypedInput::dayNumbers_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("day");

    QTest::newRow("day zero") << QDate(1899, 12, 30) << qint64(0);
    QTest::newRow("day before zero") << QDate(1899, 12, 29) << qint64(-1);
    QTest::newRow("28 Feb 1900") << QDate(1900, 2, 28) << qint64(60);
    QTest::newRow("1 Mar 1900") << QDate(1900, 3, 1) << qint64(61);
    QTest::newRow("1 Jan 2000") << QDate(2000, 1, 1) << qint64(36526);
    QTest::newRow("10 Jun 2003") << QDate(2003, 6, 10) << qint64(37782);
    QTest::newRow("5 Dec 2003") << QDate(2003, 12, 5) << qint64(37960);
    QTest::newRow("29 Feb 2028") << QDate(2028, 2, 29) << qint64(46812);
    QTest::newRow("first storable day") << QDate(100, 1, 1) << qint64(-657434);
    QTest::newRow("last storable day") << QDate(9999, 12, 31) << qint64(2958465);
}

void TestTypedInput::dayNumbers() {
    QFETCH(QDate, date);
    QFETCH(qint64, day);

    QCOMPARE(vant::toDayNumber(date), day);
    QCOMPARE(vant::fromDayNumber(day), date);
}

// Days that another program may have stored, far outside the storable years: each reads as its
// own date, and one beyond what a date can hold as the nearer end.
void TestTypedInput::readableDays_data() {
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("dayOfDate");

    const QDate firstReadable = QDate::fromJulianDay(-784350574879);
    const QDate lastReadable = QDate::fromJulianDay(784354017364);

    QTest::newRow("year -839") << qint64(-1000000) << QDate(-839, 2, 2) << qint64(-1000000);
    QTest::newRow("year 10113") << qint64(3000000) << QDate(10113, 9, 19) << qint64(3000000);
    QTest::newRow("day before the first storable") << qint64(-657435) << QDate(99, 12, 31) << qint64(-657435);
    QTest::newRow("day after the last storable") << qint64(2958466) << QDate(10000, 1, 1) << qint64(2958466);
    QTest::newRow("first readable day") << qint64(-784352989898) << firstReadable << qint64(-784352989898);
    QTest::newRow("last readable day") << qint64(784351602345) << lastReadable << qint64(784351602345);
    QTest::newRow("one before the first readable") << qint64(-784352989899) << firstReadable << qint64(-784352989898);
    QTest::newRow("one after the last readable") << qint64(784351602346) << lastReadable << qint64(784351602345);
    QTest::newRow("smallest 64-bit") << std::numeric_limits<qint64>::min() << firstReadable << qint64(-784352989898);
    QTest::newRow("largest 64-bit") << std::numeric_limits<qint64>::max() << lastReadable << qint64(784351602345);
}

void TestTypedInput::readableDays() {
    QFETCH(qint64, day);
    QFETCH(QDate, date);
    QFETCH(qint64, dayOfDate);

    QVERIFY(date.isValid());
    const QDate read = vant::fromDayNumber(day);
    QCOMPARE(read, date);
    QCOMPARE(vant::toDayNumber(read), dayOfDate);
    QCOMPARE(vant::isStorableDay(read), false);
    // Shown and read back, as a date node of the index does.
    QCOMPARE(vant::parseScreenDate(vant::screenDate(read)), std::optional<QDate>(date));
}

void TestTypedInput::storableDays_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("storable");

    QTest::newRow("first day") << QDate(100, 1, 1) << true;
    QTest::newRow("day before the first") << QDate(99, 12, 31) << false;
    QTest::newRow("last day") << QDate(9999, 12, 31) << true;
    QTest::newRow("day after the last") << QDate(10000, 1, 1) << false;
    QTest::newRow("today") << QDate(2003, 6, 10) << true;
    QTest::newRow("before the common era") << QDate(-5, 3, 1) << false;
    QTest::newRow("invalid") << QDate() << false;
}

void TestTypedInput::storableDays() {
    QFETCH(QDate, date);
    QFETCH(bool, storable);

    QCOMPARE(vant::isStorableDay(date), storable);
}

// Both ways: what the lists show, and the day read back from it.
void TestTypedInput::screenDates_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    QTest::newRow("single-digit day and month") << QDate(2003, 3, 5) << "05/03/2003";
    QTest::newRow("two-digit day and month") << QDate(2003, 12, 25) << "25/12/2003";
    QTest::newRow("leap day") << QDate(2028, 2, 29) << "29/02/2028";
    QTest::newRow("first storable day") << QDate(100, 1, 1) << "01/01/0100";
    QTest::newRow("last storable day") << QDate(9999, 12, 31) << "31/12/9999";
    QTest::newRow("year 99") << QDate(99, 12, 31) << "31/12/0099";
    QTest::newRow("year 10000") << QDate(10000, 1, 1) << "01/01/10000";
    QTest::newRow("year 1 before the common era") << QDate(-1, 12, 31) << "31/12/-0001";
    QTest::newRow("year 839 before the common era") << QDate(-839, 2, 2) << "02/02/-0839";
    QTest::newRow("largest year") << QDate(2147483647, 12, 31) << "31/12/2147483647";
}

void TestTypedInput::screenDates() {
    QFETCH(QDate, date);
    QFETCH(QString, text);

    QCOMPARE(vant::screenDate(date), text);
    QCOMPARE(vant::parseScreenDate(text), std::optional<QDate>(date));
}

void TestTypedInput::parseScreenDate_refusesOtherForms_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("31 February") << "31/02/2003";
    QTest::newRow("29 February of a common year") << "29/02/2003";
    QTest::newRow("month 13") << "05/13/2003";
    QTest::newRow("day 0") << "00/03/2003";
    QTest::newRow("single digits") << "5/3/2003";
    QTest::newRow("two-digit year") << "05/03/03";
    QTest::newRow("blank after") << "05/03/2003 ";
    QTest::newRow("ISO") << "2003-12-05";
    QTest::newRow("dashes") << "05-12-2003";
    QTest::newRow("month name") << "5 dicembre 2003";
    QTest::newRow("empty") << "";
    QTest::newRow("node caption") << "Lista Eventi per Data";
    QTest::newRow("year 0") << "01/01/0000";
    QTest::newRow("three-digit year") << "01/01/100";
    QTest::newRow("eleven-digit year") << "01/01/10000000000";
    QTest::newRow("minus without digits") << "01/01/-";
    QTest::newRow("plus sign") << "01/01/+2003";
    QTest::newRow("31 February of year 10000") << "31/02/10000";
}

void TestTypedInput::parseScreenDate_refusesOtherForms() {
    QFETCH(QString, text);

    QCOMPARE(vant::parseScreenDate(text), std::optional<QDate>());
}

QTEST_GUILESS_MAIN(TestTypedInput)
#include "test_typed_input.moc"
