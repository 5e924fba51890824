#include "core/services/ip_address_service.h"

#include "core/services/http_client.h"
#include "core/services/http_error.h"

#include <QHostAddress>

namespace {

// An address is a few dozen bytes; a longer answer is not one.
constexpr qint64 maxAnswerBytes = 256;

} // namespace

IpAddressService::IpAddressService(QString echoUrl, std::chrono::milliseconds timeout, Logger logger)
    : m_log(std::move(logger))
    , m_http(std::make_unique<HttpClient>(std::move(echoUrl), HttpHeaders{{"Accept", "text/plain"}}, timeout))
{}

IpAddressService::~IpAddressService()
{
    *m_alive = false;
    m_http->abortAll();
}

QCoro::Task<> IpAddressService::fetchIpAddress()
{
    if (m_requested)
        co_return;
    m_requested = true;
    const std::shared_ptr<bool> alive = m_alive;
    const QString path;
    const QueryParameters noQuery;
    const HttpHeaders noHeaders;
    QByteArray body;
    try {
        const HttpResponse response = co_await m_http->get(path, noQuery, noHeaders, maxAnswerBytes);
        body = response.body;
    } catch (const HttpError &error) {
        if (*alive)
            m_log.debug(QStringLiteral("The public IP address is not known: ") + error.message());
        co_return;
    }
    if (!*alive)
        co_return;
    const QString text = QString::fromUtf8(body).trimmed();
    // Anything but an address (an error page, a captive portal's answer) is not sent along.
    if (QHostAddress(text).isNull()) {
        m_log.debug(QStringLiteral("The IP echo service did not answer with an address"));
        co_return;
    }
    m_ip = text;
}
