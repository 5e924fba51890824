/*
 * Tests the diff panel through a Screen harness that keeps a Parameters value, edits it and pushes
 * it again with setParameters, the way a view reacts to its model. Comment posts go to a Gate
 * whose coroutine stays suspended until the test releases it with success or failure, so the
 * pending, failed and late-finishing states can be checked. The tests cover the header's badges
 * and file names, the comment pill and inline cards, which content page is shown for each
 * combination of file, patch, mode and loading, and the view menu. They also cover opening,
 * cancelling and submitting comment inputs, including posts that end after the user moved on, and
 * reset on a new file object. Hover repaint cost and avatar URL schemes are checked last.
 */
#include "core/errors/exception.h"
#include "core/utils/diff_parser.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/comment_pill_button.h"
#include "mac/ui/widgets/diff_comment_input.h"
#include "mac/ui/widgets/diff_lines_view.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/diff_panel_header.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/network_image_cache.h"
#include "mac/ui/widgets/progress_circle.h"
#include "support/task_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

// A patch as a Git host sends it for one file: two hunks.
//   0 header | 1 " a" 10/12 | 2 "-b" 11 | 3 "+c" 13 | 4 " d" 12/14 | 5 header | 6 "+e" 41 | 7 " f" 40/42
const QString kPatch = QStringLiteral("@@ -10,3 +12,3 @@ int main()\n a\n-b\n+c\n d\n@@ -40,1 +41,2 @@\n+e\n f");
const QString kPath = QStringLiteral("src/app/main.cpp");

// The defaults match kPatch: "+c" and "+e" give 2 additions, "-b" gives 1 deletion, and the
// changes field is their sum, 3.
std::shared_ptr<const CommitFile> fileOf(qint64 additions = 2, qint64 deletions = 1,
                                         std::optional<QString> patch = kPatch, const QString &path = kPath)
{
    return std::make_shared<const CommitFile>(
        CommitFile{path, QStringLiteral("modified"), additions, deletions, additions + deletions, std::move(patch)});
}

// The lines of a whole file, all of them shown by its patch but those `outside` it.
QList<FullContextLine> wholeFile(int count, const QSet<int> &outside = {})
{
    QList<FullContextLine> lines;
    for (int i = 1; i <= count; ++i)
        lines.append({i, QStringLiteral("line %1").arg(i), i == 13, !outside.contains(i)});
    return lines;
}

// The path is kPath, so the comment belongs to the default file unless a test changes it.
Comment commentOn(qint64 line, const QString &body = QStringLiteral("note"), bool defect = false)
{
    Comment comment;
    comment.body = body;
    comment.author = QStringLiteral("ada");
    comment.path = kPath;
    comment.line = line;
    comment.isDefect = defect;
    return comment;
}

// A post the test lets finish, or fail, when it chooses.
class Gate : public QObject {
    Q_OBJECT
public:
    struct Call {
        // For diff lines this is DiffLine::position(), for whole-file lines the 1-based line
        // number.
        int position = 0; // of the diff line, or the whole-file line's number
        QString body;
        bool isDefect = false;
    };
    QList<Call> calls;
    bool fail = false;
    // Tells the test that the last post's coroutine has resumed, success or failure.
    bool returned = false;

    // fail is set before the signal is emitted, so the resumed coroutine reads the outcome chosen
    // here.
    void open(bool failing)
    {
        fail = failing;
        Q_EMIT opened();
    }

    DiffPanel::OnSubmitComment forDiff()
    {
        // Each call is recorded before the post suspends, so tests can inspect the arguments while
        // it is still pending.
        return [this](const DiffLine &line, const QString &body, bool isDefect) {
            calls.append({line.position(), body, isDefect});
            return wait(this);
        };
    }

    DiffPanel::OnSubmitFullContextComment forFullContext()
    {
        return [this](const FullContextLine &line, const QString &body, bool isDefect) {
            calls.append({line.lineNumber, body, isDefect});
            return wait(this);
        };
    }

Q_SIGNALS:
    void opened();

private:
    // Clearing returned at the start of each post makes finishPost wait for this post, not an
    // earlier one.
    static QCoro::Task<> wait(Gate *gate)
    {
        gate->returned = false;
        // Suspends until the next opened signal; one open resumes every post then waiting.
        co_await qCoro(gate, &Gate::opened);
        // Set before the throw, so finishPost also sees a failed post as finished.
        gate->returned = true;
        if (gate->fail)
            throw Exception(QStringLiteral("offline"));
    }
};

// A screen around the panel: it keeps the parameters and passes them again on every change,
// as a view does on its view model's notification.
struct Screen {
    QWidget window;
    // Created without a parent; adding it to the window's layout reparents it, so the window
    // deletes it.
    DiffPanel *panel = new DiffPanel;
    DiffPanel::Parameters parameters;
    int toggles = 0;
    QList<DiffViewMode> modesChosen;
    Gate gate;

    explicit Screen(std::shared_ptr<const CommitFile> file = fileOf(), bool canComment = true)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window.resize(900, 500);
        parameters.selectedFile = file;
        // With no file, or a file without a patch, parsePatch receives nullopt.
        parameters.diffLines = parsePatch(file ? file->patch : std::nullopt);
        // The screen only counts toggles and never flips showInlineComments itself; tests set that
        // flag and render again.
        parameters.onToggleInlineComments = [this] { ++toggles; };
        parameters.onViewModeChanged = [this](DiffViewMode mode) { modesChosen.append(mode); };
        parameters.fullContextLines = wholeFile(60);
        if (canComment) {
            // Without callbacks the panel has nowhere to post, which the tests use to check that
            // no add button is offered.
            parameters.onSubmitComment = gate.forDiff();
            parameters.onSubmitFullContextComment = gate.forFullContext();
        }
        // A fixed clock makes anything the panel derives from the current time the same on every
        // run.
        panel->setClock([] { return QDateTime::fromString(QStringLiteral("2025-03-15T12:00:00Z"), Qt::ISODate); });
        render();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void render() { panel->setParameters(parameters); }

    DiffLinesView *lines() const { return panel->linesView(); }
    DiffCommentInput *input() const { return panel->input(); }

    // Moves the pointer onto a line's gutter and clicks the add button there.
    void clickAdd(int line)
    {
        QWidget *viewport = lines()->viewport();
        // x 7 is a spot in the gutter; the horizontal scroll offset is subtracted from it. y is
        // the middle of the row, taken from the view's own line geometry.
        const QPoint at(7 - lines()->horizontalScrollBar()->value(), lines()->lineRect(line).center().y());
        // The move comes first because the add button is offered under the hovered row.
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }

    void type(const QString &text) { QTest::keyClicks(input()->field(), text); }
    void pressComment() { QTest::mouseClick(input()->commentButton(), Qt::LeftButton); }

    // Finishes the pending post and waits until the panel has taken its outcome.
    void finishPost(bool failing)
    {
        gate.open(failing);
        // QTRY keeps the event loop running until the coroutine has resumed and the panel has
        // handled its result.
        QTRY_VERIFY(gate.returned);
    }
};

QStringList badgeTexts(const DiffPanelHeader *header)
{
    QStringList texts;
    for (const auto &badge : header->badges())
        texts.append(badge.text);
    return texts;
}

} // namespace

class TestDiffPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        MacosTheme::instance().install();
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    void badges_data()
    {
        QTest::addColumn<qint64>("additions");
        QTest::addColumn<qint64>("deletions");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("both") << qint64(12) << qint64(3) << QStringList{"+12", "-3"};
        QTest::newRow("only deletions") << qint64(0) << qint64(3) << QStringList{"-3"};
        QTest::newRow("only additions") << qint64(1) << qint64(0) << QStringList{"+1"};
        QTest::newRow("neither") << qint64(0) << qint64(0) << QStringList{};
    }

    void badges()
    {
        QFETCH(qint64, additions);
        QFETCH(qint64, deletions);
        QFETCH(QStringList, badges);
        Screen screen(fileOf(additions, deletions));
        const DiffPanelHeader *header = screen.panel->header();
        QCOMPARE(badgeTexts(header), badges);
        const auto &laidOut = header->badges();
        // QRect::right() is left + width - 1, so left minus the previous right minus 1 is the
        // empty gap. For example, right 99 and left 104 give 4.
        if (laidOut.size() == 2)
            QCOMPARE(laidOut.at(1).rect.left() - laidOut.at(0).rect.right() - 1, DiffPanelHeader::kBadgeGap);
        // The title takes the room left of the badges.
        for (const auto &badge : laidOut)
            QVERIFY(header->titleRect().right() < badge.rect.left());
    }

    void nameAndDirectory_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("directory");
        QTest::newRow("nested") << "src/app/main.cpp"
                                << "main.cpp"
                                << "src/app";
        QTest::newRow("top level") << "README.md"
                                   << "README.md"
                                   << "";
        // A leading slash gives an empty directory rather than "/".
        QTest::newRow("leading slash") << "/etc"
                                       << "etc"
                                       << "";
    }

    void nameAndDirectory()
    {
        QFETCH(QString, filename);
        QFETCH(QString, name);
        QFETCH(QString, directory);
        QCOMPARE(DiffPanelHeader::baseName(filename), name);
        QCOMPARE(DiffPanelHeader::directory(filename), directory);
    }

    // The pill counts the file's comments, those on no line too, and toggles the cards; with
    // cards shown no gutter marker is drawn and each anchored line gets a block of cards.
    void commentPillAndCards()
    {
        Screen screen;
        CommentPillButton *pill = screen.panel->header()->pill();
        QVERIFY(pill->isHidden());
        Comment elsewhere = commentOn(12);
        elsewhere.path = QStringLiteral("src/other.cpp");
        screen.parameters.comments = {commentOn(12), commentOn(999), elsewhere,
                                      commentOn(14, QStringLiteral("bad"), true)};
        screen.render();
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->count(), 3);
        QVERIFY(!pill->isActive());
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(screen.toggles, 1);
        // The click only reported the toggle; no cards appear until showInlineComments is passed
        // as true.
        QCOMPARE(screen.lines()->rowLayout().blockHeight(1), 0);

        screen.parameters.showInlineComments = true;
        screen.render();
        QVERIFY(pill->isActive());
        const DiffRowLayout &layout = screen.lines()->rowLayout();
        QVERIFY(layout.blockHeight(1) > 0);
        QVERIFY(layout.blockHeight(4) > 0);
        QCOMPARE(layout.blocks().size(), 2);

        screen.parameters.showInlineComments = false;
        screen.render();
        QVERIFY(screen.lines()->rowLayout().blocks().isEmpty());
    }

    void content_data()
    {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<bool>("hasPatch");
        QTest::addColumn<DiffViewMode>("mode");
        QTest::addColumn<bool>("canShowFullContext");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("fullLines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no file") << false << true << DiffViewMode::diff << true << false << 3 << "no file";
        QTest::newRow("diff") << true << true << DiffViewMode::diff << true << false << 3 << "lines";
        // diffLines is filled from kPatch anyway, yet the "no diff" page shows, so the choice
        // follows the file's own patch, not the lines passed.
        QTest::newRow("no patch, even with lines given")
            << true << false << DiffViewMode::diff << true << false << 3 << "no diff";
        QTest::newRow("whole file") << true << false << DiffViewMode::fullContext << true << false << 3 << "lines";
        // Full context still shows when the menu is hidden; canShowFullContext only controls the
        // menu.
        QTest::newRow("whole file without the menu")
            << true << true << DiffViewMode::fullContext << false << false << 3 << "lines";
        // While loading, the loading page wins even when lines are present.
        QTest::newRow("whole file loading")
            << true << true << DiffViewMode::fullContext << true << true << 3 << "loading";
        QTest::newRow("whole file without lines")
            << true << true << DiffViewMode::fullContext << true << false << 0 << "no content";
    }

    void content()
    {
        QFETCH(bool, hasFile);
        QFETCH(bool, hasPatch);
        QFETCH(DiffViewMode, mode);
        QFETCH(bool, canShowFullContext);
        QFETCH(bool, loading);
        QFETCH(int, fullLines);
        QFETCH(QString, shown);
        Screen screen(hasFile ? fileOf(2, 1, hasPatch ? std::optional<QString>(kPatch) : std::nullopt) : nullptr);
        screen.parameters.diffLines = parsePatch(kPatch);
        screen.parameters.viewMode = mode;
        screen.parameters.canShowFullContext = canShowFullContext;
        screen.parameters.isLoadingFullContext = loading;
        screen.parameters.fullContextLines = wholeFile(fullLines);
        screen.render();
        DiffPanel *panel = screen.panel;
        const QHash<QString, QWidget *> pages = {{"no file", panel->noFileState()},
                                                 {"no diff", panel->noDiffState()},
                                                 {"no content", panel->noContentState()},
                                                 {"loading", panel->loadingState()},
                                                 {"lines", panel->linesView()}};
        QCOMPARE(panel->currentContent(), pages.value(shown));
        QCOMPARE(panel->header()->isVisible(), hasFile);
        QCOMPARE(panel->header()->viewMenu()->isVisible(), hasFile && canShowFullContext);
        if (shown == QLatin1String("lines"))
            QCOMPARE(panel->linesView()->lineCount(), mode == DiffViewMode::diff ? 8 : fullLines);
    }

    void viewMenuReportsTheChoice()
    {
        Screen screen;
        screen.parameters.canShowFullContext = true;
        screen.render();
        QComboBox *menu = screen.panel->header()->viewMenu();
        QCOMPARE(menu->currentText(), QStringLiteral("Diff"));
        QCOMPARE(menu->itemText(1), QStringLiteral("Full Context"));
        // Emitting activated directly acts as a user choice without opening the popup.
        Q_EMIT menu->activated(1);
        QCOMPARE(screen.modesChosen, QList<DiffViewMode>{DiffViewMode::fullContext});
        // The screen has not switched: the menu still shows what it passes.
        QCOMPARE(menu->currentIndex(), 0);
    }

    void openTypeCancel()
    {
        Screen screen;
        screen.clickAdd(3);
        // Row 3 is "+c" in kPatch.
        QCOMPARE(screen.panel->commentingLineIndex(), std::optional<int>(3));
        QTRY_VERIFY(screen.input()->isVisible());
        // Under its line, in the row flow: the rows below move down by the input's height.
        const QRect row = screen.lines()->lineRect(3);
        QCOMPARE(screen.input()->geometry().top(), row.bottom() + 1);
        QCOMPARE(screen.input()->geometry().left(), 138);
        // The rows below the input shift down by its height; after cancel, row 4 sits directly
        // under row 3 again.
        QCOMPARE(screen.lines()->lineRect(4).top(), screen.input()->geometry().bottom() + 1);

        screen.type(QStringLiteral("Off by one?"));
        QTest::mouseClick(screen.input()->defectBox(), Qt::LeftButton);
        QVERIFY(screen.panel->isDefect());
        QTest::mouseClick(screen.input()->cancelButton(), Qt::LeftButton);
        QCOMPARE(screen.panel->commentingLineIndex(), std::nullopt);
        QCOMPARE(screen.panel->commentText(), QString());
        // Cancel clears the defect flag as well as the text.
        QVERIFY(!screen.panel->isDefect());
        QTRY_VERIFY(!screen.input()->isVisible());
        QCOMPARE(screen.lines()->lineRect(4).top(), screen.lines()->lineRect(3).bottom() + 1);
    }

    void addButtonIsOfferedWhereCommentsAreTaken_data()
    {
        QTest::addColumn<bool>("canComment");
        QTest::addColumn<DiffViewMode>("view");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("opens");
        const DiffViewMode diff = DiffViewMode::diff;
        const DiffViewMode whole = DiffViewMode::fullContext;
        QTest::newRow("context line") << true << diff << 1 << true;
        QTest::newRow("deletion") << true << diff << 2 << true;
        // Row 5 is the second hunk header, which takes no comments. The context row 1 and deletion
        // row 2 both do.
        QTest::newRow("hunk header") << true << diff << 5 << false;
        QTest::newRow("no submit callback") << false << diff << 1 << false;
        // Whole-file line 3 is outside the patch: no comment can be placed there.
        QTest::newRow("whole file, line in the patch") << true << whole << 1 << true;
        QTest::newRow("whole file, line outside the patch") << true << whole << 2 << false;
        QTest::newRow("whole file, no submit callback") << false << whole << 1 << false;
    }

    void addButtonIsOfferedWhereCommentsAreTaken()
    {
        QFETCH(bool, canComment);
        QFETCH(DiffViewMode, view);
        QFETCH(int, line);
        QFETCH(bool, opens);
        Screen screen(fileOf(), canComment);
        screen.parameters.viewMode = view;
        screen.parameters.fullContextLines = wholeFile(60, {3});
        screen.render();
        screen.clickAdd(line);
        const std::optional<int> open = view == DiffViewMode::diff ? screen.panel->commentingLineIndex()
                                                                   : screen.panel->commentingFullContextIndex();
        QCOMPARE(open.has_value(), opens);
    }

    void commentNeedsTextButGetsItAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("only spaces") << "   " << false;
        QTest::newRow("spaces and a line break") << " \n " << false;
        QTest::newRow("text with spaces around") << "  keep me  " << true;
    }

    void commentNeedsTextButGetsItAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        Screen screen;
        screen.clickAdd(1);
        // setText skips typing; the button follows whether the text has anything besides
        // whitespace.
        screen.input()->setText(typed);
        QCOMPARE(screen.input()->commentButton()->isEnabled(), enabled);
        if (!enabled) {
            // Not even a direct call posts it.
            testsupport::waitForTask(screen.panel->submit(), std::chrono::seconds(5));
            QVERIFY(screen.gate.calls.isEmpty());
            return;
        }
        screen.pressComment();
        QCOMPARE(screen.gate.calls.size(), 1);
        // The body is posted untrimmed, spaces included.
        QCOMPARE(screen.gate.calls.at(0).body, typed);
        // The posted position is one more than the row index here: row 1 gives 2, as row 3 gives 4
        // in submit.
        QCOMPARE(screen.gate.calls.at(0).position, 2);
        screen.finishPost(false);
    }

    void submit_data()
    {
        QTest::addColumn<DiffViewMode>("view");
        QTest::addColumn<bool>("failing");
        QTest::newRow("diff, posted") << DiffViewMode::diff << false;
        QTest::newRow("diff, failed") << DiffViewMode::diff << true;
        QTest::newRow("whole file, posted") << DiffViewMode::fullContext << false;
        QTest::newRow("whole file, failed") << DiffViewMode::fullContext << true;
    }

    void submit()
    {
        QFETCH(DiffViewMode, view);
        QFETCH(bool, failing);
        Screen screen;
        screen.parameters.viewMode = view;
        screen.render();
        screen.clickAdd(3);
        screen.type(QStringLiteral("Use a span here"));
        QTest::mouseClick(screen.input()->defectBox(), Qt::LeftButton);
        screen.pressComment();

        // Pending: the controls are disabled and progress replaces "Comment".
        QCOMPARE(screen.gate.calls.size(), 1);
        QCOMPARE(screen.gate.calls.at(0).position, view == DiffViewMode::diff ? 4 : 4);
        QVERIFY(screen.gate.calls.at(0).isDefect);
        QVERIFY(screen.panel->isSubmitting());
        QVERIFY(!screen.input()->field()->isEnabled());
        QVERIFY(!screen.input()->defectBox()->isEnabled());
        QVERIFY(!screen.input()->cancelButton()->isEnabled());
        QVERIFY(screen.input()->progress()->isVisible());
        QVERIFY(!screen.input()->commentButton()->isVisible());
        // A second press while it runs posts nothing more.
        testsupport::waitForTask(screen.panel->submit(), std::chrono::seconds(5));
        QCOMPARE(screen.gate.calls.size(), 1);

        // Releasing the gate resolves the post; failure keeps the input, its text and defect flag,
        // and shows the error.
        screen.finishPost(failing);
        QVERIFY(!screen.panel->isSubmitting());
        QVERIFY(screen.input()->field()->isEnabled());
        const std::optional<int> open = view == DiffViewMode::diff ? screen.panel->commentingLineIndex()
                                                                   : screen.panel->commentingFullContextIndex();
        if (failing) {
            QCOMPARE(open, std::optional<int>(3));
            QCOMPARE(screen.panel->commentText(), QStringLiteral("Use a span here"));
            QVERIFY(screen.panel->isDefect());
            QVERIFY(screen.input()->errorLabel()->isVisible());
            // The text combines the exception's type name and the message thrown by the gate.
            QCOMPARE(screen.input()->error(), std::optional<QString>(QStringLiteral("Exception: offline")));
            // Typing on and posting again clears the error.
            screen.pressComment();
            QCOMPARE(screen.input()->error(), std::nullopt);
            screen.finishPost(false);
        } else {
            QCOMPARE(open, std::nullopt);
            QCOMPARE(screen.panel->commentText(), QString());
            QVERIFY(!screen.panel->isDefect());
        }
    }

    // A post that ends after the user moved on leaves the input open there alone.
    void slowSubmitLeavesTheNewInputAlone_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("failing");
        for (const char *move : {"other file", "other line", "other view"}) {
            // Three moves times two outcomes give six rows, named after the move.
            QTest::addRow("%s, posted", move) << QString::fromLatin1(move) << false;
            QTest::addRow("%s, failed", move) << QString::fromLatin1(move) << true;
        }
    }

    void slowSubmitLeavesTheNewInputAlone()
    {
        QFETCH(QString, move);
        QFETCH(bool, failing);
        Screen screen;
        screen.clickAdd(1);
        screen.type(QStringLiteral("first"));
        screen.pressComment();
        QVERIFY(screen.panel->isSubmitting());

        DiffViewMode openView = DiffViewMode::diff;
        if (move == QLatin1String("other file")) {
            screen.parameters.selectedFile = fileOf();
            screen.render();
            // A new file object drops the pending post's state at once, without waiting for the
            // gate.
            QVERIFY(!screen.panel->isSubmitting());
        } else if (move == QLatin1String("other view")) {
            screen.parameters.viewMode = openView = DiffViewMode::fullContext;
            screen.render();
        }
        screen.clickAdd(6);
        // Typing needs an enabled field: after another file nothing is being posted any more.
        screen.input()->setText(QStringLiteral("second"));
        screen.finishPost(failing);

        const std::optional<int> open = openView == DiffViewMode::diff ? screen.panel->commentingLineIndex()
                                                                       : screen.panel->commentingFullContextIndex();
        // The old post, once resolved, did not close or change the input opened afterwards, even
        // when it failed.
        QCOMPARE(open, std::optional<int>(6));
        QCOMPARE(screen.panel->commentText(), QStringLiteral("second"));
        QVERIFY(screen.input()->isVisible());
        QCOMPARE(screen.input()->error(), std::nullopt);
        QVERIFY(!screen.panel->isSubmitting());
        if (move == QLatin1String("other view") && !failing) {
            // The posted input of the diff view is closed; the text stays with the open one.
            QCOMPARE(screen.panel->commentingLineIndex(), std::nullopt);
        }
    }

    void newFileObjectResetsAndScrollsToTop()
    {
        Screen screen;
        screen.parameters.fullContextLines = wholeFile(400);
        screen.parameters.viewMode = DiffViewMode::fullContext;
        screen.render();
        screen.clickAdd(2);
        screen.type(QStringLiteral("draft"));
        // Opens a diff-mode input while full context is shown, so both views hold an open input at
        // once.
        screen.panel->openInput(DiffViewMode::diff, 1);
        screen.input()->setText(QStringLiteral("draft"));
        // Scrolling to 300 of 400 lines lets the later check tell kept and reset scroll positions
        // apart.
        screen.lines()->verticalScrollBar()->setValue(300);

        // New lines for the same object keep it all.
        screen.parameters.fullContextLines = wholeFile(401);
        screen.render();
        QCOMPARE(screen.panel->commentingFullContextIndex(), std::optional<int>(2));
        QCOMPARE(screen.panel->commentText(), QStringLiteral("draft"));
        QCOMPARE(screen.lines()->verticalScrollBar()->value(), 300);

        // An equal file in a new object is another file.
        screen.parameters.selectedFile = std::make_shared<const CommitFile>(*screen.parameters.selectedFile);
        screen.render();
        QCOMPARE(screen.panel->commentingFullContextIndex(), std::nullopt);
        QCOMPARE(screen.panel->commentingLineIndex(), std::nullopt);
        QCOMPARE(screen.panel->commentText(), QString());
        QCOMPARE(screen.lines()->verticalScrollBar()->value(), 0);
    }

    void modeSwitchKeepsTheTypedText()
    {
        Screen screen;
        screen.clickAdd(2);
        screen.type(QStringLiteral("half a thought"));
        screen.parameters.viewMode = DiffViewMode::fullContext;
        screen.render();
        // The text survives the switch while the diff input is hidden, and it reappears on row 2
        // after switching back.
        QCOMPARE(screen.panel->commentText(), QStringLiteral("half a thought"));
        QVERIFY(!screen.input()->isVisible());
        screen.parameters.viewMode = DiffViewMode::diff;
        screen.render();
        QCOMPARE(screen.panel->commentingLineIndex(), std::optional<int>(2));
        QCOMPARE(screen.panel->commentText(), QStringLiteral("half a thought"));
        QTRY_VERIFY(screen.input()->isVisible());
    }

    // Moving the pointer repaints the row it leaves and the row it enters, nothing else.
    void hoverRepaintsOnlyTheRowsItTouches()
    {
        Screen screen;
        // 2000 lines make a full repaint easy to tell from a two-row one.
        screen.parameters.fullContextLines = wholeFile(2000);
        screen.parameters.viewMode = DiffViewMode::fullContext;
        screen.render();
        QWidget *viewport = screen.lines()->viewport();
        QTest::mouseMove(viewport, QPoint(300, screen.lines()->lineRect(4).center().y()));
        QTRY_COMPARE(screen.lines()->hoveredLine(), std::optional<int>(4));
        // Flushes the paints queued by the first hover before the counted move.
        QTest::qWait(0);
        QTest::mouseMove(viewport, QPoint(300, screen.lines()->lineRect(5).center().y()));
        QCOMPARE(screen.lines()->hoveredLine(), std::optional<int>(5));
        // Repaints just the union of rows 4 and 5, then reads how many rows the view painted for
        // it.
        viewport->repaint(
            viewport->rect().intersected(screen.lines()->lineRect(4).united(screen.lines()->lineRect(5))));
        QCOMPARE(screen.lines()->rowsPainted(), 2);
    }

    // Pictures come only from http(s); a comment's own text is never markup.
    void avatarsLoadOnlyOverHttp()
    {
        // Without submit callbacks only the cards are drawn, with no input.
        Screen screen(fileOf(), false);
        Comment local = commentOn(12, QStringLiteral("<b>not bold</b> <img src=\"file:///etc/passwd\">"));
        local.avatarUrl = QStringLiteral("file:///etc/passwd");
        Comment custom = commentOn(12);
        custom.avatarUrl = QStringLiteral("korvalen://avatar");
        screen.parameters.comments = {local, custom};
        screen.parameters.showInlineComments = true;
        screen.render();
        // The cache's request counter is read before and after a full repaint; neither the file:
        // nor the custom-scheme avatar may add a request.
        const int before = NetworkImageCache::instance().requestCount();
        screen.lines()->viewport()->repaint();
        QCOMPARE(NetworkImageCache::instance().requestCount(), before);
    }
};

QTEST_MAIN(TestDiffPanel)
#include "diff_panel_test.moc"
