#include "sync/http_login.h"

#include <QCryptographicHash>
#include <QUrl>
#include <algorithm>

namespace vant {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isTokenChar(char c) {
    return !isSpace(c) && c != ',' && c != '=' && c != '"';
}

// A quoted-string with its escapes, or a token; pos moves past it.
QByteArray readValue(const QByteArray& text, qsizetype& pos) {
    QByteArray value;
    if (pos < text.size() && text[pos] == '"') {
        for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
            if (text[pos] == '\\' && pos + 1 < text.size())
                ++pos;
            value += text[pos];
        }
        ++pos;
        return value;
    }
    // A token, or the token68 of a scheme such as Negotiate, whose padding is '='.
    while (pos < text.size() && text[pos] != ',' && !isSpace(text[pos]))
        value += text[pos++];
    return value;
}

QByteArray quoted(const QByteArray& value) {
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

} // namespace

std::vector<LoginChallenge> readLoginChallenges(const QByteArray& fields) {
    std::vector<LoginChallenge> challenges;
    qsizetype pos = 0;
    const QByteArray& text = fields;
    while (pos < text.size()) {
        while (pos < text.size() && (isSpace(text[pos]) || text[pos] == ','))
            ++pos;
        const qsizetype start = pos;
        while (pos < text.size() && isTokenChar(text[pos]))
            ++pos;
        const QByteArray token = text.mid(start, pos - start);
        if (token.isEmpty()) {
            // A stray '=' or '"': what follows it is skipped.
            if (pos < text.size())
                readValue(text, ++pos);
            continue;
        }
        qsizetype after = pos;
        while (after < text.size() && isSpace(text[after]))
            ++after;
        if (after < text.size() && text[after] == '=' && !challenges.empty()) {
            pos = after + 1;
            while (pos < text.size() && isSpace(text[pos]))
                ++pos;
            challenges.back().parameters.insert(token.toLower(), readValue(text, pos));
            continue;
        }
        challenges.push_back({token.toLower(), {}});
    }
    return challenges;
}

std::optional<DigestLogin> DigestLogin::answering(const LoginChallenge& challenge, const QByteArray& cnonce) {
    if (challenge.scheme != "digest")
        return std::nullopt;
    DigestLogin login;
    login.algorithm_ = challenge.parameters.value("algorithm");
    const QByteArray algorithm = login.algorithm_.toUpper();
    if (algorithm.isEmpty() || algorithm == "MD5" || algorithm == "MD5-SESS") {
        login.sha256_ = false;
    } else if (algorithm == "SHA-256" || algorithm == "SHA-256-SESS") {
        login.sha256_ = true;
    } else {
        return std::nullopt;
    }
    login.session_ = algorithm.endsWith("-SESS");
    login.realm_ = challenge.parameters.value("realm");
    login.nonce_ = challenge.parameters.value("nonce");
    login.opaque_ = challenge.parameters.value("opaque");
    if (login.nonce_.isEmpty())
        return std::nullopt;
    if (challenge.parameters.contains("qop")) {
        QList<QByteArray> offered;
        for (const QByteArray& qop : challenge.parameters.value("qop").split(','))
            offered << qop.trimmed().toLower();
        if (offered.contains("auth"))
            login.qop_ = "auth";
        else if (offered.contains("auth-int"))
            login.qop_ = "auth-int";
        else
            return std::nullopt;
    }
    // The session's key takes the client's nonce: without qop there is none to give.
    if (login.session_ && login.qop_.isEmpty())
        return std::nullopt;
    login.cnonce_ = cnonce;
    return login;
}

std::optional<DigestLogin> DigestLogin::answeringBest(const std::vector<LoginChallenge>& challenges,
                                                      const QByteArray& cnonce) {
    std::optional<DigestLogin> best;
    for (const LoginChallenge& challenge : challenges)
        if (std::optional<DigestLogin> login = answering(challenge, cnonce); login && (!best || !best->sha256_))
            best = std::move(login);
    return best;
}

QByteArray DigestLogin::hash(const QByteArray& text) const {
    return QCryptographicHash::hash(text, sha256_ ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
}

QByteArray DigestLogin::authorization(const QString& user, const QString& password, const QByteArray& method,
                                      const QByteArray& uri, const QByteArray& body) {
    const QByteArray username = user.toUtf8();
    QByteArray ha1 = hash(username + ':' + realm_ + ':' + password.toUtf8());
    if (session_)
        ha1 = hash(ha1 + ':' + nonce_ + ':' + cnonce_);
    const QByteArray ha2 = qop_ == "auth-int" ? hash(method + ':' + uri + ':' + hash(body)) : hash(method + ':' + uri);
    const QByteArray count = QByteArray::number(++count_, 16).rightJustified(8, '0');
    const QByteArray response = qop_.isEmpty()
                                    ? hash(ha1 + ':' + nonce_ + ':' + ha2)
                                    : hash(ha1 + ':' + nonce_ + ':' + count + ':' + cnonce_ + ':' + qop_ + ':' + ha2);
    // A name that a quoted string cannot carry goes as RFC 8187 says.
    const bool plain = std::all_of(username.cbegin(), username.cend(),
                                   [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    QByteArray field =
        "Digest " + (plain ? "username=" + quoted(username) : "username*=UTF-8''" + QUrl::toPercentEncoding(user));
    field += ", realm=" + quoted(realm_) + ", uri=" + quoted(uri);
    if (!algorithm_.isEmpty())
        field += ", algorithm=" + algorithm_;
    field += ", nonce=" + quoted(nonce_);
    if (!qop_.isEmpty())
        field += ", nc=" + count + ", cnonce=" + quoted(cnonce_) + ", qop=" + qop_;
    field += ", response=" + quoted(response);
    if (!opaque_.isEmpty())
        field += ", opaque=" + quoted(opaque_);
    return field;
}

} // namespace vant
