// vant-import-bench: `vant-db import-ics` of a large calendar file into an empty book, run as a
// user runs it, in a process of its own: its wall and CPU time and its peak memory, the median of
// a few runs, each on a fresh book.
#include "core/error.h"
#include "measured_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vant;
using namespace vant::bench;

namespace {

const QString benchPassword = QStringLiteral("bench-password");

[[noreturn]] void fail(const QString& message) {
    throw Error(ErrorNumber::internal, message);
}

// A calendar as other programs write theirs: one VCALENDAR with a time zone, and events of four
// kinds in turn (an all-day one, a fortnightly meeting in the zone, a monthly one, a daily one in
// UTC), each with its UID, a stamp and a text of about fifty characters.
QByteArray calendarOf(qint64 count) {
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vant//vant-import-bench//IT\r\n"
                      "CALSCALE:GREGORIAN\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Rome\r\nBEGIN:STANDARD\r\n"
                      "DTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                      "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                      "DTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray day = QByteArray::number(2020 + i % 10) + QByteArray::number(101 + i % 12).right(2) +
                               QByteArray::number(101 + i % 28).right(2);
        text += "BEGIN:VEVENT\r\nUID:evento-" + QByteArray::number(i).rightJustified(7, '0') +
                "-0f3c2a@prova.example.org\r\nDTSTAMP:20260101T120000Z\r\n";
        switch (i % 4) {
        case 0:
            text += "DTSTART;VALUE=DATE:" + day + "\r\nDURATION:P1D\r\n";
            break;
        case 1:
            text += "DTSTART;TZID=Europe/Rome:" + day + "T093000\r\nDTEND;TZID=Europe/Rome:" + day +
                    "T103000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n";
            break;
        case 2:
            text += "DTSTART;VALUE=DATE:" + day +
                    "\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=" + QByteArray::number(1 + i % 28) + "\r\n";
            break;
        default:
            text +=
                "DTSTART:" + day + "T080000Z\r\nRRULE:FREQ=DAILY;INTERVAL=" + QByteArray::number(1 + i % 30) + "\r\n";
        }
        text += "SUMMARY:Scadenza numero " + QByteArray::number(i) +
                "\\, pagare il bollo e l'assicurazione\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("vant-db import-ics of a large calendar file"));
    parser.addHelpOption();
    const QCommandLineOption events(QStringLiteral("events"), QStringLiteral("Events in the file."),
                                    QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Imports, each into a fresh book."),
                                  QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption tool(QStringLiteral("tool"), QStringLiteral("The vant-db to run."), QStringLiteral("PATH"),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/vant-db"));
    parser.addOptions({events, runs, tool});
    parser.process(application);
    try {
        const qint64 count = parser.value(events).toLongLong();
        const int runCount = std::max(1, parser.value(runs).toInt());
        QTemporaryDir folder;
        if (!folder.isValid())
            fail(QStringLiteral("no temporary folder"));
        const QString file = folder.filePath(QStringLiteral("calendario.ics"));
        {
            QFile out(file);
            const QByteArray text = calendarOf(count);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
                fail(QStringLiteral("cannot write %1").arg(file));
        }
        const QStringList environment{QStringLiteral("VANT_DB_PASSWORD=") + benchPassword,
                                      QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") +
                                          folder.filePath(QStringLiteral("no-bus")),
                                      QStringLiteral("XDG_CONFIG_HOME=") + folder.filePath(QStringLiteral("config")),
                                      QStringLiteral("TZ=Europe/Rome")};
        std::vector<double> wall, cpu, peak;
        for (int run = 0; run < runCount; ++run) {
            const QString book = folder.filePath(QStringLiteral("libro-%1.mdb").arg(run));
            const ProcessRun created = runMeasured(parser.value(tool), {QStringLiteral("create"), book}, environment);
            if (created.exitCode != 0)
                fail(QStringLiteral("vant-db create failed: %1").arg(QString::fromUtf8(created.err)));
            const ProcessRun imported = runMeasured(
                parser.value(tool), {QStringLiteral("import-ics"), file, QStringLiteral("--db"), book}, environment);
            if (imported.exitCode != 0 ||
                !imported.out.startsWith("Importati " + QByteArray::number(count) + " eventi."))
                fail(QStringLiteral("vant-db import-ics failed (%1): %2%3")
                         .arg(imported.exitCode)
                         .arg(QString::fromUtf8(imported.out), QString::fromUtf8(imported.err)));
            wall.push_back(imported.wallMs());
            cpu.push_back(imported.cpuMs());
            peak.push_back(double(imported.peakRssKb) / 1024.0);
            QFile::remove(book);
        }
        std::printf("vant-db import-ics, %lld events, a file of %.1f MB, median of %d runs\n", count,
                    double(QFileInfo(file).size()) / (1024.0 * 1024.0), runCount);
        std::printf("| wall s | CPU s | peak memory MB |\n|---|---|---|\n| %.2f | %.2f | %.1f |\n",
                    median(wall) / 1000.0, median(cpu) / 1000.0, median(peak));
    } catch (const Error& error) {
        std::fprintf(stderr, "vant-import-bench: %s\n", qPrintable(error.description()));
        return 1;
    }
    return 0;
}
