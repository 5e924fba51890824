#pragma once

#include "core/models/korvalen_user.h"
#include "core/models/parse_repository.h"

// Backend class "Review": one review of a repository.
class ParseReview : public TypedParseObject<ParseReview> {
public:
    static inline const QString ClassName = QStringLiteral("Review");
    ParseReview() : TypedParseObject(ClassName) {}

    // The user who created the review.
    KorvalenUserPtr user() const { return getPointerAs<KorvalenUser>(QStringLiteral("user")); }
    void setUser(const parse::ParseObject &user) { setPointer(QStringLiteral("user"), user); }
    ParseRepositoryPtr repository() const { return getPointerAs<ParseRepository>(QStringLiteral("repo")); }
    void setRepository(const parse::ParseObject &repository) { setPointer(QStringLiteral("repo"), repository); }
    QString title() const { return textOr(QStringLiteral("title")); }
    void setTitle(const QString &title) { setString(QStringLiteral("title"), title); }
    // Throws InvalidEnumValue when the stored text names no state.
    ReviewState state() const { return enumOr(QStringLiteral("state"), ReviewState::draft); }
    // None instead of throwing when the stored text names no state.
    std::optional<ReviewState> knownState() const
    {
        return tryReadEnum([this] { return state(); });
    }
    void setState(ReviewState state) { setEnum(QStringLiteral("state"), state); }
    std::optional<qint64> pullNumber() const { return getInt(QStringLiteral("pullNumber")); }
    void setPullNumber(std::optional<qint64> number) { setOptionalInt(QStringLiteral("pullNumber"), number); }
    // The mean of the participants' ratings; an integer stored here reads as the same number.
    std::optional<double> rating() const { return getDouble(QStringLiteral("rating")); }
    void setRating(std::optional<double> rating)
    {
        if (rating)
            setDouble(QStringLiteral("rating"), *rating);
        else
            setValue(QStringLiteral("rating"), QJsonValue(QJsonValue::Null));
    }
    std::optional<QString> stagedTreeHash() const { return getString(QStringLiteral("stagedTreeHash")); }
    void setStagedTreeHash(const QString &hash) { setString(QStringLiteral("stagedTreeHash"), hash); }
    // The commit a tutorial review gets when it goes to rework; never read by the application.
    void setReworkCommitSha(const QString &sha) { setString(QStringLiteral("reworkCommitSha"), sha); }
    bool isTutorial() const { return getBool(QStringLiteral("tutorial")).value_or(false); }
    void setIsTutorial(bool tutorial) { setBool(QStringLiteral("tutorial"), tutorial); }
    qint64 tutorialStep() const { return getInt(QStringLiteral("tutorialStep")).value_or(0); }
    void setTutorialStep(qint64 step) { setInt(QStringLiteral("tutorialStep"), step); }
};

using ParseReviewPtr = std::shared_ptr<ParseReview>;
