#pragma once

#include "core/models/platform.h"

#include <QString>
#include <QStringList>
#include <optional>

// The host and path of a repository's address: a web or ssh:// URL, or git's scp form
// "git@host:owner/repo.git", which is no URI but names a repository just as well.
struct RepositoryUrl {
    QString host;             // in lower case; "" for an address without a host
    QStringList pathSegments; // the non-empty segments, decoded

    // None for a text that is neither a URI nor the scp form.
    static std::optional<RepositoryUrl> parse(const QString &text);

    // GitHub, Bitbucket or GitLab by the host's name; GitHub when none matches.
    Platform platform() const;
    // "owner/name" from the first two segments, one trailing ".git" removed; "" with fewer.
    // On GitLab every segment up to the project ("group/sub/app").
    QString fullName() const;
};
