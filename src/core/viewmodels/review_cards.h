#pragma once

#include "core/models/backend_classes.h"
#include "core/viewmodels/review_badges.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class ReviewViewModel;

// A comment or defect of the review as its card on the Comments tab shows it.
struct CommentCardContent {
    QString id;
    bool isDefect = false;
    bool isAgent = false;
    QString author;
    QString avatarUrl;
    QString time;     // "" for none
    QString location; // "<short hash>:<path>:<file line>", each part when known; "" off a file
    QString body;
    bool canDelete = false;
    friend bool operator==(const CommentCardContent &, const CommentCardContent &) = default;
};

// A participant of the review, or one of its agent runs, as its card on the Reviewers tab
// shows it.
struct ParticipantCardContent {
    QString id;
    bool isAgent = false;
    QString name;
    QString detail; // the agent's model; "" for none
    QString avatarUrl;
    QList<Badge> badges;
    std::optional<double> rating;
    bool canRestart = false;
    friend bool operator==(const ParticipantCardContent &, const ParticipantCardContent &) = default;
};

// The Reviewers tab's "Run Agents" button.
struct RunAgentsState {
    bool shown = false;
    bool running = false;
    bool enabled = true;
    QString tooltip; // why it is disabled
    friend bool operator==(const RunAgentsState &, const RunAgentsState &) = default;
};

// What one cell of the matrix counts: comments on a line of the file, defects anywhere on it.
struct CellCounts {
    int comments = 0;
    int defects = 0;
    friend bool operator==(const CellCounts &, const CellCounts &) = default;
};

// The review screen's cards and matrix counts, made from the view model's rows when first asked
// after a change and kept until the next one, so a render (or a card scrolled back into view)
// costs a look-up.
class ReviewCards {
public:
    explicit ReviewCards(const ReviewViewModel &model) : m_model(model) {}

    const CommentCardContent &comment(const ParseReviewAnnotationPtr &annotation) const;
    const QList<ParticipantCardContent> &participants() const;
    const QList<ParticipantCardContent> &agents() const;
    const RunAgentsState &runAgents() const;
    CellCounts counts(const QString &commitHash, const QString &path) const;

    // A commit as the matrix's column and a card's location name it.
    static QString shortHash(const QString &hash) { return hash.left(7); }

    // The annotations changed: their cards and the counts are made again.
    void annotationsChanged();
    // Something of the review changed: the participant and agent cards are made again.
    void reviewChanged();
    // A commit's files came: the cards of comments on it that were described before them, when
    // their line could not be told yet, are made again. Gives those comments' objectIds.
    QStringList filesArrived(const QString &commitHash);

private:
    struct People {
        QList<ParticipantCardContent> participants;
        QList<ParticipantCardContent> agents;
        RunAgentsState runAgents;
    };
    using Cell = std::pair<QString, QString>; // commit hash, path

    const People &people() const;
    CommentCardContent describe(const ParseReviewAnnotationPtr &annotation) const;
    People describePeople() const;
    QHash<Cell, CellCounts> countCells() const;

    const ReviewViewModel &m_model;
    mutable QHash<QString, CommentCardContent> m_comments; // by objectId
    // Comments whose card was described before their commit's files: objectId to commit hash.
    mutable QHash<QString, QString> m_describedWithoutFile;
    mutable std::optional<People> m_people;
    mutable std::optional<QHash<Cell, CellCounts>> m_counts;
};
