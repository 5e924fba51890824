#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>

class JourneyApp;

// What a user does on the screens, one step a function, each made only of clicks and key
// presses on visible widgets (journey_app.h). Each returns false, after saying in the log
// what it did not find, when the step could not be done. The same steps run here or, by
// name, in a peer process (journey_peer.h).
namespace journeySteps {

// The journeys' users all have this password; the backend's seeded agent they ask for.
inline const QString Password = QStringLiteral("Journey-Pass1");
inline const QString Agent = QStringLiteral("Claude Reviewer");
// An address nobody else's run uses, made from `who` ("ada").
QString uniqueEmail(const QString &who);

// Waits until `read()` gives a text that `done` accepts; says in the log what it gave instead.
template <typename Read, typename Done>
bool readsSoon(Read read, Done done, const char *what, int timeoutMs = 30000)
{
    QString last;
    const bool reached = QTest::qWaitFor(
        [&] {
            last = read();
            return done(last);
        },
        timeoutMs);
    if (!reached)
        qWarning("journey: %s stayed \"%s\"", what, qPrintable(last));
    return reached;
}
template <typename Read>
bool readsSoon(Read read, const QString &expected, const char *what, int timeoutMs = 30000)
{
    return readsSoon(
        read, [&](const QString &text) { return text == expected; }, what, timeoutMs);
}

// From the sign-in screen: a new account through the sign-up screen, then signed in.
bool signUp(JourneyApp &app, const QString &name, const QString &email, const QString &password);
bool signIn(JourneyApp &app, const QString &email, const QString &password);
// From the Welcome pane: connects GitHub through the web sign-in window as `login`, and waits
// for the repository picker.
bool connectGithub(JourneyApp &app, const QString &login);
// In the Welcome pane's picker: opens the repository named `name`.
bool openRepository(JourneyApp &app, const QString &name);
// Chooses a pane of the repository window's sidebar ("Reviews").
bool showPane(JourneyApp &app, const QString &title);
// In the Reviews pane: creates a review from the commits whose lines contain the given texts,
// with `reviewer` as reviewer and the agent `agent`.
bool createReview(JourneyApp &app, const QString &title, const QStringList &commits, const QString &reviewer,
                  const QString &agent);
// Selects the review row that shows `title`.
bool openReview(JourneyApp &app, const QString &title);
// Opens the bell's panel and taps the notification that shows `text`.
bool openNotification(JourneyApp &app, const QString &text);
// The bell's badge text.
QString bellBadge(const JourneyApp &app);
// In the review's Files tab: taps the cell of commit `sha` and `path`, then comments on the
// diff line that shows `lineText`.
bool commentOnDiffLine(JourneyApp &app, const QString &sha, const QString &path, const QString &lineText,
                       const QString &body);
// Chooses a tab of the review ("Files", "Comments", "People").
bool showReviewTab(JourneyApp &app, const QString &title);
// In the review's Comments tab: types `text` into the comment box (unless it is empty, which
// sends what the box holds), sends it with Return and waits until the post has succeeded or failed.
bool postComment(JourneyApp &app, const QString &text);
// What the comment box holds.
QString commentDraft(const JourneyApp &app);
// What the review's people tab shows of the participant named `name`: their badges and
// rating ("Approved, 4.0 stars"), or "" when no such card is on screen.
QString participant(const JourneyApp &app, const QString &name);
// Presses the review header's action button showing `label`, or chooses it from its menu.
bool reviewAction(JourneyApp &app, const QString &label);
// In the rating dialog: gives `stars` stars and submits.
bool rate(JourneyApp &app, int stars);

// The user turns to another application, and back again.
bool switchAway(JourneyApp &app);
bool switchBack(JourneyApp &app);

// Runs a step by name with string arguments (and the plain helpers of journey_app.h: click,
// clickText, type, waitForText, waitForRoute); the step's answer, or none when it failed.
std::optional<QString> runNamed(JourneyApp &app, const QString &step, const QStringList &args);

// In the repository's Settings pane: "Edit Repository...", "Browse...", `folder` chosen in the
// folder picker, then "Save"; waits until the pane shows the folder.
bool setLocalPath(JourneyApp &app, const QString &folder);
// In the Commits pane: opens "Staged Files", presses "Review Staged Changes", ticks `agent` in
// the dialog and starts.
bool reviewStagedChanges(JourneyApp &app, const QString &agent);
// In the Reviews pane: presses "Refresh" and waits until the list has loaded again.
bool refreshReviews(JourneyApp &app);
// The Reviews pane's rows, each as the texts it shows joined by " | ", in list order.
QStringList reviewRows(const JourneyApp &app);
// The badges of the review row that shows `title` ("Reviewing").
QStringList reviewBadges(const JourneyApp &app, const QString &title);
// The review's matrix: its column labels, " | ", then its files ("" while it loads).
QString reviewMatrix(const JourneyApp &app);
// Waits for the alert titled `title`, closes it with its button and gives the message it
// showed; none when no such alert came.
std::optional<QString> dismissAlert(JourneyApp &app, const QString &title);

} // namespace journeySteps
