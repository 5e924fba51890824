#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// A reply that arrived: status, headers as sent and the raw body.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;

    // The first header of that name, compared without letter case; empty when missing.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &entry : headers) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};
