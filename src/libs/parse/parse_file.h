#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace parse {

// A file stored by the backend, as a column holds it: the server's file name and its URL.
struct ParseFile {
    QString name;
    QUrl url;

    // {"__type": "File", "name": ..., "url": ...}
    QJsonObject toJson() const;
    // None unless the value is a file object with a name.
    static std::optional<ParseFile> fromJson(const QJsonValue &value);

    friend bool operator==(const ParseFile &, const ParseFile &) = default;
};

} // namespace parse
