// ReviewViewModel's annotations, the selected cell's diff and its whole file.
#include "core/viewmodels/review_view_model.h"

#include "core/viewmodels/review_view_model_support.h"

#include "core/errors/exception.h"
#include "core/services/git_api_service.h"
#include "core/services/parse_service.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/utils/detached_task.h"
#include "core/utils/diff_parser.h"
#include "core/utils/full_context_lines.h"
#include "core/viewmodels/whole_file_reading.h"

#include <QHash>
#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace review_view_model_support;

namespace {

// Set as the line error when a whole-file line has no line in the diff to attach a comment to.
const QString LineOutsideChange = QStringLiteral("Only lines of the change can carry a comment.");

// Used when the backend answers without an exception but returns no row.
const QString CommentNotSaved = QStringLiteral("The comment could not be saved.");

bool isBlank(const QString &text)
{
    // A body of only spaces or newlines counts as blank and is never posted.
    return text.trimmed().isEmpty();
}

QString joinVerb(bool isDefect)
{
    // The verb phrase that _message puts into the notification sent to the review's author and
    // reviewers.
    return isDefect ? QStringLiteral("added a defect on") : QStringLiteral("added a comment on");
}

// A posted annotation in the list's order: by creation time, then objectId, as the backend
// lists them. A row the list holds already (a live reload came first) is not listed twice.
void placeByCreation(QList<ParseReviewAnnotationPtr> &rows, const ParseReviewAnnotationPtr &row)
{
    // The old copy is removed before the search, so upper_bound sees the list without the row and
    // the fresh row takes its place.
    rows.removeIf([&](const ParseReviewAnnotationPtr &entry) { return entry->objectId() == row->objectId(); });
    const auto key = [](const ParseReviewAnnotation &annotation) {
        // The objectId decides between rows with equal creation times, so the order is total and
        // matches the backend's.
        return std::pair(annotation.createdAt().value_or(QDateTime()), annotation.objectId());
    };
    // upper_bound needs rows already sorted by the same key. Rows made at 10:00 and 10:05 take a
    // new row made at 10:02 between them; one made at 10:05 with a larger objectId goes after the
    // 10:05 row.
    const auto at = std::upper_bound(rows.begin(), rows.end(), row,
                                     [&](const auto &a, const auto &b) { return key(*a) < key(*b); });
    rows.insert(at, row);
}

} // namespace

// --- annotations -----------------------------------------------------------------------------

QCoro::Task<bool> ReviewViewModel::postAnnotation(QString body)
{
    const ParseReviewPtr review = m_selectedReview;
    // A missing review or a blank body returns false with no error text; only a refused permission
    // sets one.
    if (!review || isBlank(body))
        co_return false;
    if (!canAddAnnotation()) {
        m_annotationError = QStringLiteral("You cannot comment on this review now.");
        notifyListeners();
        co_return false;
    }
    // The posting flag is shown before the await so the screen can disable the form while the
    // request runs.
    m_isPostingAnnotation = true;
    m_annotationError.reset();
    notifyListeners();
    const auto self = guard(this);
    const quint64 generation = m_generation;
    bool posted = false;
    try {
        const QString text = body.trimmed();
        const AnnotationType type = AnnotationType::comment;
        // A default place ties the comment to no file, line or commit, making it a general comment
        // on the review.
        const ParseService::AnnotationPlace general;
        const ParseReviewAnnotationPtr row = co_await m_parse.createReviewAnnotation(text, review, type, general);
        if (!self)
            co_return false;
        if (row) {
            posted = true;
            // The row is inserted only if the same review is still shown; the tracking event is
            // sent in both cases.
            if (_isCurrent(generation, review))
                placeByCreation(m_annotations, row);
            // If a reload of the annotations is under way its reply may predate this row and drop
            // it, so it is marked to read once more; with no reload running, nothing changes.
            m_annotationsReload.again = m_annotationsReload.again || m_annotationsReload.running;
            _track(QStringLiteral("Annotation Posted"), {{ReviewIdKey, review->objectId()}});
        } else {
            m_annotationError = CommentNotSaved;
        }
    } catch (...) {
        if (!self)
            co_return false;
        m_annotationError = errorText(std::current_exception());
    }
    // Reached after success, after a null row and after a caught exception, so the posting flag is
    // always reset unless the object was destroyed.
    m_isPostingAnnotation = false;
    notifyListeners();
    // Emitted only after listeners have seen the cleared flag and only for a saved row.
    if (posted)
        Q_EMIT commentPosted();
    co_return posted;
}

QCoro::Task<bool> ReviewViewModel::postInlineAnnotation(DiffLine line, QString body, bool isDefect)
{
    // A failed precondition returns false with the line error cleared and no message set.
    if (!_mayPostLineAnnotation(body))
        co_return false;
    co_return co_await _postLineAnnotation(line.position(), std::move(body), isDefect, LineOrigin::diff);
}

QCoro::Task<bool> ReviewViewModel::postFullContextAnnotation(FullContextLine line, QString body, bool isDefect)
{
    if (!_mayPostLineAnnotation(body))
        co_return false;
    // Comments of people are placed by diff position; find the diff line of this file line.
    std::optional<qint64> position;
    const DiffLineList lines = diffLines();
    for (const DiffLine &diffLine : lines) {
        if (diffLine.newLineNumber() == line.lineNumber) {
            position = diffLine.position();
            break;
        }
    }
    if (!position) {
        // Told in the whole-file view's comment box, not in the Comments tab's error line.
        m_lineAnnotationError = LineOutsideChange;
        co_return false;
    }
    co_return co_await _postLineAnnotation(*position, std::move(body), isDefect, LineOrigin::wholeFile);
}

// Clears the line error on every attempt, so an earlier failure's text does not stay in the
// comment box.
bool ReviewViewModel::_mayPostLineAnnotation(const QString &body)
{
    m_lineAnnotationError.reset();
    // Both postInlineAnnotation and postFullContextAnnotation rely on this to guarantee
    // m_selectedCell holds a value, since _postLineAnnotation dereferences it.
    return m_selectedReview && m_selectedCell && !isBlank(body) && canAddAnnotation();
}

QCoro::Task<bool> ReviewViewModel::_postLineAnnotation(qint64 position, QString body, bool isDefect, LineOrigin origin)
{
    const ParseReviewPtr review = m_selectedReview;
    // Copied before the await so the comment keeps the cell it was written on even if the user
    // selects another cell meanwhile.
    const MatrixCell cell = *m_selectedCell;
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const QString text = body.trimmed();
    const AnnotationType type = isDefect ? AnnotationType::defect : AnnotationType::comment;
    // The backend stores a person's line comment by file name, diff position and commit hash.
    const ParseService::AnnotationPlace place{cell.file.filename, position, cell.commitSha};
    const ParseReviewAnnotationPtr row = co_await m_parse.createReviewAnnotation(text, review, type, place);
    if (!self)
        co_return false;
    // A null row sets only the line error shown in the comment box; this path catches no
    // exception.
    if (!row) {
        m_lineAnnotationError = CommentNotSaved;
        co_return false;
    }
    if (_isCurrent(generation, review))
        placeByCreation(m_annotations, row);
    m_annotationsReload.again = m_annotationsReload.again || m_annotationsReload.running;
    // Inline annotations are switched on so the comment just posted is visible.
    m_showInlineAnnotations = true;
    // Only a comment on a diff line is counted and told to the others; one from the
    // whole-file view is neither.
    if (origin == LineOrigin::diff) {
        _track(QStringLiteral("Inline Annotation Posted"),
               {{ReviewIdKey, review->objectId()}, {QStringLiteral("is_defect"), isDefect}});
        // Others are told only while the review is still shown; once the notification is sent,
        // true is returned even if the object is gone, since the comment was saved.
        if (_isCurrent(generation, review)) {
            const QString message = _message(*review, joinVerb(isDefect));
            co_await _notifyAuthorAndReviewers(review, message, NotificationType::annotationAdded);
            if (!self)
                co_return true;
        }
    }
    // The tutorial step runs detached: this call does not wait for it, and its failure is logged
    // with the given text.
    if (review->isTutorial() && m_tutorial)
        startDetached(
            m_tutorial->onUserAnnotationPosted(cell.file.filename, cell.commitSha, isDefect, position, review),
            QStringLiteral("Tutorial step failed"), m_log);
    notifyListeners();
    co_return true;
}

QCoro::Task<> ReviewViewModel::deleteAnnotation(ParseReviewAnnotationPtr annotation)
{
    if (!annotation)
        co_return;
    // The previous error is cleared and shown as cleared before the ownership check, so a new
    // refusal replaces it.
    m_deleteAnnotationError.reset();
    notifyListeners();
    if (!isOwnAnnotation(annotation)) {
        m_deleteAnnotationError = QStringLiteral("Only its author can delete a comment.");
        notifyListeners();
        co_return;
    }
    const auto self = guard(this);
    try {
        const parse::ObjectPtr object = annotation;
        // The annotation is passed as a generic parse object to m_parse.deleteUserRepository, and
        // its boolean answer decides what happens next.
        const bool deleted = co_await m_parse.deleteUserRepository(object);
        if (!self)
            co_return;
        if (deleted) {
            const QString id = annotation->objectId();
            // On success the row is dropped locally by objectId, without reading the annotations
            // again.
            m_annotations.removeIf([&](const auto &entry) { return entry->objectId() == id; });
        } else {
            // The error text stays set while the annotations are read again, and is shown with the
            // fresh rows by the final notify.
            m_deleteAnnotationError = QStringLiteral("The backend refused to delete the comment.");
            // It may be gone already (deleted elsewhere): show what the backend has.
            co_await _reloadAnnotations();
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
        m_deleteAnnotationError = errorText(std::current_exception());
    }
    notifyListeners();
}

void ReviewViewModel::clearDeleteError()
{
    m_deleteAnnotationError.reset();
    notifyListeners();
}

bool ReviewViewModel::isOwnAnnotation(const ParseReviewAnnotationPtr &annotation) const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    if (!me || !annotation)
        return false;
    // An annotation without a user pointer gives an empty id, which never matches, so it never
    // counts as the current user's own.
    const QString author = pointerId(*annotation, QStringLiteral("user"));
    return !author.isEmpty() && author == me->objectId();
}

Comment ReviewViewModel::toComment(const ParseReviewAnnotation &annotation)
{
    Comment comment;
    comment.body = annotation.body();
    comment.createdAt = annotation.createdAt();
    comment.path = annotation.filePath();
    // isDefect is true only when the type reads as defect; a type that tryReadEnum cannot read
    // leaves it false.
    comment.isDefect = tryReadEnum([&] { return annotation.type(); }) == AnnotationType::defect;
    const qint64 lineNumber = annotation.lineNumber();
    // An agent's comment gets its file line directly and no diff position, the same split
    // annotationFileLine makes.
    if (const ParseAgentPtr agent = annotation.agent()) {
        comment.author = agent->name();
        comment.authorName = agent->name();
        if (const auto url = agent->avatarUrl())
            comment.avatarUrl = url->toString();
        if (lineNumber >= 1)
            comment.line = lineNumber;
        return comment;
    }
    const KorvalenUserPtr user = annotation.user();
    const QString username = user ? user->username().value_or(QString()) : QString();
    // Falls back to "Unknown" when there is no user or the username is missing or empty.
    comment.author = username.isEmpty() ? QStringLiteral("Unknown") : username;
    if (user) {
        if (const auto name = user->getString(QStringLiteral("displayName")))
            comment.authorName = *name;
        if (const auto url = user->avatarUrl())
            comment.avatarUrl = url->toString();
    }
    // A person's lineNumber is a 1-based diff position and is stored 0-based: lineNumber 5 becomes
    // position 4.
    if (lineNumber >= 1)
        comment.position = lineNumber - 1;
    return comment;
}

QList<Comment> ReviewViewModel::inlineCommentsForCurrentCell() const
{
    QList<Comment> comments;
    if (!m_selectedCell)
        return comments;
    // A person's comment is stored by its diff position, which the whole-file view does not
    // read: it gets the new-file number of that diff line too, so it shows there on the same
    // line. One on a removed line has no place in the whole file.
    std::optional<QHash<qint64, int>> newLineByPosition;
    // Only annotations on the selected cell's commit and file are returned.
    for (const auto &annotation : m_annotations) {
        if (annotation->hash() != m_selectedCell->commitSha || annotation->filePath() != m_selectedCell->file.filename)
            continue;
        Comment comment = toComment(*annotation);
        // Only a person's comment, which has a position but no line, needs the mapping.
        if (comment.position && !comment.line) {
            // The map is built on the first comment that needs it and reused for the rest of this
            // call; a cell with only agent comments never parses the diff.
            if (!newLineByPosition) {
                newLineByPosition.emplace();
                for (const DiffLine &line : diffLines()) {
                    if (const std::optional<int> number = line.newLineNumber())
                        newLineByPosition->insert(line.position(), *number);
                }
            }
            // One is added back to reach the stored diff position: position 4 looks up diff
            // position 5. A removed line has no new-file number, so that comment keeps no line.
            const auto found = newLineByPosition->constFind(*comment.position + 1);
            if (found != newLineByPosition->constEnd())
                comment.line = *found;
        }
        comments.append(std::move(comment));
    }
    return comments;
}

int ReviewViewModel::getCommentCount(const QString &commitHash, const QString &path) const
{
    return cellCounts(commitHash, path).comments;
}

int ReviewViewModel::getDefectCount(const QString &commitHash, const QString &path) const
{
    return cellCounts(commitHash, path).defects;
}

bool ReviewViewModel::canAddAnnotation() const
{
    if (!m_selectedReview)
        return false;
    const auto role = currentUserRole();
    const auto state = m_selectedReview->knownState();
    // Without a known role or state, or on an approved or abandoned review, no one can comment.
    if (!role || !state || *state == ReviewState::approved || *state == ReviewState::abandoned)
        return false;
    switch (*role) {
    case ReviewUserRole::author:
    case ReviewUserRole::owner:
        return true;
    case ReviewUserRole::reviewer:
        // Reviewers can comment on any state but draft; authors and owners also on a draft.
        return *state != ReviewState::draft;
    case ReviewUserRole::observer:
        return false;
    }
    // Reached only for a role value outside the listed cases.
    return false;
}

bool ReviewViewModel::canAddCommits() const
{
    // Only the author, and only while the review is in the reworking state.
    return m_selectedReview && currentUserRole() == ReviewUserRole::author
        && m_selectedReview->knownState() == ReviewState::reworking;
}

void ReviewViewModel::toggleInlineAnnotations()
{
    m_showInlineAnnotations = !m_showInlineAnnotations;
    notifyListeners();
}

QCoro::Task<> ReviewViewModel::setViewMode(DiffViewMode mode)
{
    // switchViewMode receives _fetchFullFileContent as the function that loads the whole file.
    return switchViewMode(*this, m_viewMode, mode, &ReviewViewModel::_fetchFullFileContent);
}

DiffLineList ReviewViewModel::diffLines() const
{
    if (!m_selectedCell || !m_selectedCell->file.patch)
        return {};
    // The patch is parsed on the first call and stored in m_selectedDiff; later calls return the
    // stored lines without parsing again.
    if (!m_selectedDiff)
        m_selectedDiff = parsePatch(m_selectedCell->file.patch);
    return *m_selectedDiff;
}

QSet<int> ReviewViewModel::additionLineNumbers() const
{
    // The leading :: calls the free function of that name, not this member.
    return ::additionLineNumbers(diffLines());
}

bool ReviewViewModel::canShowFullContext() const
{
    // The staged column's files exist only in the local clone; the host would serve another
    // version of the file.
    return m_selectedCell && !m_selectedCell->commitSha.isEmpty() && m_selectedCell->file.status != "removed"_L1;
}

std::optional<QString> ReviewViewModel::_fullFileRef() const
{
    // A cell with an empty commit hash has no ref, so no whole file is fetched or shown for it.
    if (!m_selectedCell || m_selectedCell->commitSha.isEmpty())
        return std::nullopt;
    // A pull request's file list is the whole pull request's change, so every column shows
    // the file as of the pull request's head: its latest commit.
    if (m_selectedReview && m_selectedReview->pullNumber() && !m_reviewCommits.isEmpty())
        return m_reviewCommits.last()->hash();
    // For a pull request with commits A, B and C, every column reads the file as of C; otherwise
    // the cell's own commit is used.
    return m_selectedCell->commitSha;
}

std::optional<QString> ReviewViewModel::_fullFileKey() const
{
    const auto ref = _fullFileRef();
    if (!ref)
        return std::nullopt;
    // The key is made from ref and file name, so all columns of a pull request share one cached
    // copy of a file.
    return WholeFileCache::key(*ref, m_selectedCell->file.filename);
}

std::optional<QString> ReviewViewModel::fullFileContent() const
{
    const auto key = _fullFileKey();
    if (!key)
        return std::nullopt;
    // Gives nothing without a key; otherwise whatever the cache holds for it, which may be nothing
    // while the file is still being read.
    return m_fullFileContentCache.text(*key);
}

QList<FullContextLine> ReviewViewModel::fullContextLines() const
{
    const DiffLineList lines = diffLines();
    // The whole file's text is combined with the diff's added line numbers and its new-file
    // numbers.
    return buildFullContextLines(fullFileContent(), ::additionLineNumbers(lines), newFileLineNumbers(lines));
}

QCoro::Task<> ReviewViewModel::_fetchFullFileContent()
{
    // Returns without reading when no cell is selected, no account is set or the object is
    // disposed.
    if (!m_selectedCell || !m_account || m_disposed)
        co_return;
    const auto ref = _fullFileRef();
    const auto key = _fullFileKey();
    if (!ref || !key)
        co_return;
    GitApiService &git = m_git;
    const QString path = m_selectedCell->file.filename;
    // The read captures copies of the account, repository, path and ref, so a later change of
    // selection does not alter what it fetches; only the Git service is held by reference.
    auto read = [&git, account = m_account, repository = m_repository, path, ref = *ref] {
        return git.getFileContent(account, repository, path, ref);
    };
    co_await readWholeFile(*this, m_fullFileContentCache, *key, path, m_log, std::move(read));
}
