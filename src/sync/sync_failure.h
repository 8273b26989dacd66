#pragma once

#include "core/error.h"

namespace vant {

namespace ErrorNumber {
inline constexpr int syncFailed = 3800; // a sync with the calendar server did not finish
} // namespace ErrorNumber

// Why a sync with the calendar server stopped. Each leaves the book and the server so that the
// next sync goes on from there: it may pass.
class SyncFailure : public Error {
public:
    enum class Reason {
        Unreachable,          // no connection, a timeout, the server went away mid-answer
        LoginRefused,         // 401 or 403: a wrong user or password
        ServerError,          // any other answer that is not what the request asks for (5xx, 4xx)
        UnreadableAnswer,     // an answer that does not parse: bad XML, a cut or broken iCalendar
        UntrustedCertificate, // a certificate that neither the system nor the set-up trusts
        NotAllowed,           // plain HTTP to a host that is not on this machine, without --allow-http
        Redirected,           // the server sends the request to another address (which set-up must be given)
        MassDelete,           // the server's listing would delete too many events at once
        Cancelled,            // the program stopped the sync (it is quitting)
    };

    // description is the whole message in Italian, for example "server non raggiungibile (…)".
    // count is how many events a refused mass delete would have deleted.
    SyncFailure(Reason reason, const QString& description, int count = 0)
        : Error(ErrorNumber::syncFailed, description, Kind::Passing)
        , reason_(reason)
        , count_(count) {}

    Reason reason() const { return reason_; }
    // How many events a refused mass delete would have deleted; 0 for any other reason.
    int count() const { return count_; }

private:
    Reason reason_;
    int count_;
};

} // namespace vant
