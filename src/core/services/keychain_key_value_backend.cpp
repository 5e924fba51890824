#include "core/services/keychain_key_value_backend.h"

#include "core/services/storage_error.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>
#include <memory>

namespace {

// The job is deleted from the event loop: it may still be inside the emission of its
// finished signal when the awaiting coroutine ends.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, DeleteLater> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<JobType, DeleteLater> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it to finish. The connection is made before the start, so
// a job that fails at once is still seen.
QCoro::Task<> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

[[noreturn]] void fail(const char *action, const QString &key, const QKeychain::Job &job)
{
    QString reason = job.errorString();
    if (reason.isEmpty())
        reason = QStringLiteral("error %1").arg(int(job.error()));
    throw StorageError(
        QStringLiteral("Could not %1 \"%2\" in the Keychain: %3").arg(QLatin1String(action), key, reason));
}

} // namespace

KeychainKeyValueBackend::KeychainKeyValueBackend(QString serviceName) : m_serviceName(std::move(serviceName)) {}

QCoro::Task<std::optional<QString>> KeychainKeyValueBackend::read(QString key)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, key);
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        fail("read", key, *job);
    }
}

QCoro::Task<> KeychainKeyValueBackend::write(QString key, QString value)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail("write", key, *job);
}

QCoro::Task<> KeychainKeyValueBackend::remove(QString key)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("remove", key, *job);
}
