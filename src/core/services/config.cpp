/*
 * Builds a Config from a single table, settingTable. Each row maps one field to its INI section
 * and key, environment variable, description, default, required and secret flags, and value kind.
 * load walks the table in four passes: defaults, INI values, environment values, then validation.
 * fromCommandLine connects helpText, iniPathFrom and load for main and turns a ConfigError into
 * one printed line and an exit code.
 */
#include "core/services/config.h"

#include "core/models/platform.h"

#include <parse/rest_transport.h>

#include <QFile>
#include <QHash>
#include <QUrl>
#include <cstdio>

namespace {

using Kind = Config::Kind;

// The row order sets the order of --help and of the names in error messages. Each row's member
// pointer lets load assign the field without code per field. A Config field with no row is never
// set or checked, so it stays empty.
const Config::Setting settingTable[] = {
    {"backend", "applicationId", "KORVALEN_BACKEND_APPLICATION_ID", "application id of the backend", "", true, false,
     Kind::text, &Config::backendApplicationId},
    {"backend", "clientKey", "KORVALEN_BACKEND_CLIENT_KEY", "client key of the backend", "", true, true, Kind::text,
     &Config::backendClientKey},
    {"backend", "serverUrl", "KORVALEN_BACKEND_SERVER_URL", "REST URL of the backend", "", true, false,
     Kind::secureWebUrl, &Config::backendServerUrl},
    {"backend", "liveQueryUrl", "KORVALEN_BACKEND_LIVE_QUERY_URL", "LiveQuery (web socket) URL of the backend", "",
     true, false, Kind::secureSocketUrl, &Config::backendLiveQueryUrl},

    {"github", "clientId", "KORVALEN_GITHUB_CLIENT_ID", "client id of the GitHub OAuth application (GitHub sign-in)",
     "", false, false, Kind::text, &Config::githubClientId},
    {"github", "clientSecret", "KORVALEN_GITHUB_CLIENT_SECRET",
     "client secret of the GitHub OAuth application (GitHub sign-in)", "", false, true, Kind::text,
     &Config::githubClientSecret},
    {"github", "oauthUrl", "KORVALEN_GITHUB_OAUTH_URL", "GitHub web host of the OAuth sign-in", "https://github.com",
     false, false, Kind::secureWebUrl, &Config::githubOAuthUrl},
    {"github", "apiUrl", "KORVALEN_GITHUB_API_URL", "base URL of the GitHub REST API", "https://api.github.com", false,
     false, Kind::secureWebUrl, &Config::githubApiUrl},
    {"github", "webHost", "KORVALEN_GITHUB_WEB_HOST", "public web host of GitHub (account names)", "github.com", false,
     false, Kind::text, &Config::githubWebHost},

    {"gitlab", "apiUrl", "KORVALEN_GITLAB_API_URL", "base URL of the GitLab REST API v4", "https://gitlab.com/api/v4",
     false, false, Kind::secureWebUrl, &Config::gitlabApiUrl},
    {"gitlab", "webHost", "KORVALEN_GITLAB_WEB_HOST", "public web host of GitLab (account names)", "gitlab.com", false,
     false, Kind::text, &Config::gitlabWebHost},
    {"gitlab", "tokenPageUrl", "KORVALEN_GITLAB_TOKEN_PAGE_URL", "GitLab page for personal access tokens",
     "https://gitlab.com/-/user_settings/personal_access_tokens", false, false, Kind::webUrl,
     &Config::gitlabTokenPageUrl},

    {"bitbucket", "apiUrl", "KORVALEN_BITBUCKET_API_URL", "base URL of the Bitbucket REST API 2.0",
     "https://api.bitbucket.org/2.0", false, false, Kind::secureWebUrl, &Config::bitbucketApiUrl},
    {"bitbucket", "webHost", "KORVALEN_BITBUCKET_WEB_HOST", "public web host of Bitbucket (account names)",
     "bitbucket.org", false, false, Kind::text, &Config::bitbucketWebHost},
    {"bitbucket", "tokenPageUrl", "KORVALEN_BITBUCKET_TOKEN_PAGE_URL", "Atlassian account page for API tokens",
     "https://id.atlassian.com/manage-profile/security/api-tokens", false, false, Kind::webUrl,
     &Config::bitbucketTokenPageUrl},

    {"analytics", "token", "KORVALEN_ANALYTICS_TOKEN", "analytics project token", "", false, true, Kind::text,
     &Config::analyticsToken},
    {"analytics", "apiUrl", "KORVALEN_ANALYTICS_API_URL", "analytics API host", "https://api.mixpanel.com", false,
     false, Kind::secureWebUrl, &Config::analyticsApiUrl},
    {"analytics", "ipEchoUrl", "KORVALEN_ANALYTICS_IP_ECHO_URL", "public IP-address echo service",
     "https://api.ipify.org", false, false, Kind::secureWebUrl, &Config::ipEchoUrl},

    {"keychain", "serviceName", "KORVALEN_KEYCHAIN_SERVICE_NAME", "service name of the Keychain entries", "Korvalen",
     false, false, Kind::text, &Config::keychainServiceName},

    {"tutorial", "repositoryOwner", "KORVALEN_TUTORIAL_REPOSITORY_OWNER", "GitHub owner of the tutorial repository", "",
     false, false, Kind::text, &Config::tutorialRepositoryOwner},
    {"tutorial", "botEmail", "KORVALEN_TUTORIAL_BOT_EMAIL", "e-mail address of the tutorial bot's backend user", "",
     false, false, Kind::text, &Config::tutorialBotEmail},

    {"about", "rightsNotice", "KORVALEN_ABOUT_RIGHTS_NOTICE", "rights holder's notice in the about box", "", false,
     false, Kind::text, &Config::rightsNotice},
};

// Read by iniPathFrom only when the arguments contain no --config option.
const QString configVariable = QStringLiteral("KORVALEN_CONFIG");

QString iniName(const Config::Setting &setting)
{
    return QStringLiteral("[%1] %2").arg(QLatin1String(setting.section), QLatin1String(setting.key));
}

QString settingName(const Config::Setting &setting)
{
    // Example: section "bitbucket", key "apiUrl" gives "[bitbucket] apiUrl
    // (KORVALEN_BITBUCKET_API_URL)", the form used in every error list.
    return QStringLiteral("%1 (%2)").arg(iniName(setting), QLatin1String(setting.environmentVariable));
}

// A small INI reader: "[section]" lines, "key = value" lines, ";" and "#" comments, and
// optional double quotes around a value. QSettings is not used: it turns a value with a
// comma into a list and reads backslashes as escapes.
QHash<QString, QString> readIni(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConfigError(QStringLiteral("cannot read the configuration file %1: %2").arg(path, file.errorString()));
    // Keys are "section/key". A key before any section header is stored as "/key", which no table
    // row looks up. A repeated key keeps the later line's value, because insert replaces.
    QHash<QString, QString> values; // "section/key"
    QString section;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Comments are recognised only at the start of a line. "key = v ; note" keeps "v ; note"
        // as the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 when there is no "=" and 0 for a line such as "= x" with no key; both throw and
        // report the line number, counted from 1.
        if (eq <= 0)
            throw ConfigError(QStringLiteral("configuration file %1, line %2: expected key=value or [section]")
                                  .arg(path)
                                  .arg(lineNumber));
        QString value = line.mid(eq + 1).trimmed();
        // Only one pair of outer quotes is removed, and nothing inside is unescaped. A value of ""
        // in quotes becomes empty, which load treats as not given. The size check keeps a lone
        // quote character as it is.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(section + QLatin1Char('/') + line.left(eq).trimmed(), value);
    }
    return values;
}

bool isUrlOfKind(const QString &text, Kind kind)
{
    const QUrl url(text, QUrl::StrictMode);
    // Parsed strictly and a host is required. "example.com" with no scheme parses as a path with
    // an empty host, so it fails.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    // The socket kinds accept ws or wss, and the web kinds accept http or https. Whether plain
    // http or ws is allowed for the secure kinds is checked separately in load.
    if (kind == Kind::socketUrl || kind == Kind::secureSocketUrl)
        return scheme == QLatin1String("ws") || scheme == QLatin1String("wss");
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void printLine(FILE *stream, const QString &text)
{
    // Converted to the local 8-bit encoding so the terminal shows the text as the system expects.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

std::span<const Config::Setting> Config::settings()
{
    return settingTable;
}

Config Config::load(const QString &iniPath, const QProcessEnvironment &environment)
{
    Config config;
    for (const Setting &setting : settings())
        config.*setting.field = QString::fromUtf8(setting.defaultValue);

    if (!iniPath.isEmpty()) {
        const QHash<QString, QString> ini = readIni(iniPath);
        for (const Setting &setting : settings()) {
            const QString value =
                ini.value(QLatin1String(setting.section) + QLatin1Char('/') + QLatin1String(setting.key));
            // An empty INI value such as "key =" leaves the default in place.
            if (!value.isEmpty())
                config.*setting.field = value;
        }
    }

    for (const Setting &setting : settings()) {
        const QString value = environment.value(QLatin1String(setting.environmentVariable));
        // An empty environment variable likewise cannot clear a value from the INI file or a
        // default.
        if (!value.isEmpty())
            config.*setting.field = value;
    }

    QStringList missing;
    QStringList malformed;
    QStringList unencrypted;
    // Every setting is checked before anything is thrown, so one run lists all problems of a kind.
    // Only the first non-empty list is thrown, in the order missing, malformed, unencrypted. An
    // empty optional setting passes, and a URL is checked for encryption only after it has parsed.
    for (const Setting &setting : settings()) {
        const QString &value = config.*setting.field;
        if (value.isEmpty()) {
            if (setting.required)
                missing.append(settingName(setting));
        } else if (setting.kind != Kind::text && !isUrlOfKind(value, setting.kind)) {
            malformed.append(settingName(setting));
        } else if ((setting.kind == Kind::secureWebUrl || setting.kind == Kind::secureSocketUrl)
                   && parse::refuseInsecureUrl(QUrl(value))) {
            // Tokens, credentials and the OAuth secret would travel in clear (and the backend
            // client would refuse every request): better to say so before starting.
            unencrypted.append(settingName(setting));
        }
    }
    if (!missing.isEmpty())
        throw ConfigError(QStringLiteral("missing required settings: %1 (see --help)").arg(missing.join(u", ")));
    if (!malformed.isEmpty())
        throw ConfigError(
            QStringLiteral("settings that are not valid URLs: %1 (see --help)").arg(malformed.join(u", ")));
    if (!unencrypted.isEmpty())
        throw ConfigError(QStringLiteral("settings that must use https or wss (http and ws only for this machine): %1 "
                                         "(see --help)")
                              .arg(unencrypted.join(u", ")));
    return config;
}

QString Config::iniPathFrom(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString option = QStringLiteral("--config");
    // The search starts at index 1 to skip the program name, and the first --config found wins.
    // "--config" as the last argument, or followed by an empty argument, throws.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == option) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                throw ConfigError(QStringLiteral("--config needs the path of an INI file"));
            return arguments[i + 1];
        }
        // "--config=" with nothing after it throws. "--config=a=b" gives the path "a=b", and
        // "--configx" is not taken as the option.
        if (argument.startsWith(option + QLatin1Char('='))) {
            QString path = argument.mid(option.size() + 1);
            if (path.isEmpty())
                throw ConfigError(QStringLiteral("--config needs the path of an INI file"));
            return path;
        }
    }
    // Gives "" when the variable is unset, and load treats that as no file.
    return environment.value(configVariable);
}

QString Config::helpText()
{
    QString text = QStringLiteral("Usage: korvalen [--config PATH] [--help]\n"
                                  "\n"
                                  "Settings come from built-in defaults, then an INI file (--config PATH, else the\n"
                                  "file named by KORVALEN_CONFIG), then environment variables; a later source wins\n"
                                  "and an empty value counts as not given. Settings:\n");
    for (const Setting &setting : settings()) {
        text +=
            QStringLiteral("\n  %1, %2\n      %3")
                .arg(iniName(setting), QLatin1String(setting.environmentVariable), QLatin1String(setting.description));
        // Secret settings never show their default. For the others, *defaultValue is non-zero only
        // when the default text is non-empty.
        if (setting.required)
            text += QStringLiteral("; required");
        if (setting.secret)
            text += QStringLiteral("; secret, never shown");
        else if (*setting.defaultValue)
            text += QStringLiteral("; default %1").arg(QLatin1String(setting.defaultValue));
    }
    text += QLatin1Char('\n');
    return text;
}

std::optional<Config> Config::fromCommandLine(int argc, char *argv[], int &exitCode)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Checked before any loading, so --help works even when the configuration is missing or
    // broken.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        exitCode = 0;
        return std::nullopt;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    try {
        // Only ConfigError is caught here; any other exception reaches main.
        return load(iniPathFrom(arguments, environment), environment);
    } catch (const ConfigError &error) {
        printLine(stderr, QStringLiteral("korvalen: ") + error.message());
        exitCode = 2;
        return std::nullopt;
    }
}

PlatformWebHosts Config::webHosts() const
{
    // The values go in by position: GitHub, Bitbucket, then GitLab.
    return PlatformWebHosts{githubWebHost, bitbucketWebHost, gitlabWebHost};
}
