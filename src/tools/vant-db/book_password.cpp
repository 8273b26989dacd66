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

QString openWithBookPassword(const ToolContext& context, const QString& path, const BookOpening& open) {
    if (!context.sources || !QFileInfo(path).isFile()) {
        const QString password = context.password(path);
        open(password);
        return password;
    }
    // No password opens what is plainly no book: neither the store nor the user is asked.
    if (isPlainlyNoBook(path))
        throw refusedBook(path);
    const auto opens = [&open](const QString& password) {
        try {
            open(password);
            return true;
        } catch (const Error& failure) {
            if (!refusesKey(failure))
                throw;
            return false;
        }
    };
    if (const std::optional<QString> found = context.sources->find(path, opens))
        return *found;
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
