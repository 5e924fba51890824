#pragma once

#include "core/utils/logger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class HttpClient;

// The machine's public IP address, asked once per launch of a public echo service, so that it
// can travel with the analytics events.
class IpAddressService {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    explicit IpAddressService(QString echoUrl, std::chrono::milliseconds timeout = defaultTimeout,
                              Logger logger = Logger("korvalen.analytics.ip"));
    ~IpAddressService();
    IpAddressService(const IpAddressService &) = delete;
    IpAddressService &operator=(const IpAddressService &) = delete;

    // None until an answer came.
    const std::optional<QString> &ip() const { return m_ip; }
    // Whether the echo service has been asked in this launch.
    bool hasRequested() const { return m_requested; }

    // Asks the echo service the first time it is called, and does nothing after. An answer
    // that is an IP address becomes ip(); every failure is ignored and changes nothing.
    QCoro::Task<> fetchIpAddress();

private:
    Logger m_log;
    std::optional<QString> m_ip;
    bool m_requested = false;
    // Cleared when the service goes, for a request that ends after it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Its requests are aborted when the service goes, after it is marked gone.
    std::unique_ptr<HttpClient> m_http;
};
