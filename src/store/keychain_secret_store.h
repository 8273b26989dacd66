#pragma once

#include "store/secret_store.h"

#include <chrono>

namespace vant {

// The desktop's secret store (GNOME Keyring, KWallet) through QtKeychain. Each call waits for
// its answer in a local event loop, for at most the timeout: a missing secret service must not
// hang the caller, and one that has not answered in time is not asked again. Needs a
// QCoreApplication.
class KeychainSecretStore : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};
    static inline const QString defaultService = QStringLiteral("vant");

    explicit KeychainSecretStore(const QString& service = defaultService,
                                 std::chrono::milliseconds timeout = defaultTimeout);

    SecretLookup read(const QString& key) override;
    bool write(const QString& key, const QString& password) override;
    // Takes the entry away; false when no store could be reached. For tests that clean up.
    bool remove(const QString& key);

private:
    // Runs the job to its end; false, and no more asking, when the store did not answer in time.
    template <typename JobRun> bool answered(JobRun& job);

    QString service_;
    std::chrono::milliseconds timeout_;
    bool silent_ = false;
};

} // namespace vant
