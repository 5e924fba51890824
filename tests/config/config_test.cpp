// The settings: their sources and precedence, the start-up errors and the help text, also
// through the application binary.
#include "core/models/account.h"
#include "core/services/config.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Values that must never appear in any output.
const QString clientKeySecret = QStringLiteral("ck-SECRET-7f3a");
const QString githubSecret = QStringLiteral("gh-SECRET-91b2");
const QString analyticsSecret = QStringLiteral("an-SECRET-0c4d");

const QString backendIni = QStringLiteral("[backend]\n"
                                          "applicationId=korvalen-dev\n"
                                          "clientKey=korvalen-dev-client-key\n"
                                          "serverUrl=http://127.0.0.1:1337/parse\n"
                                          "liveQueryUrl=ws://127.0.0.1:1337/parse\n");

QProcessEnvironment backendEnvironment()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVALEN_BACKEND_APPLICATION_ID"), QStringLiteral("app"));
    env.insert(QStringLiteral("KORVALEN_BACKEND_CLIENT_KEY"), clientKeySecret);
    env.insert(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"), QStringLiteral("https://backend.example/parse/"));
    env.insert(QStringLiteral("KORVALEN_BACKEND_LIVE_QUERY_URL"), QStringLiteral("wss://backend.example/parse"));
    return env;
}

// Loads the settings and returns the message of the ConfigError that load throws, or an empty
// string when loading succeeds, so one comparison covers both the accepted and the refused case;
// any other exception still propagates.
QString configError(const QString &iniPath, const QProcessEnvironment &env)
{
    try {
        Config::load(iniPath, env);
    } catch (const ConfigError &error) {
        return error.message();
    }
    return QString();
}

// Outcome of one run of the application binary; exitCode stays -1, and both outputs stay empty,
// when the process does not finish normally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The given environment replaces the whole child environment, so PATH is copied in to let the
// binary find what it needs, and the offscreen platform lets it start without a display.
Run runApplication(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    QProcessEnvironment full = env;
    full.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    full.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(full);
    // Runs the binary whose path is given by KORVALEN_BINARY.
    process.start(QStringLiteral(KORVALEN_BINARY), arguments);
    Run run;
    // Waits at most 60 seconds; a timeout or a crash kills the process and returns the Run
    // untouched, with exit code -1, which then fails any comparison against a real code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Called on every output the tests capture: error messages, standard error and the help text.
void verifyNoSecret(const QString &output)
{
    for (const QString &secret : {clientKeySecret, githubSecret, analyticsSecret})
        QVERIFY2(!output.contains(secret), qPrintable(output));
}

} // namespace

// Each test loads settings from a written ini file and a hand-built environment, or runs the real
// binary, and checks the resulting values or the exact error text.
class ConfigTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void laterSourcesWin_data();
    void laterSourcesWin();
    void backendScriptFileIsEnough();
    void defaultsAreThePublicHosts();
    void iniFileIsChosen_data();
    void iniFileIsChosen();
    void missingRequiredSettingsAreNamed();
    void malformedSettingsFailClearly_data();
    void malformedSettingsFailClearly();
    void hostsThatGetSecretsNeedEncryption_data();
    void hostsThatGetSecretsNeedEncryption();
    void applicationStopsWithExitCodeTwo_data();
    void applicationStopsWithExitCodeTwo();
    void helpListsEverySettingWithoutSecrets();
    void webHostsReachAccountNames();

private:
    QString writeIni(const QString &text);
    // Replaced before each test row, which gives every row an empty directory of its own; the
    // replaced QTemporaryDir removes the previous one.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A directory that cannot be created fails the row here, before any ini file is written into it.
void ConfigTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Always the same file name in the row's directory; Truncate replaces whatever an earlier write in
// the same row left there. A file that cannot be opened gives an empty path.
QString ConfigTest::writeIni(const QString &text)
{
    const QString path = m_dir->filePath(QStringLiteral("korvalen.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(text.toUtf8());
    return path;
}

void ConfigTest::laterSourcesWin_data()
{
    // A setting with a built-in default: the GitHub web host.
    QTest::addColumn<std::optional<QString>>("inFile");
    QTest::addColumn<std::optional<QString>>("inEnvironment");
    QTest::addColumn<QString>("expected");
    const std::optional<QString> none;
    const std::optional<QString> file(QStringLiteral("file.example"));
    const std::optional<QString> variable(QStringLiteral("env.example"));
    const std::optional<QString> empty{QString()};
    QTest::newRow("default") << none << none << QStringLiteral("github.com");
    QTest::newRow("file over default") << file << none << QStringLiteral("file.example");
    QTest::newRow("environment over default") << none << variable << QStringLiteral("env.example");
    QTest::newRow("environment over file") << file << variable << QStringLiteral("env.example");
    // An environment variable set to an empty string counts as not set, so the file's value shows
    // through.
    QTest::newRow("empty variable is not given") << file << empty << QStringLiteral("file.example");
    // An empty value in the file counts as not set too, so the built-in default shows through.
    QTest::newRow("empty file value is not given") << empty << none << QStringLiteral("github.com");
}

// The backend settings come from the environment in every row, so only the GitHub web host varies
// between rows.
void ConfigTest::laterSourcesWin()
{
    QFETCH(std::optional<QString>, inFile);
    QFETCH(std::optional<QString>, inEnvironment);
    QFETCH(QString, expected);
    // The leading line starting with a semicolon and the spaces around = in the line below also
    // exercise the parser's handling of comment lines and padding.
    QString ini = QStringLiteral("; set by hand\n[github]\n");
    // An empty optional leaves the key out of the file entirely, whereas an empty string writes
    // "webHost = " with nothing after it.
    if (inFile)
        ini += QStringLiteral("webHost = %1\n").arg(*inFile);
    QProcessEnvironment env = backendEnvironment();
    if (inEnvironment)
        env.insert(QStringLiteral("KORVALEN_GITHUB_WEB_HOST"), *inEnvironment);
    QCOMPARE(Config::load(writeIni(ini), env).githubWebHost, expected);
}

// The ini file alone, with an empty environment, must supply all four backend settings, and an
// environment variable then overrides just the one it names.
void ConfigTest::backendScriptFileIsEnough()
{
    const QString path = writeIni(backendIni);
    const Config config = Config::load(path, QProcessEnvironment());
    QCOMPARE(config.backendApplicationId, QStringLiteral("korvalen-dev"));
    QCOMPARE(config.backendClientKey, QStringLiteral("korvalen-dev-client-key"));
    QCOMPARE(config.backendServerUrl, QStringLiteral("http://127.0.0.1:1337/parse"));
    QCOMPARE(config.backendLiveQueryUrl, QStringLiteral("ws://127.0.0.1:1337/parse"));

    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"), QStringLiteral("https://other.example/parse/"));
    QCOMPARE(Config::load(path, env).backendServerUrl, QStringLiteral("https://other.example/parse/"));
}

// With no file, only the backend environment: every setting not given falls back to its built-in
// default.
void ConfigTest::defaultsAreThePublicHosts()
{
    const Config config = Config::load(QString(), backendEnvironment());
    QCOMPARE(config.githubOAuthUrl, QStringLiteral("https://github.com"));
    QCOMPARE(config.githubApiUrl, QStringLiteral("https://api.github.com"));
    QCOMPARE(config.gitlabApiUrl, QStringLiteral("https://gitlab.com/api/v4"));
    QCOMPARE(config.bitbucketApiUrl, QStringLiteral("https://api.bitbucket.org/2.0"));
    QCOMPARE(config.bitbucketWebHost, QStringLiteral("bitbucket.org"));
    QCOMPARE(config.keychainServiceName, QStringLiteral("Korvalen"));
    // No secret is built in.
    for (const Config::Setting &setting : Config::settings()) {
        if (setting.secret)
            QVERIFY2(QString::fromUtf8(setting.defaultValue).isEmpty(), setting.key);
    }
    QVERIFY(config.githubClientSecret.isEmpty());
    QVERIFY(config.analyticsToken.isEmpty());
}

void ConfigTest::iniFileIsChosen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("path");
    const QString app = QStringLiteral("korvalen");
    QTest::newRow("none") << QStringList{app} << QString() << QString();
    QTest::newRow("variable") << QStringList{app} << QStringLiteral("/e.ini") << QStringLiteral("/e.ini");
    QTest::newRow("option over variable") << QStringList{app, QStringLiteral("--config"), QStringLiteral("/o.ini")}
                                          << QStringLiteral("/e.ini") << QStringLiteral("/o.ini");
    QTest::newRow("option with =") << QStringList{app, QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                  QStringLiteral("--config=/o.ini")}
                                   << QString() << QStringLiteral("/o.ini");
}

// The option outranks the KORVALEN_CONFIG variable, and with neither one set the path is empty.
void ConfigTest::iniFileIsChosen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    QFETCH(QString, path);
    QProcessEnvironment env;
    if (!variable.isEmpty())
        env.insert(QStringLiteral("KORVALEN_CONFIG"), variable);
    QCOMPARE(Config::iniPathFrom(arguments, env), path);
    // A --config at the end, with no value after it, is refused by throwing rather than being read
    // as an empty path.
    QVERIFY_THROWS_EXCEPTION(ConfigError, Config::iniPathFrom({QStringLiteral("k"), QStringLiteral("--config")}, env));
}

// The application id and client key still come from the environment; the two missing settings are
// named together in one message, in settings order, each with its section, key and variable.
void ConfigTest::missingRequiredSettingsAreNamed()
{
    QProcessEnvironment env = backendEnvironment();
    env.remove(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"));
    env.remove(QStringLiteral("KORVALEN_BACKEND_LIVE_QUERY_URL"));
    QCOMPARE(configError(QString(), env),
             QStringLiteral("missing required settings: [backend] serverUrl (KORVALEN_BACKEND_SERVER_URL), "
                            "[backend] liveQueryUrl (KORVALEN_BACKEND_LIVE_QUERY_URL) (see --help)"));
}

void ConfigTest::malformedSettingsFailClearly_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("message");
    QTest::newRow("not key=value") << QStringLiteral("[backend]\n%1\n").arg(clientKeySecret)
                                   << QStringLiteral("line 7: expected key=value or [section]");
    // These URL rows end at the setting's name and are matched with contains, so any text after it
    // is left unchecked.
    QTest::newRow("server URL without scheme")
        << QStringLiteral("[backend]\nserverUrl=backend.example/parse\n")
        << QStringLiteral("settings that are not valid URLs: [backend] serverUrl (KORVALEN_BACKEND_SERVER_URL)");
    // https is not accepted for the LiveQuery URL: it is reported as not a valid URL rather than
    // as unencrypted.
    QTest::newRow("LiveQuery over http")
        << QStringLiteral("[backend]\nliveQueryUrl=https://backend.example/parse\n")
        << QStringLiteral("settings that are not valid URLs: [backend] liveQueryUrl (KORVALEN_BACKEND_LIVE_QUERY_URL)");
    // Plain http and ws would carry the session token in clear: only to this machine.
    const QString unencrypted =
        QStringLiteral("settings that must use https or wss (http and ws only for this machine): ");
    QTest::newRow("server over http to another host")
        << QStringLiteral("[backend]\nserverUrl=http://backend.example/parse\n")
        << unencrypted + QStringLiteral("[backend] serverUrl (KORVALEN_BACKEND_SERVER_URL) (see --help)");
    QTest::newRow("LiveQuery over ws to another host")
        << QStringLiteral("[backend]\nliveQueryUrl=ws://10.0.0.5:1337/parse\n")
        << unencrypted + QStringLiteral("[backend] liveQueryUrl (KORVALEN_BACKEND_LIVE_QUERY_URL) (see --help)");
    // A name that starts like a loopback address is still another host, so plain http to it is
    // refused.
    QTest::newRow("a host named like loopback")
        << QStringLiteral("[backend]\nserverUrl=http://127.0.0.1.example/parse\n")
        << unencrypted + QStringLiteral("[backend] serverUrl (KORVALEN_BACKEND_SERVER_URL) (see --help)");
}

void ConfigTest::malformedSettingsFailClearly()
{
    QFETCH(QString, ini);
    QFETCH(QString, message);
    // The file's values win over nothing: the backend's other settings come from the file too.
    const QString error = configError(writeIni(backendIni + ini), QProcessEnvironment());
    // Matched with contains, so the row's message only has to appear somewhere in the error.
    QVERIFY2(error.contains(message), qPrintable(error));
    verifyNoSecret(error);
}

void ConfigTest::hostsThatGetSecretsNeedEncryption_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("name"); // how the error names the setting
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    // Tokens, Bitbucket credentials, the OAuth client secret and the analytics token go to
    // these hosts: plain http only to this machine, for development.
    const struct {
        const char *variable;
        const char *name;
    } settings[] = {{"KORVALEN_GITHUB_OAUTH_URL", "[github] oauthUrl"},
                    {"KORVALEN_GITHUB_API_URL", "[github] apiUrl"},
                    {"KORVALEN_GITLAB_API_URL", "[gitlab] apiUrl"},
                    {"KORVALEN_BITBUCKET_API_URL", "[bitbucket] apiUrl"},
                    {"KORVALEN_ANALYTICS_API_URL", "[analytics] apiUrl"},
                    {"KORVALEN_ANALYTICS_IP_ECHO_URL", "[analytics] ipEchoUrl"}};
    // Three rows for each of the six settings, named after the variable and the case, for example
    // "KORVALEN_GITHUB_API_URL, https", plus the two rows added after the loop: twenty rows in
    // all.
    for (const auto &setting : settings) {
        const auto row = [&](const char *what, const char *value, bool refused) {
            QTest::addRow("%s, %s", setting.variable, what)
                << QString::fromLatin1(setting.variable) << QString::fromLatin1(setting.name)
                << QString::fromLatin1(value) << refused;
        };
        row("http to another host", "http://git.example.net/api", true);
        row("http to this machine", "http://127.0.0.1:8080/api", false);
        row("https", "https://git.example.net/api", false);
    }
    // The name localhost counts as this machine, just like a loopback address.
    QTest::newRow("http to localhost") << "KORVALEN_GITHUB_API_URL"
                                       << "[github] apiUrl"
                                       << "http://localhost:8080/api" << false;
    // A private network address is still another machine, so plain http to it is refused.
    QTest::newRow("http to a private address") << "KORVALEN_GITLAB_API_URL"
                                               << "[gitlab] apiUrl"
                                               << "http://10.0.0.5/api/v4" << true;
}

void ConfigTest::hostsThatGetSecretsNeedEncryption()
{
    QFETCH(QString, variable);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    QProcessEnvironment env = backendEnvironment();
    env.insert(variable, value);
    // The backend environment is already encrypted, so a refusal must name only the one setting
    // this row changed, and the whole message is compared exactly.
    const QString error = configError(QString(), env);
    if (!refused) {
        QCOMPARE(error, QString());
        return;
    }
    QCOMPARE(error,
             QStringLiteral("settings that must use https or wss (http and ws only for this machine): %1 (%2) "
                            "(see --help)")
                 .arg(name, variable));
}

void ConfigTest::applicationStopsWithExitCodeTwo_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("withConfigOption");
    QTest::addColumn<QString>("message");
    // The file gives the client key but no server URL, and the server URL is also removed from the
    // environment below, so it is missing from every source.
    QTest::newRow("server URL missing") << QStringLiteral("[backend]\nclientKey=%1\n").arg(clientKeySecret) << true
                                        << QStringLiteral("korvalen: missing required settings: [backend] "
                                                          "serverUrl (KORVALEN_BACKEND_SERVER_URL) (see --help)\n");
    // An empty ini means nothing is written, so --config points at absent.ini, which does not
    // exist.
    QTest::newRow("unreadable file") << QString() << true
                                     << QStringLiteral("korvalen: cannot read the configuration file ");
    QTest::newRow("malformed line") << QStringLiteral("[github]\nclientSecret %1\n").arg(githubSecret) << true
                                    << QStringLiteral("line 2: expected key=value or [section]\n");
    // Without --config, and with KORVALEN_CONFIG absent from the environment, no file is read, and
    // the missing server URL is what stops start-up.
    QTest::newRow("no file at all") << QString() << false << QStringLiteral("korvalen: missing required settings: ");
}

void ConfigTest::applicationStopsWithExitCodeTwo()
{
    QFETCH(QString, ini);
    QFETCH(bool, withConfigOption);
    QFETCH(QString, message);
    // The two secrets are put into the environment only so that verifyNoSecret can show that the
    // error does not leak them.
    QProcessEnvironment env = backendEnvironment();
    env.remove(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"));
    env.insert(QStringLiteral("KORVALEN_GITHUB_CLIENT_SECRET"), githubSecret);
    env.insert(QStringLiteral("KORVALEN_ANALYTICS_TOKEN"), analyticsSecret);
    const QString path = ini.isEmpty() ? m_dir->filePath(QStringLiteral("absent.ini")) : writeIni(ini);
    const QStringList arguments = withConfigOption ? QStringList{QStringLiteral("--config"), path} : QStringList();

    const Run run = runApplication(arguments, env);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The error has to be exactly one line on standard error, with nothing written to standard
    // output.
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    verifyNoSecret(run.err);
}

void ConfigTest::helpListsEverySettingWithoutSecrets()
{
    QProcessEnvironment env = backendEnvironment();
    env.insert(QStringLiteral("KORVALEN_GITHUB_CLIENT_SECRET"), githubSecret);
    env.insert(QStringLiteral("KORVALEN_ANALYTICS_TOKEN"), analyticsSecret);
    const Run run = runApplication({QStringLiteral("--help")}, env);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // The printed help must equal Config::helpText, and every setting must appear in it as
    // "[section] key, VARIABLE".
    QCOMPARE(run.out, Config::helpText());
    for (const Config::Setting &setting : Config::settings()) {
        QVERIFY2(run.out.contains(QStringLiteral("[%1] %2, %3")
                                      .arg(QLatin1String(setting.section), QLatin1String(setting.key),
                                           QLatin1String(setting.environmentVariable))),
                 setting.key);
    }
    QVERIFY(run.out.contains(QStringLiteral("KORVALEN_CONFIG")));
    verifyNoSecret(run.out);
}

// The GitLab web host set in the environment shows up in GitLab account names; GitHub keeps its
// default, and without the variable GitLab falls back to gitlab.com.
void ConfigTest::webHostsReachAccountNames()
{
    QProcessEnvironment env = backendEnvironment();
    env.insert(QStringLiteral("KORVALEN_GITLAB_WEB_HOST"), QStringLiteral("gitlab.example"));
    const PlatformWebHosts configured = Config::load(QString(), env).webHosts();
    Account gitlab = Account::createGitlabAccount(QStringLiteral("t"));
    gitlab.username = QStringLiteral("ann");
    QCOMPARE(gitlab.getAccountName(configured), QStringLiteral("ann@gitlab.example"));
    QCOMPARE(Account::createGithubAccount(QStringLiteral("ann")).getAccountName(configured),
             QStringLiteral("ann@github.com"));
    const PlatformWebHosts defaults = Config::load(QString(), backendEnvironment()).webHosts();
    QCOMPARE(gitlab.getAccountName(defaults), QStringLiteral("ann@gitlab.com"));
}

QTEST_GUILESS_MAIN(ConfigTest)
#include "config_test.moc"
