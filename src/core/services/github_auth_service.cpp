#include "core/services/github_auth_service.h"

#include "core/services/web_authenticator.h"
#include "core/errors/exception.h"
#include "core/utils/startup_error.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const HttpHeaders jsonPost = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};

QString stringOf(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

GithubAuthService::GithubAuthService(Settings settings, WebAuthenticator &web, Logger logger,
                                     std::function<QString()> randomText)
    : m_settings(std::move(settings))
    , m_web(web)
    , m_log(std::move(logger))
    , m_randomText(randomText ? std::move(randomText) : std::function<QString()>(&GithubAuthService::randomUrlSafeText))
    , m_oauth(std::make_unique<HttpClient>(m_settings.oauthUrl))
    , m_api(std::make_unique<HttpClient>(m_settings.apiUrl))
{
}

GithubAuthService::~GithubAuthService() = default;

QString GithubAuthService::randomUrlSafeText()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GithubAuthService::codeChallenge(const QString &codeVerifier)
{
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl GithubAuthService::authorizeUrl(const QString &login, const QString &state, const QString &codeVerifier) const
{
    QString target = m_settings.oauthUrl;
    while (target.endsWith(u'/'))
        target.chop(1);
    target += u"/login/oauth/authorize"_s;
    const QList<std::pair<QString, QString>> query = {
        {u"client_id"_s, m_settings.clientId},
        {u"redirect_uri"_s, redirectUri},
        {u"scope"_s, u"repo"_s},
        {u"login"_s, login},
        {u"state"_s, state},
        {u"code_challenge"_s, codeChallenge(codeVerifier)},
        {u"code_challenge_method"_s, u"S256"_s},
    };
    for (qsizetype i = 0; i < query.size(); ++i) {
        target += i == 0 ? u'?' : u'&';
        target += HttpClient::encodeComponent(query[i].first) + u'=' + HttpClient::encodeComponent(query[i].second);
    }
    return QUrl::fromEncoded(target.toUtf8(), QUrl::StrictMode);
}

QCoro::Task<std::optional<Account>> GithubAuthService::authenticateAccount(Account account)
{
    if (m_settings.clientId.isEmpty() || m_settings.clientSecret.isEmpty())
        throw Exception(u"GitHub sign-in is not set up: the OAuth client id and secret are missing"_s);
    const QString state = m_randomText();
    const QString codeVerifier = m_randomText();
    const QUrl url = authorizeUrl(account.username, state, codeVerifier);
    const QUrl callback = co_await m_web.authenticate(url, callbackScheme);

    const QUrlQuery query(callback);
    // An answer that does not carry this sign-in's state was not asked for by it.
    if (query.queryItemValue(u"state"_s, QUrl::FullyDecoded) != state)
        throw Exception(u"Authorization failed: the answer does not belong to this sign-in"_s);
    const QString code = query.queryItemValue(u"code"_s, QUrl::FullyDecoded);
    if (code.isEmpty())
        throw Exception(u"Authorization failed: no code returned"_s);
    Account signedIn = co_await _exchangeCodeForToken(code, codeVerifier);
    co_return signedIn;
}

QCoro::Task<QJsonObject> GithubAuthService::postToTokenEndpoint(QJsonObject body)
{
    const QString path = u"/login/oauth/access_token"_s;
    const QByteArray content = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await m_oauth->post(path, content, jsonPost);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(u"The token reply of GitHub is not a JSON object"_s);
    co_return document.object();
}

QCoro::Task<Account> GithubAuthService::_exchangeCodeForToken(QString code, QString codeVerifier)
{
    const QJsonObject body{
        {u"client_id"_s, m_settings.clientId},
        {u"client_secret"_s, m_settings.clientSecret},
        {u"code"_s, code},
        {u"redirect_uri"_s, redirectUri},
        {u"code_verifier"_s, codeVerifier},
    };
    const QJsonObject reply = co_await postToTokenEndpoint(body);
    if (reply.contains(u"error"_s)) {
        QString reason = stringOf(reply, u"error_description"_s);
        if (reason.isEmpty())
            reason = stringOf(reply, u"error"_s);
        throw Exception(u"Token exchange failed: "_s + reason);
    }
    const QString accessToken = stringOf(reply, u"access_token"_s);
    if (accessToken.isEmpty())
        throw Exception(u"Token exchange failed: no access token returned"_s);
    const QString refresh = stringOf(reply, u"refresh_token"_s);

    const QJsonObject profile = co_await _fetchUserInfo(accessToken);
    const QString login = stringOf(profile, u"login"_s);
    // An account without a user name would be stored under "@github.com" and never match.
    if (login.isEmpty())
        throw Exception(u"Failed to fetch user info"_s);

    Account account;
    account.platform = Platform::github;
    account.authentication = Authentication::oauth2;
    account.username = login;
    account.token = accessToken;
    if (!refresh.isEmpty())
        account.refreshToken = refresh;
    const QString avatar = stringOf(profile, u"avatarUrl"_s);
    if (!avatar.isEmpty())
        account.avatarUrl = avatar;
    account.email = QString();
    co_return account;
}

QCoro::Task<QJsonObject> GithubAuthService::_fetchUserInfo(QString token)
{
    try {
        const HttpHeaders headers = {{"Authorization", "Bearer " + token.toUtf8()},
                                     {"Accept", "application/vnd.github.v3+json"}};
        const QString path = u"/user"_s;
        const QueryParameters noQuery;
        const HttpResponse response = co_await m_api->get(path, noQuery, headers);
        const QJsonObject user = QJsonDocument::fromJson(response.body).object();
        QJsonObject info;
        info.insert(u"login"_s, user.value(u"login"_s));
        info.insert(u"avatarUrl"_s, user.value(u"avatar_url"_s));
        co_return info;
    } catch (const std::exception &error) {
        m_log.error(u"Failed to fetch user info: "_s + errorText(error));
    }
    co_return QJsonObject();
}

QCoro::Task<bool> GithubAuthService::verifyAccount(Account account)
{
    try {
        const QJsonObject info = co_await _fetchUserInfo(account.token);
        co_return !stringOf(info, u"login"_s).isEmpty();
    } catch (const std::exception &error) {
        m_log.error(u"Failed to verify account: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<Account>> GithubAuthService::refreshToken(Account account)
{
    if (!account.refreshToken || account.refreshToken->isEmpty())
        co_return std::nullopt;
    try {
        const QJsonObject body{
            {u"client_id"_s, m_settings.clientId},
            {u"client_secret"_s, m_settings.clientSecret},
            {u"grant_type"_s, u"refresh_token"_s},
            {u"refresh_token"_s, *account.refreshToken},
        };
        const QJsonObject reply = co_await postToTokenEndpoint(body);
        if (reply.contains(u"error"_s))
            co_return std::nullopt;
        const QString accessToken = stringOf(reply, u"access_token"_s);
        if (accessToken.isEmpty())
            throw Exception(u"the reply holds no access token"_s);
        Account renewed = account;
        renewed.token = accessToken;
        const QString refresh = stringOf(reply, u"refresh_token"_s);
        if (!refresh.isEmpty())
            renewed.refreshToken = refresh;
        co_return renewed;
    } catch (const std::exception &error) {
        m_log.error(u"Failed to refresh token: "_s + errorText(error));
    }
    co_return std::nullopt;
}
