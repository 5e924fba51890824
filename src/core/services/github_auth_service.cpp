/*
 * Signs a GitHub account in through OAuth with state and PKCE, then checks and renews its tokens.
 * authenticateAccount builds the authorize URL from two random texts and waits for the web
 * window's callback. It checks the callback's target and state, then hands the code and its
 * verifier to _exchangeCodeForToken. That method posts to the token endpoint through
 * postToTokenEndpoint and reads the profile through _fetchUserInfo. Two HTTP clients are kept,
 * m_oauth for the OAuth host and m_api for the REST API; verifyAccount reuses the profile read,
 * and refreshToken reuses the token post with a refresh grant.
 */
#include "core/services/github_auth_service.h"

#include "core/errors/exception.h"
#include "core/services/web_authenticator.h"
#include "core/utils/startup_error.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <utility>

namespace {

// Both token posts send JSON and ask for JSON back, so postToTokenEndpoint can parse the reply as
// one object.
const HttpHeaders jsonPost = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};

// Gives empty text when the key is missing or holds a non-string (a number, null, an object), so
// callers test a single case with isEmpty.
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
{}

GithubAuthService::~GithubAuthService() = default;

QString GithubAuthService::randomUrlSafeText()
{
    // 32 bytes are 256 bits; base64url without padding turns them into 43 characters (ten groups
    // of three bytes give 40, the last two bytes give 3), all URL-safe, so the text needs no
    // escaping in a query.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GithubAuthService::codeChallenge(const QString &codeVerifier)
{
    // The verifier is base64url text, so Latin-1 keeps its bytes unchanged; the 32-byte SHA-256
    // digest comes out in the same 43-character form.
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl GithubAuthService::authorizeUrl(const QString &login, const QString &state, const QString &codeVerifier) const
{
    QString target = m_settings.oauthUrl;
    while (target.endsWith(u'/'))
        target.chop(1);
    target += QStringLiteral("/login/oauth/authorize");
    const QList<std::pair<QString, QString>> query = {
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("scope"), QStringLiteral("repo")},
        {QStringLiteral("login"), login},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), codeChallenge(codeVerifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    // Each name and value is percent-encoded, so a login holding "&" or "=" cannot add query
    // items; the first pair gets "?" and each later pair "&".
    for (qsizetype i = 0; i < query.size(); ++i) {
        target += i == 0 ? u'?' : u'&';
        target += HttpClient::encodeComponent(query[i].first) + u'=' + HttpClient::encodeComponent(query[i].second);
    }
    // The text is already encoded, so it is parsed as encoded bytes; in StrictMode a malformed
    // result is an invalid QUrl rather than a silently corrected one.
    return QUrl::fromEncoded(target.toUtf8(), QUrl::StrictMode);
}

QCoro::Task<std::optional<Account>> GithubAuthService::authenticateAccount(Account account)
{
    // Checked before any window opens, so a sign-in that is not set up fails at once with a clear
    // message.
    if (m_settings.clientId.isEmpty() || m_settings.clientSecret.isEmpty())
        throw Exception(QStringLiteral("GitHub sign-in is not set up: the OAuth client id and secret are missing"));
    // Two separate draws: the state ties the callback to this sign-in, and the verifier proves to
    // the token endpoint that the same client asked for the code.
    const QString state = m_randomText();
    const QString codeVerifier = m_randomText();
    const QUrl url = authorizeUrl(account.username, state, codeVerifier);
    const QUrl callback = co_await m_web.authenticate(url, QUrl(redirectUri));
    // A callback aimed at another redirect target is refused before its query is read.
    if (!WebAuthenticator::isCallback(callback, QUrl(redirectUri)))
        throw Exception(QStringLiteral("Authorization failed: the answer does not belong to this sign-in"));

    const QUrlQuery query(callback);
    // An answer that does not carry this sign-in's state was not asked for by it.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        throw Exception(QStringLiteral("Authorization failed: the answer does not belong to this sign-in"));
    // FullyDecoded turns percent escapes back into the code's own characters before the code goes
    // into the JSON body.
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        throw Exception(QStringLiteral("Authorization failed: no code returned"));
    // The verifier sent here must be the one whose challenge went into the authorize URL, or the
    // exchange is refused.
    Account signedIn = co_await _exchangeCodeForToken(code, codeVerifier);
    co_return signedIn;
}

QCoro::Task<QJsonObject> GithubAuthService::postToTokenEndpoint(QJsonObject body)
{
    const QString path = QStringLiteral("/login/oauth/access_token");
    const QByteArray content = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await m_oauth->post(path, content, jsonPost);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    // Both an unparsable body and a JSON array or scalar are refused, so callers always get an
    // object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("The token reply of GitHub is not a JSON object"));
    co_return document.object();
}

QCoro::Task<Account> GithubAuthService::_exchangeCodeForToken(QString code, QString codeVerifier)
{
    const QJsonObject body{
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("client_secret"), m_settings.clientSecret},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("code_verifier"), codeVerifier},
    };
    const QJsonObject reply = co_await postToTokenEndpoint(body);
    // An error reply is recognised by the mere presence of "error". The description is preferred
    // and the bare code is the fallback, so {"error":"bad_verification_code"} alone gives "Token
    // exchange failed: bad_verification_code".
    if (reply.contains(QStringLiteral("error"))) {
        QString reason = stringOf(reply, QStringLiteral("error_description"));
        if (reason.isEmpty())
            reason = stringOf(reply, QStringLiteral("error"));
        throw Exception(QStringLiteral("Token exchange failed: ") + reason);
    }
    const QString accessToken = stringOf(reply, QStringLiteral("access_token"));
    if (accessToken.isEmpty())
        throw Exception(QStringLiteral("Token exchange failed: no access token returned"));
    // The refresh token is optional and is stored only when the reply holds a non-empty one;
    // otherwise the account's refreshToken stays unset.
    const QString refresh = stringOf(reply, QStringLiteral("refresh_token"));

    // _fetchUserInfo turns its own failures into an empty object, so a failed profile read shows
    // up here as an empty login.
    const QJsonObject profile = co_await _fetchUserInfo(accessToken);
    const QString login = stringOf(profile, QStringLiteral("login"));
    // An account without a user name would be stored under "@github.com" and never match.
    if (login.isEmpty())
        throw Exception(QStringLiteral("Failed to fetch user info"));

    Account account;
    account.platform = Platform::github;
    account.authentication = Authentication::oauth2;
    account.username = login;
    account.token = accessToken;
    if (!refresh.isEmpty())
        account.refreshToken = refresh;
    const QString avatar = stringOf(profile, QStringLiteral("avatarUrl"));
    if (!avatar.isEmpty())
        account.avatarUrl = avatar;
    // The email is left empty because the profile read keeps only the login and the avatar.
    account.email = QString();
    co_return account;
}

QCoro::Task<QJsonObject> GithubAuthService::_fetchUserInfo(QString token)
{
    try {
        // The token is sent as a bearer token, and the Accept header asks for version 3 JSON.
        const HttpHeaders headers = {{"Authorization", "Bearer " + token.toUtf8()},
                                     {"Accept", "application/vnd.github.v3+json"}};
        const QString path = QStringLiteral("/user");
        const QueryParameters noQuery;
        const HttpResponse response = co_await m_api->get(path, noQuery, headers);
        // A body that is not a JSON object yields an empty object instead of throwing; missing
        // keys insert as undefined, which drops them, and stringOf then reads them as empty.
        const QJsonObject user = QJsonDocument::fromJson(response.body).object();
        QJsonObject info;
        info.insert(QStringLiteral("login"), user.value(QStringLiteral("login")));
        info.insert(QStringLiteral("avatarUrl"), user.value(QStringLiteral("avatar_url")));
        co_return info;
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to fetch user info: ") + errorText(error));
    }
    co_return QJsonObject();
}

QCoro::Task<bool> GithubAuthService::verifyAccount(Account account)
{
    try {
        const QJsonObject info = co_await _fetchUserInfo(account.token);
        // A token counts as valid when its profile has a login; fetch failures come back from
        // _fetchUserInfo as an empty object and so as false.
        co_return !stringOf(info, QStringLiteral("login")).isEmpty();
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to verify account: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<Account>> GithubAuthService::refreshToken(Account account)
{
    // With no refresh token there is nothing to renew, so nullopt is returned without a request.
    if (!account.refreshToken || account.refreshToken->isEmpty())
        co_return std::nullopt;
    try {
        const QJsonObject body{
            {QStringLiteral("client_id"), m_settings.clientId},
            {QStringLiteral("client_secret"), m_settings.clientSecret},
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("refresh_token"), *account.refreshToken},
        };
        const QJsonObject reply = co_await postToTokenEndpoint(body);
        // A refused refresh gives nullopt without logging, while a reply with no token at all
        // throws into the handler below and is logged.
        if (reply.contains(QStringLiteral("error")))
            co_return std::nullopt;
        const QString accessToken = stringOf(reply, QStringLiteral("access_token"));
        if (accessToken.isEmpty())
            throw Exception(QStringLiteral("the reply holds no access token"));
        // The renewed account is a copy, so the username, avatar and other fields carry over; the
        // refresh token is replaced only when the reply holds a new one.
        Account renewed = account;
        renewed.token = accessToken;
        const QString refresh = stringOf(reply, QStringLiteral("refresh_token"));
        if (!refresh.isEmpty())
            renewed.refreshToken = refresh;
        co_return renewed;
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to refresh token: ") + errorText(error));
    }
    co_return std::nullopt;
}
