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
    // How long a start-up waits: a locked store asks the user to unlock it, which is not waited for.
    static constexpr std::chrono::milliseconds lockedWait{1000};
    static inline const QString defaultService = QStringLiteral("vant");

    explicit KeychainSecretStore(const QString& service = defaultService,
                                 std::chrono::milliseconds timeout = defaultTimeout);

    SecretLookup read(const QString& key) override;
    bool write(const QString& key, const QString& password) override;
    bool remove(const QString& key) override;

private:
    // Runs the job to its end; false, and no more asking, when the store did not answer in time.
    template <typename JobRun> bool answered(JobRun& job);

    QString service_;
    std::chrono::milliseconds timeout_;
    bool silent_ = false;
};

} // namespace vant
