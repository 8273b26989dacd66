#include "store/keychain_secret_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace vant {

namespace {

// One job on a key, run to its end in a local event loop. A job still running when the wait is
// over is left to delete itself once it ends, since the secret service may still answer it.
template <typename JobType> class JobRun {
public:
    JobRun(const QString& service, const QString& key)
        : job_(new JobType(service)) {
        job_->setAutoDelete(false);
        job_->setKey(key);
    }
    ~JobRun() {
        if (finished_ || !started_)
            delete job_;
        else
            job_->setAutoDelete(true);
    }
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    JobType* operator->() const { return job_; }

    // False when the job took longer than timeout.
    bool run(std::chrono::milliseconds timeout) {
        QEventLoop loop;
        QObject::connect(job_, &QKeychain::Job::finished, &loop, [this, &loop] {
            finished_ = true;
            loop.quit();
        });
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        job_->start();
        started_ = true;
        if (!finished_)
            loop.exec();
        return finished_;
    }

private:
    JobType* job_;
    bool started_ = false;
    bool finished_ = false;
};

bool isReachable(QKeychain::Error error) {
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString& service, std::chrono::milliseconds timeout)
    : service_(service)
    , timeout_(timeout) {}

template <typename Run> bool KeychainSecretStore::answered(Run& job) {
    if (!silent_ && !job.run(timeout_))
        silent_ = true;
    return !silent_;
}

SecretLookup KeychainSecretStore::read(const QString& key) {
    JobRun<QKeychain::ReadPasswordJob> job(service_, key);
    if (!answered(job) || !isReachable(job->error()))
        return {};
    SecretLookup lookup;
    lookup.reachable = true;
    if (job->error() == QKeychain::NoError)
        lookup.password = job->textData();
    return lookup;
}

bool KeychainSecretStore::write(const QString& key, const QString& password) {
    JobRun<QKeychain::WritePasswordJob> job(service_, key);
    job->setTextData(password);
    return answered(job) && job->error() == QKeychain::NoError;
}

bool KeychainSecretStore::remove(const QString& key) {
    JobRun<QKeychain::DeletePasswordJob> job(service_, key);
    return answered(job) && isReachable(job->error());
}

} // namespace vant
