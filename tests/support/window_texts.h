#pragma once

#include <QString>

// The main window's texts that the tests look for: the nodes of the index, the titles of its
// lists, and its messages in the "text / title" form of WindowFixture::messageTexts.
namespace vant::test {

inline const QString editingNode = QStringLiteral("Aggiorna Lista Eventi");
inline const QString todayNode = QStringLiteral("Lista Eventi Odierni");
inline const QString storedNode = QStringLiteral("Lista Eventi Memorizzati");
inline const QString byDateNode = QStringLiteral("Lista Eventi per Data");
inline const QString expiredNode = QStringLiteral("Lista Eventi Scaduti");

// The main window's title, which the About box takes.
inline const QString mainTitle = QStringLiteral("Vant - Gestione Scadenze");
// Today's list on the fixture's day, 10 June 2003.
inline const QString todayTitle = QStringLiteral("Lista Eventi Odierni - 10 giugno 2003");
// The list of the date that a node shows as date.
inline QString dateTitle(const QString& date) {
    return QStringLiteral("Lista Eventi Scadenti il ") + date;
}

inline const QString errorBoxTitle = QStringLiteral("Vant - Errore");
inline const QString savedMessage = QStringLiteral("Evento Correttamente Aggiornato. / Vant - Aggiorna Lista Eventi");
inline const QString deletedMessage = QStringLiteral("Evento Eliminato. / Vant - Aggiorna Scadenza Evento");
inline const QString badDateMessage = QStringLiteral("SCADENZA Invalida. / Vant - Aggiorna Lista Eventi");
inline const QString pastDateMessage =
    QStringLiteral("SCADENZA antecedente Data Odierna. / Vant - Aggiorna Lista Eventi");
inline const QString badIntervalMessage =
    QStringLiteral("DA RIPETERE ... Valore Invalido o Mancante. / Vant - Aggiorna Lista Eventi");

} // namespace vant::test
