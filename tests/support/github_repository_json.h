#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One repository as GitHub's /user/repos lists it; no update time when none is given.
inline QJsonObject githubRepositoryJson(int id, const QString &fullName, const std::optional<QString> &updatedAt,
                                        bool isPrivate = false)
{
    QJsonObject repo{{QStringLiteral("id"), id},
                     {QStringLiteral("name"), fullName.section(u'/', 1)},
                     {QStringLiteral("full_name"), fullName},
                     {QStringLiteral("private"), isPrivate},
                     {QStringLiteral("html_url"), QStringLiteral("https://github.com/") + fullName}};
    if (updatedAt)
        repo.insert(QStringLiteral("updated_at"), *updatedAt);
    return repo;
}
