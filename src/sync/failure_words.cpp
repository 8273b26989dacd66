#include "sync/failure_words.h"

#include <QCoreApplication>

namespace vant {

QString networkErrorWords(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
        return QStringLiteral("nessuna risposta");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connessione rifiutata");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("il server ha chiuso la connessione");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("nome del server non trovato");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transport aborts a request only when its time is up
        return QStringLiteral("tempo scaduto");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("connessione cifrata (TLS) non stabilita");
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("rete momentaneamente non disponibile");
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("rete non disponibile");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("richiesta in background non permessa");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("troppi rinvii");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("rinvio a un indirizzo non cifrato");
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("connessione rifiutata dal proxy");
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("il proxy ha chiuso la connessione");
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("proxy non trovato");
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("tempo scaduto con il proxy");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("il proxy chiede un accesso");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("protocollo sconosciuto");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("operazione non valida per il protocollo");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("risposta HTTP non valida");
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("errore del proxy");
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("errore di rete");
    default:
        // The rest come with an answer's HTTP status, which is said instead where there is one.
        return QStringLiteral("errore di rete (codice %1)").arg(int(error));
    }
}

QString xmlErrorWords(const QXmlStreamReader& xml) {
    const QString place = QStringLiteral("alla riga %1, colonna %2").arg(xml.lineNumber()).arg(xml.columnNumber());
    switch (xml.error()) {
    case QXmlStreamReader::NoError:
        return QString();
    case QXmlStreamReader::CustomError:
        return xml.errorString();
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return QStringLiteral("l'XML finisce a metà, %1").arg(place);
    case QXmlStreamReader::UnexpectedElementError:
        return QStringLiteral("elemento XML inatteso %1").arg(place);
    case QXmlStreamReader::NotWellFormedError:
        break;
    }
    // Qt's decoder finds bad bytes a buffer later than they are: their place would mislead.
    if (xml.errorString() == QCoreApplication::translate("QXmlStream", "Encountered incorrectly encoded content."))
        return QStringLiteral("byte che non sono testo nella codifica del documento");
    return QStringLiteral("XML non ben formato %1").arg(place);
}

} // namespace vant
