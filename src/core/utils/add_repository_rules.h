#pragma once

#include <QString>
#include <optional>

// The checks of the add-repository dialog as plain functions: which clone addresses are
// accepted, what display name they suggest, and how a local clone's origin is read from
// its git configuration without running git.
namespace AddRepositoryRules {

// The outcome of a check: the accepted remote URL, or the error shown in its place.
struct UrlCheck {
    std::optional<QString> remoteUrl;
    std::optional<QString> error;
};

inline constexpr qint64 kMaxConfigBytes = 1024 * 1024;

// Remote mode: the four accepted forms (HTTP(S), git://, git@host:path, ssh://user@host/path)
// and an owner and name in the path. The accepted URL comes back in its web form.
UrlCheck validateRemoteUrl(const QString &url);

// "owner/name" from the scp form's text after the colon or the first two path segments,
// one trailing ".git" removed; none when there are fewer.
std::optional<QString> extractRepoPath(const QString &url);

// The repository's name suggested for the display-name field.
QString extractDisplayName(const QString &text, bool isLocal);

// The url of the first url line of the first [remote "origin"] section; none without one.
std::optional<QString> extractRemoteUrl(const QString &configText);

// "https://host/owner/repo" for the scp form, ssh:// and git:// addresses, so the host's
// web interface can be reached with it; other texts unchanged.
QString toWebUrl(const QString &url);

// An http(s) URL without "user:password@" before the host; other texts unchanged.
QString withoutUserInfo(const QString &url);

// Local mode: the origin of the clone in `folder`, read from <folder>/.git/config, or
// from the repository that a ".git" file's "gitdir:" line names (worktrees, submodules).
// Only a regular file of at most kMaxConfigBytes is read, and it is opened so that a FIFO
// or device can never block. The origin is checked like a Remote URL.
UrlCheck parseGitConfig(const QString &folder);

} // namespace AddRepositoryRules
