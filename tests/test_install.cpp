// `cmake --install` of the build: both programs in one folder of their own, where the book goes
// beside them, a menu entry that starts the installed program, its icon and the description for
// software centres, each accepted by the desktop's own validators; an install again leaves the
// book alone.
#include "support/files.h"
#include "ui/application_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vant::test;

namespace {

struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("did not finish: ") + process.errorString();
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The keys of a desktop entry's main group, as written.
QMap<QString, QString> desktopKeys(const QString& path) {
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(fileBytes(path)).split(u'\n');
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void install_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("staged");
        // @ is a fresh temporary folder.
        QTest::newRow("a prefix of the user's") << "@/local" << false;
        QTest::newRow("a prefix with a blank") << "@/la mia cartella" << false;
        QTest::newRow("a staged install for /usr") << "/usr" << true;
    }

    void install() {
        QFETCH(QString, prefix);
        QFETCH(bool, staged);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        prefix.replace(u'@', dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Where the files land: under DESTDIR when staged, the prefix itself otherwise.
        QString root = prefix;
        if (staged) {
            environment.insert(QStringLiteral("DESTDIR"), dir.filePath(QStringLiteral("stage")));
            root = dir.filePath(QStringLiteral("stage")) + prefix;
        }
        // scripts/run.sh may have configured this build for a folder of the user's own.
        const QString programDir = QStringLiteral(VANT_INSTALL_PROGRAM_DIR);
        const bool absolute = QDir::isAbsolutePath(programDir);
        if (absolute && !staged)
            QSKIP("the programs would go outside the test's folders");
        const QString installedPrograms = absolute ? programDir : prefix + u'/' + programDir;
        const QString programs = staged ? dir.filePath(QStringLiteral("stage")) + installedPrograms : installedPrograms;
        const QStringList install{QStringLiteral("--install"), QStringLiteral(VANT_BINARY_DIR),
                                  QStringLiteral("--prefix"), prefix};
        const Run installed = run(QStringLiteral(VANT_CMAKE_COMMAND), install, environment);
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));

        // Both programs in the folder that also holds the book.
        for (const char* name : {"vant", "vant-db"}) {
            const QFileInfo program(programs + u'/' + QLatin1String(name));
            QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));
        }

        const QString entry = root + QStringLiteral("/share/applications/org.example.vant.desktop");
        // The program's windows name this entry as theirs.
        vant::nameApplication();
        QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"), QFileInfo(entry).fileName());
        QVERIFY(QFileInfo(entry).isFile());
        const QMap<QString, QString> keys = desktopKeys(entry);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Vant - Deadline Manager"));
        QCOMPARE(keys.value(QStringLiteral("Name[it]")), QStringLiteral("Vant - Gestione Scadenze"));
        QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Office;Calendar;"));
        // The installed program by its full path, as it is not on the PATH.
        QCOMPARE(keys.value(QStringLiteral("Exec")), u'"' + installedPrograms + QStringLiteral("/vant\""));
        QCOMPARE(keys.value(QStringLiteral("TryExec")), installedPrograms + QStringLiteral("/vant"));
        QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("org.example.vant"));

        const QString icon = root + QStringLiteral("/share/icons/hicolor/scalable/apps/org.example.vant.svg");
        QCOMPARE(fileBytes(icon), fileBytes(QStringLiteral(VANT_SOURCE_DIR "/resources/icons/vant.svg")));
        QVERIFY(fileBytes(icon).contains("<svg"));
        const QString metainfo = root + QStringLiteral("/share/metainfo/org.example.vant.metainfo.xml");
        const QByteArray description = fileBytes(metainfo);
        QVERIFY(description.contains("<id>org.example.vant</id>"));
        QVERIFY(description.contains("<launchable type=\"desktop-id\">org.example.vant.desktop</launchable>"));

        // The desktop's own validators, where Debian has them.
        const QString desktopValidator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!desktopValidator.isEmpty()) {
            const Run checked = run(desktopValidator, {entry}, environment);
            QVERIFY2(checked.exitCode == 0 && checked.output.trimmed().isEmpty(), qPrintable(checked.output));
        }
        const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        if (!appstream.isEmpty()) {
            const Run checked =
                run(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, environment);
            QVERIFY2(checked.exitCode == 0, qPrintable(checked.output));
            const Run tree =
                run(appstream, {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), root}, environment);
            QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
        }

        // The installed tool makes the book beside the installed program, where it looks for it.
        environment.insert(QStringLiteral("VANT_DB_PASSWORD"), QStringLiteral("install-test"));
        const Run created = run(programs + QStringLiteral("/vant-db"), {QStringLiteral("create")}, environment);
        QVERIFY2(created.exitCode == 0, qPrintable(created.output));
        const QString book = programs + QStringLiteral("/db_vant.mdb");
        QVERIFY(QFileInfo(book).isFile());

        // The installed program opens that book; told to, it leaves once its list is painted and
        // says how long that took and how much memory it used, as the benchmark reads it.
        QProcessEnvironment once = environment;
        once.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        once.insert(QStringLiteral("VANT_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
        const Run painted = run(programs + QStringLiteral("/vant"), {}, once);
        QVERIFY2(painted.exitCode == 0, qPrintable(painted.output));
        const QRegularExpressionMatch report =
            QRegularExpression(QStringLiteral("^first_paint_ms=([0-9]+\\.[0-9]) peak_rss_kb=([0-9]+)$"),
                               QRegularExpression::MultilineOption)
                .match(painted.output);
        QVERIFY2(report.hasMatch(), qPrintable(painted.output));
        QVERIFY(report.captured(1).toDouble() > 0);
        QVERIFY(report.captured(2).toLongLong() > 0);
        const QByteArray bookBytes = fileBytes(book);

        const Run again = run(QStringLiteral(VANT_CMAKE_COMMAND), install, environment);
        QVERIFY2(again.exitCode == 0, qPrintable(again.output));
        QCOMPARE(fileBytes(book), bookBytes);
        QCOMPARE(QDir(programs).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("db_vant.mdb"), QStringLiteral("vant"), QStringLiteral("vant-db")}));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
