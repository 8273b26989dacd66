#include "tool_context.h"

#include "store/book_file.h"

#include <QDir>

namespace vant {

QString absolutePath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString bookPath(const ToolContext& context, QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--db"));
    if (at >= 0 && at + 1 < arguments.size()) {
        const QString path = absolutePath(arguments.at(at + 1));
        arguments.remove(at, 2);
        return path;
    }
    return bookPathIn(context.programFolder);
}

void reportError(const ToolContext& context, const QString& message) {
    context.err << "vant-db: " << message << '\n';
    context.err.flush();
}

int usageFailure(const ToolContext& context, const QString& help) {
    context.err << help;
    context.err.flush();
    return usageError;
}

} // namespace vant
