/*
 * Maps the session store onto one KeyValueBackend entry, with the session bytes kept as Base64
 * text under m_key. A StorageError from the backend is logged here and never reaches the caller:
 * read() then gives no session, and write() and remove() give false.
 */
#include "core/services/keychain_session_store.h"

#include "core/services/storage_error.h"
#include "core/utils/logger.h"

namespace {

// One logger serves every store instance; it is built on first use.
const Logger &logger()
{
    static const Logger instance("korvalen.storage.session");
    return instance;
}

} // namespace

KeychainSessionStore::KeychainSessionStore(std::shared_ptr<KeyValueBackend> backend, QString key)
    : m_backend(std::move(backend))
    , m_key(std::move(key))
{}

// The session is stored as Base64 text: the store keeps text, the session is bytes.
QCoro::Task<std::optional<QByteArray>> KeychainSessionStore::read()
{
    try {
        const std::optional<QString> text = co_await m_backend->read(m_key);
        if (!text)
            co_return std::nullopt;
        // Base64 text is ASCII, so Latin-1 loses nothing. Any decoding error gives no session at
        // all rather than partly decoded bytes.
        const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            logger().warning(QStringLiteral("The stored session is not Base64 text; it is ignored"));
            co_return std::nullopt;
        }
        co_return *decoded;
    } catch (const StorageError &error) {
        logger().warning(error.message());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> KeychainSessionStore::write(QByteArray data)
{
    try {
        co_await m_backend->write(m_key, QString::fromLatin1(data.toBase64()));
        co_return true;
    } catch (const StorageError &error) {
        logger().warning(error.message());
        co_return false;
    }
}

QCoro::Task<bool> KeychainSessionStore::remove()
{
    try {
        co_await m_backend->remove(m_key);
        co_return true;
    } catch (const StorageError &error) {
        logger().warning(error.message());
        co_return false;
    }
}
