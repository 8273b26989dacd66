#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace vant {

// One challenge of a WWW-Authenticate field (RFC 7235): its scheme in lower case, and its
// parameters by name in lower case, quoted values unquoted.
struct LoginChallenge {
    QByteArray scheme;
    QHash<QByteArray, QByteArray> parameters;
};

// The challenges of WWW-Authenticate fields: several in one value, or one field a line.
std::vector<LoginChallenge> readLoginChallenges(const QByteArray& fields);

// The answers to one Digest challenge (RFC 7616: MD5, SHA-256 and their -sess forms; qop auth or
// auth-int, or none as in RFC 2069), one a request, each counted against the challenge's nonce.
class DigestLogin {
public:
    // None for a challenge it cannot answer: another scheme or algorithm, a qop it does not know,
    // no nonce. cnonce is the client's nonce for this challenge.
    static std::optional<DigestLogin> answering(const LoginChallenge& challenge, const QByteArray& cnonce);
    // Among challenges, the one to answer: SHA-256 before MD5.
    static std::optional<DigestLogin> answeringBest(const std::vector<LoginChallenge>& challenges,
                                                    const QByteArray& cnonce);

    // The Authorization field's value for a request: uri is its target as sent (path and query),
    // body what it sends (for auth-int).
    QByteArray authorization(const QString& user, const QString& password, const QByteArray& method,
                             const QByteArray& uri, const QByteArray& body);
    const QByteArray& nonce() const { return nonce_; }

private:
    QByteArray hash(const QByteArray& text) const;

    bool sha256_ = false;
    bool session_ = false;
    QByteArray algorithm_; // as the challenge named it, empty when it named none
    QByteArray realm_;
    QByteArray nonce_;
    QByteArray opaque_;
    QByteArray qop_; // "auth", "auth-int", or empty for none
    QByteArray cnonce_;
    int count_ = 0;
};

} // namespace vant
