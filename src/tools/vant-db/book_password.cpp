#include "tools/vant-db/book_password.h"

#include "core/error.h"
#include "store/book_file.h"
#include "store/book_maintenance.h"
#include "store/password_sources.h"
#include "tools/vant-db/password_reader.h"
#include "tools/vant-db/tool_context.h"

#include <QDir>
#include <QFileInfo>

namespace vant {

bool opensBook(const QString& path, const QString& password) {
    try {
        verifyBookPassword(path, password);
        return true;
    } catch (const Error& failure) {
        if (refusesKey(failure))
            return false;
        throw;
    }
}

QString toolBookPassword(const ToolContext& context, const QString& path) {
    if (!QFileInfo(path).isFile())
        return environmentPassword().value_or(defaultBookPassword());
    const auto opens = [&path](const QString& password) { return opensBook(path, password); };
    if (context.sources)
        if (const std::optional<QString> found = context.sources->find(path, opens))
            return *found;
    if (isPlainlyNoBook(path))
        throw refusedBook(path);
    const PasswordReader reader(context);
    if (!reader.onTerminal()) {
        const Error refused = refusedBook(path);
        throw Error(refused.number(),
                    refused.description() + QStringLiteral(" Nessuna password conosciuta lo apre: impostare "
                                                           "VANT_DB_PASSWORD o eseguire il comando da un terminale "
                                                           "per scriverla."));
    }
    const std::optional<QString> typed =
        reader.read(QStringLiteral("Password del database %1: ").arg(QDir::toNativeSeparators(path)));
    if (typed && !typed->isEmpty() && opens(*typed))
        return *typed;
    throw refusedBook(path);
}

} // namespace vant
