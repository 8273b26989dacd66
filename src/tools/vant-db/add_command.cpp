#include "core/typed_input.h"
#include "tools/vant-db/commands.h"
#include "tools/vant-db/locked_book.h"
#include "tools/vant-db/terminal_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <variant>

namespace vant {

namespace {

const QString everyOption = QStringLiteral("every");

struct TypedInterval {
    QString number;
    RepeatUnit unit = RepeatUnit::Days;
};

// The interval as the edit panel's box and drop-down would hold it: --every's number, its unit
// after it or joined to it ("3gg", "1mese").
TypedInterval typedInterval(const QString& value, const std::optional<QString>& unitWord) {
    static const QRegularExpression joined(QStringLiteral(R"(^\s*([+-]?[0-9]+)\s*(\p{L}+)\s*$)"));
    QString number = value;
    std::optional<QString> unit = unitWord;
    if (const QRegularExpressionMatch match = joined.match(value); match.hasMatch()) {
        if (unit)
            throw RefusedValue(QStringLiteral("l'unità di --every è data due volte: %1 %2.")
                                   .arg(terminalLine(value), terminalLine(*unit)));
        number = match.captured(1);
        unit = match.captured(2);
    }
    if (!unit)
        return {number};
    const QString word = unit->toLower();
    if (word == u"gg" || word == u"g" || word == u"giorni" || word == u"giorno")
        return {number};
    if (word == u"mesi" || word == u"mese")
        return {number, RepeatUnit::Months};
    if (word == u"anni" || word == u"anno")
        return {number, RepeatUnit::Years};
    throw RefusedValue(
        QStringLiteral("unità di ripetizione sconosciuta: %1 (gg, mesi o anni).").arg(terminalLine(word)));
}

} // namespace

Command addCommand() {
    Command command;
    command.name = QStringLiteral("add");
    command.help =
        QStringLiteral("Uso: vant-db add DATA TESTO [--every N [gg|mesi|anni]] [--db PERCORSO]\n"
                       "  Aggiunge un evento con scadenza DATA e testo TESTO (tra virgolette se ha spazi) e ne\n"
                       "  scrive l'ID. La data si scrive come nel programma (5/3/2027, 5 marzo 2027, ...) e deve\n"
                       "  venire dopo oggi: i controlli sono quelli del pulsante Salva, e un valore rifiutato ha\n"
                       "  lo stesso messaggio, con codice d'uscita 2. Il programma non deve avere aperto il\n"
                       "  database; alla prossima sincronizzazione l'evento va anche al server di calendario.\n"
                       "  --every N  ripete l'evento ogni N giorni (gg, o nessuna unità), ogni N mesi (mesi)\n"
                       "             nel giorno del mese della scadenza, o l'ultimo del mese quando è più\n"
                       "             corto, oppure ogni N anni (anni).\n");
    command.options = {QCommandLineOption(everyOption, QString(), QStringLiteral("N")), bookOption()};
    command.run = [](const ToolContext& context, const QCommandLineParser& arguments) {
        const QStringList words = arguments.positionalArguments();
        // DATA TESTO, and the unit of --every after them.
        if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && !arguments.isSet(everyOption)))
            return usageError;
        const TypedInterval interval =
            arguments.isSet(everyOption)
                ? typedInterval(arguments.value(everyOption),
                                words.size() == 3 ? std::optional<QString>(words.at(2)) : std::nullopt)
                : TypedInterval{QStringLiteral("0")};
        const std::variant<Event, SaveRefusal> checked = checkSave(
            {.dueDate = words.at(0), .repeatDays = interval.number, .text = words.at(1), .unit = interval.unit},
            context.today());
        if (const auto* event = std::get_if<Event>(&checked); event && event->calendar) {
            LockedBook book(context, bookPath(context, arguments));
            // The sync would send it as repeating every so many days.
            if (book.store().hasSyncAccount())
                throw RefusedValue(QStringLiteral("la ripetizione in mesi o anni non si sincronizza ancora con il "
                                                  "server di calendario: --every conta i giorni (gg)."));
            context.out << book.store().add(*event) << '\n';
            return 0;
        }
        if (const auto* refusal = std::get_if<SaveRefusal>(&checked))
            throw RefusedValue(refusal->message);
        LockedBook book(context, bookPath(context, arguments));
        context.out << book.store().add(std::get<Event>(checked)) << '\n';
        return 0;
    };
    return command;
}

} // namespace vant
