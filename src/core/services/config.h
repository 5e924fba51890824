#pragma once

#include "core/models/platform.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <stdexcept>

// A setting that is missing, malformed or cannot be read. The message names the setting
// or the file, never a value.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Every value the application is given rather than built with, read once in main before
// any service exists. Sources, later ones winning: built-in defaults (public hosts, no
// secrets), an INI file (--config PATH, else KORVALEN_CONFIG), environment variables.
// An empty value counts as not given.
struct Config {
    QString backendApplicationId;
    QString backendClientKey;
    QString backendServerUrl;
    QString backendLiveQueryUrl;

    QString githubClientId;
    QString githubClientSecret;
    QString githubOAuthUrl;
    QString githubApiUrl;
    QString githubWebHost;

    QString gitlabApiUrl;
    QString gitlabWebHost;
    QString gitlabTokenPageUrl;

    QString bitbucketApiUrl;
    QString bitbucketWebHost;
    QString bitbucketTokenPageUrl;

    QString analyticsToken;
    QString analyticsApiUrl;
    QString ipEchoUrl;

    QString keychainServiceName;

    QString tutorialRepositoryOwner;
    QString tutorialBotEmail;

    QString rightsNotice;

    // The secure kinds accept http and ws only for a loopback host.
    enum class Kind { text, webUrl, socketUrl, secureWebUrl, secureSocketUrl };
    struct Setting {
        const char *section;
        const char *key;
        const char *environmentVariable;
        const char *description;
        const char *defaultValue; // "" when there is none
        bool required;
        bool secret; // never printed or logged
        Kind kind;
        QString Config::*field;
    };
    static std::span<const Setting> settings();

    // Throws ConfigError naming what is missing or malformed. iniPath empty: no file.
    static Config load(const QString &iniPath, const QProcessEnvironment &environment);
    // The file named by the arguments (--config PATH or --config=PATH), else by
    // KORVALEN_CONFIG; "" for none. Throws ConfigError for --config without a path.
    static QString iniPathFrom(const QStringList &arguments, const QProcessEnvironment &environment);
    // The usage and every setting with its INI key, variable and default; no secret values.
    static QString helpText();

    // For main: handles --help and loads the settings. Gives none with exitCode set when
    // the application must stop: 0 after --help, 2 after printing one error line.
    // Arguments it does not know are left to Qt.
    static std::optional<Config> fromCommandLine(int argc, char *argv[], int &exitCode);

    // The public web hosts that account names use.
    PlatformWebHosts webHosts() const;
};
