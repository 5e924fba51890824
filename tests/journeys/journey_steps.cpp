/*
 * Drives a JourneyApp through its widgets as a user would, under QTest: each step polls the
 * visible widget tree for a widget picked by object name, text, tooltip, placeholder or type,
 * clicks or types into it, and then waits for the visible result. QTest::qWaitFor keeps the event
 * loop turning while it polls, so the application goes on loading and answering while a step
 * waits. The helpers in the anonymous namespaces do the polling and print a warning naming what
 * never came, so a failing step returns false, empty or nullopt along with a printed reason. Steps
 * rely on the screen left by earlier steps: createReview needs a repository's Reviews pane, and
 * commentOnDiffLine needs an open review with its matrix. runNamed maps a step name and string
 * arguments onto these functions and answers in the optional-string form that JourneyPeer::run
 * returns.
 */
#include "journey_steps.h"

#include "journey_app.h"

#include "core/viewmodels/matrix_table_model.h"
#include "mac/app/main_window.h"
#include "mac/ui/views/review/participant_card.h"
#include "mac/ui/views/review/review_badge_view.h"
#include "mac/ui/views/review/review_list_panel.h"
#include "mac/ui/widgets/diff_lines_view.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/matrix_table.h"
#include "mac/ui/widgets/notification_bell.h"
#include "mac/ui/widgets/notification_panel.h"
#include "mac/ui/widgets/sidebar_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

namespace journeySteps {

// QUuid::Id128 gives 32 hex digits with no braces or dashes, and the first 12 are kept, so "alice"
// becomes "alice-" followed by 12 hex digits and "@journey.test". Two calls are very unlikely to
// give the same address.
QString uniqueEmail(const QString &who)
{
    return QStringLiteral("%1-%2@journey.test").arg(who, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

namespace {

using journey::click;
using journey::clickText;
using journey::type;
using journey::visibleWidgets;
using journey::waitForText;

// Waits for the first visible T that `matches`; says what it waited for when none came.
template <typename T, typename Match>
T *waitForWidget(Match matches, const char *what, int timeoutMs = 20000)
{
    // Stays null when the wait times out, so every caller must check the result before using it.
    T *widget = nullptr;
    const bool found = QTest::qWaitFor(
        [&] {
            for (T *candidate : visibleWidgets<T>()) {
                // Disabled and zero-size widgets are skipped, because a click on one would do
                // nothing. The first match in visibleWidgets order wins, so a matcher that several
                // widgets pass picks whichever comes first.
                if (candidate->isEnabled() && !candidate->rect().isEmpty() && matches(candidate)) {
                    widget = candidate;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // On timeout `what` goes into the warning and the caller receives nullptr.
    if (!found)
        qWarning("journey: never saw %s", what);
    return widget;
}

// Collects the text of QLabel and ElidedTextLabel widgets in `widget` itself and in all its
// descendants, since findChildren searches recursively. The texts are joined with newlines, so a
// search with contains() also matches part of any one label.
QString labelTexts(QWidget *widget)
{
    QStringList texts;
    auto add = [&texts](QWidget *part) {
        if (auto *label = qobject_cast<QLabel *>(part))
            texts.append(label->text());
        else if (auto *elided = dynamic_cast<ElidedTextLabel *>(part))
            texts.append(elided->text());
    };
    add(widget);
    for (QWidget *part : widget->findChildren<QWidget *>())
        add(part);
    return texts.join(u'\n');
}

// A row (a widget named `objectName`) whose labels show `text`.
QWidget *rowShowing(const QString &objectName, const QString &text, int timeoutMs = 20000)
{
    // The row must carry the exact object name, but `text` only needs to appear somewhere in its
    // labels.
    return waitForWidget<QWidget>(
        [&](QWidget *widget) { return widget->objectName() == objectName && labelTexts(widget).contains(text); },
        qPrintable(objectName + QStringLiteral(" showing ") + text), timeoutMs);
}

void clickAt(QWidget *widget, QPoint point)
{
    // The pointer is moved onto the point before the click, so the widget receives the move and
    // then the press and release at that same spot.
    QTest::mouseMove(widget, point);
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

bool tickListItem(QListWidget *list, const QString &text)
{
    // Only the first item whose text contains `text` is used. It is scrolled into view first,
    // because visualItemRect gives a point the click can reach only for a row that is on screen.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (!item->text().contains(text))
            continue;
        list->scrollToItem(item);
        const QRect rect = list->visualItemRect(item);
        // The tick box sits at the row's start.
        clickAt(list->viewport(), QPoint(rect.left() + 10, rect.center().y()));
        // Success means the item reads Checked within two seconds of the click.
        return QTest::qWaitFor([&] { return item->checkState() == Qt::Checked; }, 2000);
    }
    qWarning("journey: no list item showing %s", qPrintable(text));
    return false;
}

// Clicks only when the box is still unchecked, so calling it on a ticked box leaves the box
// ticked. The click lands at x = 8 on the box's vertical centre.
bool tickBox(const QString &text)
{
    auto *box = waitForWidget<QCheckBox>([&](QCheckBox *b) { return b->text().contains(text); },
                                         qPrintable(QStringLiteral("a tick box ") + text));
    if (!box)
        return false;
    if (!box->isChecked())
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    return QTest::qWaitFor([&] { return box->isChecked(); }, 2000);
}

// With an empty name, the first visible top-level dialog matches. Otherwise the dialog must
// contain a descendant with that object name, which tells dialogs apart by their contents.
QDialog *openDialog(const QString &objectName = {})
{
    return waitForWidget<QDialog>(
        [&](QDialog *dialog) {
            return dialog->isWindow() && (objectName.isEmpty() || dialog->findChild<QWidget *>(objectName));
        },
        qPrintable(QStringLiteral("a dialog with ") + objectName));
}

// The QPointer goes null if the widget is deleted, so a deleted widget counts as gone, and so does
// a hidden one. The wait is 30 seconds by default.
bool waitGone(QPointer<QWidget> widget, int timeoutMs = 30000)
{
    const bool gone = QTest::qWaitFor([&] { return !widget || !widget->isVisible(); }, timeoutMs);
    if (!gone)
        qWarning("journey: %s stayed open", widget ? qPrintable(widget->objectName()) : "");
    return gone;
}

} // namespace

// The && chain stops at the first failed action. After the account is created, the confirmation
// alert is dismissed and the same credentials are used to sign in, which first waits for the login
// route.
bool signUp(JourneyApp &app, const QString &name, const QString &email, const QString &password)
{
    return click(app, QStringLiteral("signUpLink")) && type(app, QStringLiteral("displayNameField"), name)
        && type(app, QStringLiteral("emailField"), email) && type(app, QStringLiteral("passwordField"), password)
        && type(app, QStringLiteral("confirmPasswordField"), password)
        && click(app, QStringLiteral("createAccountButton")) && click(app, QStringLiteral("alertButton"))
        && signIn(app, email, password);
}

bool signIn(JourneyApp &app, const QString &email, const QString &password)
{
    // Typing starts only once the login route is showing, and the step succeeds only when the home
    // route appears.
    return journey::waitForRoute(app, QStringLiteral("/login-view")) && type(app, QStringLiteral("emailField"), email)
        && type(app, QStringLiteral("passwordField"), password) && click(app, QStringLiteral("signInButton"))
        && journey::waitForRoute(app, QStringLiteral("/home-view"));
}

bool connectGithub(JourneyApp &app, const QString &login)
{
    // The wait for "Connected as @login" allows 90 seconds.
    return clickText(app, QStringLiteral("Connect GitHub")) && type(app, QStringLiteral("nameField"), login)
        && click(app, QStringLiteral("authenticateButton"))
        && waitForText(app, QStringLiteral("Connected as @") + login, 90000);
}

bool openRepository(JourneyApp &app, const QString &name)
{
    auto *label = waitForWidget<QLabel>(
        [&](QLabel *l) { return l->objectName() == QStringLiteral("repositoryName") && l->text().contains(name); },
        qPrintable(QStringLiteral("the repository ") + name));
    if (!label)
        return false;
    // The click goes to the label's parent row, at its centre, rather than to the label itself.
    QWidget *row = label->parentWidget();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    // Succeeds if repositoryView could be clicked within 30 seconds, or else if a widget with that
    // name exists at all.
    return journey::click(app, QStringLiteral("repositoryView"), 30000)
        || app.find<QWidget>(QStringLiteral("repositoryView"));
}

bool showPane(JourneyApp &, const QString &title)
{
    // Waits for a sidebar that lists `title` exactly, then clicks that row's centre. Success does
    // not wait for the pane itself to appear.
    auto *list = waitForWidget<SidebarList>(
        [&](SidebarList *l) {
            for (int i = 0; i < l->count(); ++i) {
                if (l->titleAt(i) == title)
                    return true;
            }
            return false;
        },
        qPrintable(QStringLiteral("a sidebar with ") + title));
    if (!list)
        return false;
    for (int i = 0; i < list->count(); ++i) {
        if (list->titleAt(i) == title) {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(i).center());
            return true;
        }
    }
    return false;
}

bool createReview(JourneyApp &app, const QString &title, const QStringList &commits, const QString &reviewer,
                  const QString &agent)
{
    // The button is found by its tooltip or its text "Create Review", so either an icon button or
    // a labelled button matches.
    auto *create = waitForWidget<QAbstractButton>(
        [](QAbstractButton *b) {
            return b->toolTip() == QStringLiteral("Create Review") || b->text() == QStringLiteral("Create Review");
        },
        "the Create Review button");
    if (!create)
        return false;
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    // The create dialog is the one holding createButton. It is held by QPointer so that waitGone
    // can tell when it closes or is deleted.
    QPointer<QWidget> dialog = openDialog(QStringLiteral("createButton"));
    if (!dialog || !type(app, QStringLiteral("titleField"), title))
        return false;
    auto *source = waitForWidget<QRadioButton>([](QRadioButton *b) { return b->text() == QStringLiteral("Commits"); },
                                               "the Commits source");
    if (!source)
        return false;
    // Choosing the Commits source is what fills sourceList with commits.
    QTest::mouseClick(source, Qt::LeftButton, {}, QPoint(8, source->height() / 2));
    // Waits until sourceList holds an item containing every requested commit, so ticking does not
    // start on a list that is only partly filled.
    auto *list = waitForWidget<QListWidget>(
        [&](QListWidget *l) {
            if (l->objectName() != QStringLiteral("sourceList"))
                return false;
            for (const QString &commit : commits) {
                if (l->findItems(commit, Qt::MatchContains).isEmpty())
                    return false;
            }
            return true;
        },
        "the commits to choose from");
    if (!list)
        return false;
    for (const QString &commit : commits) {
        if (!tickListItem(list, commit))
            return false;
    }
    // The Reviewers and Agents sections are opened by clicking their text before their boxes are
    // ticked.
    if (!clickText(app, QStringLiteral("Reviewers")) || !tickBox(reviewer) || !clickText(app, QStringLiteral("Agents"))
        || !tickBox(agent) || !click(app, QStringLiteral("createButton")))
        return false;
    // The review counts as created only when the dialog closes and a reviewRow showing the title
    // appears within 30 seconds.
    return waitGone(dialog) && rowShowing(QStringLiteral("reviewRow"), title, 30000);
}

bool openReview(JourneyApp &, const QString &title)
{
    // Clicks the centre of the first reviewRow whose labels contain the title. Success does not
    // wait for the review to open.
    QWidget *row = rowShowing(QStringLiteral("reviewRow"), title, 30000);
    if (!row)
        return false;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    return true;
}

QString bellBadge(const JourneyApp &)
{
    // Reads the badge of the first visible bell. With no bell it warns and answers an empty
    // string, which runNamed still passes on as an answer rather than a failure.
    const QList<NotificationBell *> bells = visibleWidgets<NotificationBell>();
    if (bells.isEmpty())
        qWarning("journey: no notification bell on screen");
    return bells.isEmpty() ? QString() : bells.first()->button()->badgeText();
}

bool openNotification(JourneyApp &, const QString &text)
{
    // Any visible, enabled bell matches. Clicking its button should bring up the rows that the
    // next wait looks for.
    auto *bell = waitForWidget<NotificationBell>([](NotificationBell *) { return true; }, "the notification bell");
    if (!bell)
        return false;
    QTest::mouseClick(bell->button(), Qt::LeftButton, {}, bell->button()->rect().center());
    auto *row =
        waitForWidget<NotificationRow>([&](NotificationRow *r) { return r->messageLabel()->text().contains(text); },
                                       qPrintable(QStringLiteral("a notification about ") + text));
    if (!row)
        return false;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    return true;
}

// The tab is opened by clicking whatever shows the title's text.
bool showReviewTab(JourneyApp &app, const QString &title)
{
    return clickText(app, title);
}

bool commentOnDiffLine(JourneyApp &app, const QString &sha, const QString &path, const QString &lineText,
                       const QString &body)
{
    // Waits for a matrix that has finished loading and has both a row for `path` and a column for
    // `sha`, so the lookups below find both.
    auto *matrix = waitForWidget<MatrixTable>(
        [&](MatrixTable *m) {
            return !m->isLoading() && m->files().contains(path)
                && std::any_of(m->columns().cbegin(), m->columns().cend(),
                               [&](const MatrixColumn &c) { return c.commitSha == sha; });
        },
        "the review's matrix with its commits");
    if (!matrix)
        return false;
    // The row is the path's position in files(). The column is the first one whose commitSha
    // equals `sha`, which the wait above saw present.
    const int row = int(matrix->files().indexOf(path));
    int column = 0;
    while (matrix->columns().at(column).commitSha != sha)
        ++column;
    QTableView *grid = matrix->grid();
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    // Clicking the cell is what brings up the diff whose lines are waited for next.
    clickAt(grid->viewport(), grid->visualRect(index).center());

    auto *lines = waitForWidget<DiffLinesView>([](DiffLinesView *v) { return v->lineCount() > 0; }, "the diff's lines");
    if (!lines)
        return false;
    // The line's row: find it by its text in the diff the panel was given.
    std::optional<int> target;
    const bool shown = QTest::qWaitFor(
        [&] {
            // The nearest DiffPanel at or above the lines' parent is searched for on each poll,
            // because the panel may fill its parameters after the lines view appears.
            auto *panel = qobject_cast<DiffPanel *>(lines->parentWidget());
            for (QWidget *up = lines->parentWidget(); !panel && up; up = up->parentWidget())
                panel = qobject_cast<DiffPanel *>(up);
            if (!panel)
                return false;
            // An index into the panel's diffLines is taken as the row index in the lines view. If
            // the third diff line contains lineText, target is 2 and lineRect(2) is clicked.
            const DiffLineList &diff = panel->parameters().diffLines;
            for (int i = 0; i < diff.size(); ++i) {
                if (diff.at(i).content().contains(lineText)) {
                    target = i;
                    return true;
                }
            }
            return false;
        },
        20000);
    if (!shown || !target) {
        qWarning("journey: the diff shows no line with %s", qPrintable(lineText));
        return false;
    }
    const QRect rect = lines->lineRect(*target);
    // The click lands kMarkerSize pixels in from the left edge, on the vertical centre of the
    // line's row. A QTextEdit comment input is expected to appear in response.
    const QPoint add(DiffLinesView::kMarkerSize, rect.center().y());
    clickAt(lines->viewport(), add);
    // Any visible, enabled QTextEdit is taken to be the comment input.
    auto *input = waitForWidget<QTextEdit>([](QTextEdit *) { return true; }, "the comment input");
    if (!input)
        return false;
    QTest::mouseClick(input->viewport(), Qt::LeftButton, {}, input->viewport()->rect().center());
    QTest::keyClicks(input->viewport(), body);
    // Comparing the text that arrived with `body` catches lost or reordered keystrokes before
    // anything is sent.
    if (input->toPlainText() != body) {
        qWarning("journey: the comment input holds %s", qPrintable(input->toPlainText()));
        return false;
    }
    // The comment counts as posted once Comment has been clicked and the input has closed or been
    // deleted.
    return clickText(app, QStringLiteral("Comment")) && waitGone(input);
}

namespace {

QPlainTextEdit *commentBox()
{
    // The review's comment box is recognised only by its placeholder text.
    return waitForWidget<QPlainTextEdit>(
        [](QPlainTextEdit *field) { return field->placeholderText() == QStringLiteral("Add a comment..."); },
        "the review's comment box");
}

} // namespace

// With empty text, whatever draft the box already holds is sent as it stands.
bool postComment(JourneyApp &, const QString &text)
{
    QPlainTextEdit *field = commentBox();
    if (!field)
        return false;
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
    if (!text.isEmpty()) {
        // Selecting everything and pressing Backspace replaces any earlier draft rather than
        // adding to it.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        if (field->toPlainText() != text) {
            qWarning("journey: the comment box holds %s", qPrintable(field->toPlainText()));
            return false;
        }
    }
    // Return sends. The box is disabled while the post runs; waiting for it to settle keeps a
    // caller that posts again until the box empties from sending the same text twice.
    QPointer<QPlainTextEdit> box(field);
    QTest::keyClick(field, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return !box || box->isEnabled(); }, 60000)) {
        qWarning("journey: the comment was still being posted after a minute");
        return false;
    }
    // Returns false if the box was deleted while the post ran.
    return box;
}

QString commentDraft(const JourneyApp &)
{
    // Answers the text of the first visible comment box, or an empty string when none is shown.
    const QList<QPlainTextEdit *> fields = visibleWidgets<QPlainTextEdit>();
    for (QPlainTextEdit *field : fields) {
        if (field->placeholderText() == QStringLiteral("Add a comment..."))
            return field->toPlainText();
    }
    return {};
}

QString participant(const JourneyApp &, const QString &name)
{
    // Takes the first card whose name contains `name`. Badge texts come first, then the rating to
    // one decimal place, so badges A and B with a rating of 4.5 give "A, B, 4.5 stars". An empty
    // answer means either no such card or a card with neither badges nor a rating.
    for (ParticipantCard *card : visibleWidgets<ParticipantCard>()) {
        if (!card->content().name.contains(name))
            continue;
        QStringList shown;
        for (const Badge &badge : card->content().badges)
            shown.append(badge.text);
        if (card->content().rating)
            shown.append(QString::number(*card->content().rating, 'f', 1) + QStringLiteral(" stars"));
        return shown.join(QStringLiteral(", "));
    }
    return {};
}

bool reviewAction(JourneyApp &, const QString &label)
{
    auto *button = waitForWidget<QAbstractButton>(
        [&](QAbstractButton *b) {
            // Matches the main action button by its name, or any button whose text is the label,
            // and the first such match is used.
            return b->objectName() == QStringLiteral("reviewActionButton") || b->text() == label;
        },
        qPrintable(QStringLiteral("the review's ") + label + QStringLiteral(" button")));
    if (!button)
        return false;
    // When the found button already reads `label`, clicking it is the whole step.
    if (button->text() == label) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    }
    // Not the main action: the split button's menu holds it.
    auto *menuButton = waitForWidget<QAbstractButton>(
        [&](QAbstractButton *b) {
            // The menu button is recognised as a text-less sibling of the main action under the
            // same parent.
            return b->parentWidget() == button->parentWidget() && b != button && b->text().isEmpty();
        },
        "the review's action menu");
    if (!menuButton)
        return false;
    QTest::mouseClick(menuButton, Qt::LeftButton, {}, menuButton->rect().center());
    auto *menu = waitForWidget<QMenu>([](QMenu *) { return true; }, "the action menu");
    if (!menu)
        return false;
    // The first visible QMenu is used, and its matching action is clicked at the centre of its own
    // geometry.
    for (QAction *action : menu->actions()) {
        if (action->text() == label) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    qWarning("journey: the review's menu has no %s", qPrintable(label));
    return false;
}

bool rate(JourneyApp &app, int stars)
{
    // The rating dialog is the one holding ratingText. Its first `stars` tick boxes, in
    // findChildren order, are clicked.
    QPointer<QWidget> dialog = openDialog(QStringLiteral("ratingText"));
    if (!dialog)
        return false;
    QList<QCheckBox *> boxes = dialog->findChildren<QCheckBox *>();
    if (boxes.size() < stars) {
        qWarning("journey: the rating dialog has %d criteria", int(boxes.size()));
        return false;
    }
    for (int i = 0; i < stars; ++i)
        QTest::mouseClick(boxes[i], Qt::LeftButton, {}, QPoint(8, boxes[i]->height() / 2));
    // For stars = 3 the step waits for "3/5" to appear before it submits.
    if (!waitForText(app, QString::number(stars) + QStringLiteral("/5")))
        return false;
    return click(app, QStringLiteral("submitButton")) && waitGone(dialog);
}

// The offscreen platform has no other application to turn to, so the step tells the
// application what the window system would: it is no longer in front.
bool switchAway(JourneyApp &)
{
    // Only slots connected to the signal hear of this; the value applicationState() returns is not
    // changed by the emit.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    return true;
}

bool switchBack(JourneyApp &app)
{
    // The window is activated before Active is announced, so handlers that react to the signal
    // find the window active.
    if (QWidget *window = app.window())
        window->activateWindow();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    return true;
}

// Action steps answer an empty string on success. Query steps answer what they read even when it
// is empty. An unknown name or a failed step answers nullopt.
std::optional<QString> runNamed(JourneyApp &app, const QString &step, const QStringList &args)
{
    // args.value(i) gives an empty string when fewer arguments came, so for example rate with no
    // argument rates 0 stars.
    const auto arg = [&](int i) { return args.value(i); };
    bool ok = false;
    if (step == QStringLiteral("signUp"))
        ok = signUp(app, arg(0), arg(1), arg(2));
    else if (step == QStringLiteral("signIn"))
        ok = signIn(app, arg(0), arg(1));
    else if (step == QStringLiteral("connectGithub"))
        ok = connectGithub(app, arg(0));
    else if (step == QStringLiteral("openRepository"))
        ok = openRepository(app, arg(0));
    else if (step == QStringLiteral("showPane"))
        ok = showPane(app, arg(0));
    else if (step == QStringLiteral("openReview"))
        ok = openReview(app, arg(0));
    else if (step == QStringLiteral("openNotification"))
        ok = openNotification(app, arg(0));
    else if (step == QStringLiteral("bellBadge"))
        return bellBadge(app);
    else if (step == QStringLiteral("commentOnDiffLine"))
        ok = commentOnDiffLine(app, arg(0), arg(1), arg(2), arg(3));
    else if (step == QStringLiteral("showReviewTab"))
        ok = showReviewTab(app, arg(0));
    else if (step == QStringLiteral("reviewAction"))
        ok = reviewAction(app, arg(0));
    else if (step == QStringLiteral("rate"))
        ok = rate(app, arg(0).toInt());
    else if (step == QStringLiteral("postComment"))
        ok = postComment(app, arg(0));
    else if (step == QStringLiteral("commentDraft"))
        return commentDraft(app);
    else if (step == QStringLiteral("participant"))
        return participant(app, arg(0));
    else if (step == QStringLiteral("switchAway"))
        ok = switchAway(app);
    else if (step == QStringLiteral("switchBack"))
        ok = switchBack(app);
    else if (step == QStringLiteral("click"))
        ok = click(app, arg(0));
    else if (step == QStringLiteral("clickText"))
        ok = clickText(app, arg(0));
    else if (step == QStringLiteral("type"))
        ok = type(app, arg(0), arg(1));
    else if (step == QStringLiteral("waitForText"))
        ok = waitForText(app, arg(0), args.size() > 1 ? arg(1).toInt() : 15000);
    else if (step == QStringLiteral("waitForRoute"))
        ok = journey::waitForRoute(app, arg(0));
    else
        qWarning("journey: no step named %s", qPrintable(step));
    return ok ? std::optional<QString>(QString()) : std::nullopt;
}

bool setLocalPath(JourneyApp &app, const QString &folder)
{
    // The folder is changed through Settings, then Edit Repository..., then Browse..., in that
    // order.
    if (!showPane(app, QStringLiteral("Settings")) || !clickText(app, QStringLiteral("Edit Repository...")))
        return false;
    QPointer<QWidget> dialog = openDialog(QStringLiteral("localPath"));
    if (!dialog || !clickText(app, QStringLiteral("Browse...")))
        return false;
    // Qt's own folder picker, as on a platform without one of its own (offscreen): the user
    // types the folder and chooses it.
    QPointer<QFileDialog> picker =
        waitForWidget<QFileDialog>([](QFileDialog *d) { return d->isWindow(); }, "the folder picker");
    if (!picker)
        return false;
    // A desktop gives the keyboard to the window that opens; offscreen, the step does. Without
    // it the picker writes what its list selects into the field being typed in.
    picker->activateWindow();
    // Waits up to five seconds for the picker to hold the keyboard before typing into it.
    if (!QTest::qWaitForWindowActive(picker.data(), 5000)) {
        qWarning("journey: the folder picker never became the active window");
        return false;
    }
    if (!type(app, QStringLiteral("fileNameEdit"), folder)) {
        auto *field = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        qWarning("journey: the folder picker's field holds %s", field ? qPrintable(field->text()) : "nothing");
        return false;
    }
    // The Open role button of the picker's button box is the one that chooses the folder.
    auto *buttons = picker->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!choose) {
        qWarning("journey: the folder picker has no Choose button");
        return false;
    }
    // A click while the typed path's completions are listed only closes the list: click again.
    (void)QTest::qWaitFor(
        [&] {
            // Clicks again on every poll while the picker stays visible and the button is enabled,
            // so a first click that only closes the completions list is followed by one that
            // chooses.
            if (picker && picker->isVisible() && choose->isEnabled())
                QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());
            return !picker || !picker->isVisible();
        },
        20000);
    if (picker && picker->isVisible()) {
        qWarning("journey: the folder picker stayed open with %s", qPrintable(picker->selectedFiles().join(u' ')));
        return false;
    }
    // The dialog's localPath label is checked through its tooltip, which must equal the typed
    // folder exactly.
    auto *shown = dialog->findChild<QLabel *>(QStringLiteral("localPath"));
    if (!QTest::qWaitFor([&] { return dialog && shown->toolTip() == folder; }, 5000)) {
        qWarning("journey: the dialog's local path shows %s", dialog ? qPrintable(shown->toolTip()) : "nothing");
        return false;
    }
    // Ends with Save, waits for the dialog to close, and then waits for the folder to show in the
    // application.
    return clickText(app, QStringLiteral("Save")) && waitGone(dialog) && waitForText(app, folder);
}

bool reviewStagedChanges(JourneyApp &app, const QString &agent)
{
    if (!showPane(app, QStringLiteral("Commits")))
        return false;
    // A repository with a local clone heads its commits with "Staged Files".
    auto *staged = waitForWidget<MacosListTile>(
        [](MacosListTile *tile) { return labelTexts(tile) == QStringLiteral("Staged Files"); }, "the Staged Files row",
        60000);
    if (!staged)
        return false;
    QTest::mouseClick(staged, Qt::LeftButton, {}, staged->rect().center());
    auto *review = waitForWidget<QAbstractButton>(
        [](QAbstractButton *b) {
            return b->objectName() == QStringLiteral("stagedReviewButton")
                && b->text() == QStringLiteral("Review Staged Changes");
        },
        "the staged files' Review Staged Changes button", 30000);
    if (!review)
        return false;
    QTest::mouseClick(review, Qt::LeftButton, {}, review->rect().center());
    // The start-review dialog is the one holding startReviewButton.
    QPointer<QWidget> dialog = openDialog(QStringLiteral("startReviewButton"));
    if (!dialog)
        return false;
    // The agent's row is an agentRow with a label whose text equals `agent` exactly.
    auto *row = waitForWidget<QWidget>(
        [&](QWidget *w) {
            if (w->objectName() != QStringLiteral("agentRow"))
                return false;
            const QList<QLabel *> labels = w->findChildren<QLabel *>();
            return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->text() == agent; });
        },
        qPrintable(QStringLiteral("the agent ") + agent));
    if (!row)
        return false;
    // The click goes to the row, not the box, and success means the row's tick box becomes checked
    // within two seconds.
    clickAt(row, row->rect().center());
    auto *box = row->findChild<QCheckBox *>();
    if (!box || !QTest::qWaitFor([&] { return box->isChecked(); }, 2000)) {
        qWarning("journey: the agent %s stayed unticked", qPrintable(agent));
        return false;
    }
    return click(app, QStringLiteral("startReviewButton")) && waitGone(dialog);
}

bool refreshReviews(JourneyApp &)
{
    QPointer<QAbstractButton> refresh = waitForWidget<QAbstractButton>(
        [](QAbstractButton *b) {
            // Only a Refresh button whose direct parent is a ReviewListPanel matches, which leaves
            // out Refresh buttons in other panes.
            return b->toolTip() == QStringLiteral("Refresh") && qobject_cast<ReviewListPanel *>(b->parentWidget());
        },
        "the Reviews pane's Refresh button");
    if (!refresh)
        return false;
    QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
    // The button is off while the list loads.
    const bool loaded = QTest::qWaitFor([&] { return refresh && refresh->isEnabled(); }, 30000);
    if (!loaded)
        qWarning("journey: the Reviews pane's list never loaded again");
    return loaded;
}

QStringList reviewRows(const JourneyApp &)
{
    QStringList rows;
    // Each visible reviewRow's labels are joined with " | ", so labels "Fix" and "Open" give "Fix
    // | Open".
    for (QWidget *row : visibleWidgets<QWidget>()) {
        if (row->objectName() == QStringLiteral("reviewRow"))
            rows.append(labelTexts(row).replace(u'\n', QStringLiteral(" | ")));
    }
    return rows;
}

QStringList reviewBadges(const JourneyApp &, const QString &title)
{
    // Answers the badge texts of the first visible reviewRow whose labels contain the title, or an
    // empty list when there is no such row.
    for (QWidget *row : visibleWidgets<QWidget>()) {
        if (row->objectName() != QStringLiteral("reviewRow") || !labelTexts(row).contains(title))
            continue;
        QStringList badges;
        for (ReviewBadgeView *badge : row->findChildren<ReviewBadgeView *>())
            badges.append(badge->badge().text);
        return badges;
    }
    return {};
}

QString reviewMatrix(const JourneyApp &)
{
    // Uses the first visible matrix that has finished loading. Column labels go before " | " and
    // file names after it, so columns c1 and c2 with files a.cpp and b.cpp give "c1 c2 | a.cpp
    // b.cpp". With no loaded matrix the answer is empty.
    for (MatrixTable *matrix : visibleWidgets<MatrixTable>()) {
        if (matrix->isLoading())
            continue;
        QStringList columns;
        for (const MatrixColumn &column : matrix->columns())
            columns.append(column.label);
        return columns.join(u' ') + QStringLiteral(" | ") + matrix->files().join(u' ');
    }
    return {};
}

std::optional<QString> dismissAlert(JourneyApp &, const QString &title)
{
    // Every window, not only those inside another: an alert opened while no window is active
    // has no parent.
    const auto isAlert = [&](QWidget *window) {
        auto *shown = window->findChild<QLabel *>(QStringLiteral("alertTitle"));
        return window->isVisible() && qobject_cast<QDialog *>(window) && shown && shown->text() == title;
    };
    QPointer<QWidget> alert;
    // Polls every top-level widget for up to a minute, for a visible dialog whose alertTitle label
    // equals the title exactly.
    const bool found = QTest::qWaitFor(
        [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (isAlert(window)) {
                    alert = window;
                    return true;
                }
            }
            return false;
        },
        60000);
    if (!found) {
        qWarning("journey: never saw the alert %s", qPrintable(title));
        return std::nullopt;
    }
    // The message is read before the alert's button is clicked, because after the click the alert
    // may close or be deleted.
    const QString message = alert->findChild<QLabel *>(QStringLiteral("alertMessage"))->text();
    auto *button = alert->findChild<QAbstractButton *>(QStringLiteral("alertButton"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    if (!waitGone(alert))
        return std::nullopt;
    // The message is answered only once the alert has closed. If it stays open, the answer is
    // nullopt.
    return message;
}

} // namespace journeySteps
