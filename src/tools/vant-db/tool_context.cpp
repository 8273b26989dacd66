#include "tools/vant-db/tool_context.h"

#include "core/error.h"
#include "store/book_file.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>

namespace vant {

namespace {

const QString bookOptionName = QStringLiteral("db");

} // namespace

bool startDetachedProgram(const QString& program) {
    return QProcess::startDetached(program, {});
}

bool resolverFindsNoHost(const QString& host) {
    return QHostInfo::fromName(host).error() == QHostInfo::HostNotFound;
}

QCommandLineOption bookOption() {
    return QCommandLineOption(bookOptionName, QString(), QStringLiteral("PERCORSO"));
}

QString absolutePath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString bookPath(const ToolContext& context, const QCommandLineParser& arguments) {
    if (arguments.isSet(bookOptionName))
        return absolutePath(arguments.value(bookOptionName));
    return bookPathIn(context.programFolder);
}

void requireBook(const QString& book) {
    if (!QFileInfo::exists(book))
        throw Error(ErrorNumber::fileNotFound,
                    QStringLiteral("il database %1 non esiste.").arg(QDir::toNativeSeparators(book)));
}

void reportError(const ToolContext& context, const QString& message) {
    context.err << "vant-db: " << message << '\n';
    context.err.flush();
}

} // namespace vant
