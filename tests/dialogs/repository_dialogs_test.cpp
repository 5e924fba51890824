/*
 * A Qt Test suite that drives the add, edit and open repository dialogs and the Settings pane
 * through their real widgets, the way a user would. Each test shows a parent window and opens a
 * dialog, usually through runDialog with a callback that works the shown dialog. It then checks
 * the optional result the dialog gives back. The helpers in the anonymous namespace build
 * accounts, read combo box entries, poll for a dialog to appear, and supply folder pickers and
 * fetches that answer on cue. initTestCase prepares the process environment, the parse subclasses
 * and the theme once, before any test runs.
 */
#include "core/models/backend_classes.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/parse_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/theme_service.h"
#include "core/viewmodels/add_repository_view_model.h"
#include "core/viewmodels/settings_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_repository_dialog.h"
#include "mac/ui/dialogs/edit_repository_dialog.h"
#include "mac/ui/dialogs/open_repository_dialog.h"
#include "mac/ui/dialogs/open_repository_row.h"
#include "mac/ui/views/settings/settings_view.h"
#include "support/dialog_runner.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"

#include <parse/session_store.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

using testsupport::runDialog;
using testsupport::waitForTask;
// Lets QTest::addColumn<Platform> and QFETCH carry a Platform value in data rows.
Q_DECLARE_METATYPE(Platform)

namespace {

// Returns a GitHub account with the given username and a one-letter token; tests that need another
// platform overwrite the platform field afterwards.
Account github(const QString &name)
{
    Account account = Account::createGithubAccount(name);
    account.token = QStringLiteral("t");
    return account;
}

// Collects the entries in popup order, so a whole popup can be checked with one QCOMPARE; an empty
// popup gives an empty list.
QStringList popupTexts(const QComboBox *popup)
{
    QStringList texts;
    for (int i = 0; i < popup->count(); ++i)
        texts.append(popup->itemText(i));
    return texts;
}

// The visible top-level dialog of a type, once it shows.
template <typename Dialog>
Dialog *shownDialog()
{
    // Polls every 10 ms for up to 5 seconds; QTest::qWait runs the event loop meanwhile, so the
    // dialog can actually show. Returns nullptr on timeout, which callers catch with QVERIFY. If
    // several match, the last visible one in topLevelWidgets order wins.
    Dialog *found = nullptr;
    const auto look = [&found] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    };
    QDeadlineTimer deadline(5000);
    while (!look() && !deadline.hasExpired())
        QTest::qWait(10);
    return found;
}

// Holds a fetch until the test lets it answer.
class Release : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A fetch coroutine co_awaits this signal, so its list stays pending until the test emits it.
    void go();
};

// A picker that answers at once with the given folder.
FolderPicker pickerOf(std::optional<QString> folder)
{
    // The parent widget is ignored; passing std::nullopt makes a picker that answers as if the
    // user cancelled.
    return [folder](QWidget *) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> answer = folder; // g++ 12 moves from a capture named in co_return
        co_return answer;
    };
}

} // namespace

class RepositoryDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so every test shares the isolated environment, the
    // registered parse subclasses and the installed theme.
    void initTestCase()
    {
        TempGitRepo::isolateProcessEnvironment();
        registerParseSubClasses();
        MacosTheme::instance().install();
    }

    // Both dialogs that offer stored accounts by name name them on the configured web host:
    // the one the Settings pane shows and the stored accounts are known by.
    void accountsAreOfferedOnTheConfiguredHost_data()
    {
        // One row keeps the public gitlab.com host; the other rows use a custom host for a single
        // platform.
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("host");
        QTest::newRow("self-hosted GitLab") << Platform::gitlab << "gitlab.example.org";
        QTest::newRow("GitHub on its own host") << Platform::github << "github.example.com";
        QTest::newRow("Bitbucket on its own host") << Platform::bitbucket << "bitbucket.example.net";
        QTest::newRow("public GitLab") << Platform::gitlab << "gitlab.com";
    }
    void accountsAreOfferedOnTheConfiguredHost()
    {
        QFETCH(Platform, platform);
        QFETCH(QString, host);
        PlatformWebHosts hosts;
        // Only the row's platform gets a custom host; the others keep PlatformWebHosts defaults.
        switch (platform) {
        case Platform::github:
            hosts.github = host;
            break;
        case Platform::gitlab:
            hosts.gitlab = host;
            break;
        case Platform::bitbucket:
            hosts.bitbucket = host;
            break;
        }
        Account account = github(QStringLiteral("grace"));
        account.platform = platform;
        const QString name = QStringLiteral("grace@") + host;
        QCOMPARE(account.getAccountName(hosts), name);
        QWidget window;
        window.resize(900, 700);
        window.show();

        // Settings: "Edit Repository..." offers the stored account under its name and shows it chosen.
        SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>(), hosts);
        // Blocks until the account is stored, so the view model has one account to load.
        waitForTask(storage.saveAccount(account));
        parse::MemorySessionStore sessions;
        ParseService parse(storage, sessions, parse::ClientSettings{});
        ThemeService theme;
        RecordingAnalyticsService analytics;
        auto *model = new SettingsViewModel(theme, analytics, storage, parse);
        // The model gets the same hosts as the storage, so both name accounts on the configured
        // host.
        model->setWebHosts(hosts);
        SettingsViewInputs inputs;
        inputs.userRepository = std::make_shared<ParseUserRepository>();
        inputs.repositoryUrl = QStringLiteral("https://") + host + QStringLiteral("/acme/app");
        // The repository's account name matches the stored one, so the edit popup should show it
        // as the current choice.
        inputs.accountName = name;
        inputs.platform = platform;
        auto *settings = new SettingsView(inputs, model, QString(), {}, &window);
        settings->show();
        // Accounts load asynchronously; clicking Edit before they arrive would open a popup
        // without the stored account.
        QTRY_COMPARE(model->accounts().size(), 1);
        settings->editButton()->click();
        auto *edit = shownDialog<EditRepositoryDialog>();
        QVERIFY(edit);
        // The Anonymous entry comes first, followed by the stored account under its host-qualified
        // name.
        QCOMPARE(popupTexts(edit->accountPopup()), (QStringList{QStringLiteral("Anonymous"), name}));
        QCOMPARE(edit->accountPopup()->currentText(), name);
        edit->reject();

        // Open Repository's "+": the add-repository dialog offers it under the same name.
        auto fetch = [](Account) -> QCoro::Task<QList<Repository>> { co_return QList<Repository>{}; };
        auto removed = [](RecentRepository) -> QCoro::Task<bool> { co_return true; };
        QStringList offered;
        auto picked =
            runDialog(showOpenRepositoryDialog(&window, {account}, fetch, removed, {}, hosts), [&](QDialog *d) {
                static_cast<OpenRepositoryDialog *>(d)->addButton()->click();
                auto *add = shownDialog<AddRepositoryDialog>();
                QVERIFY(add);
                offered = popupTexts(add->accountPopup());
                add->reject();
                QTRY_VERIFY(d->isVisible() && !add->isVisible());
                d->reject();
            });
        QVERIFY(!picked);
        // Drops the two entries ahead of the accounts; index 1 is the anonymous choice, as
        // addLocalByBrowsing uses it.
        QCOMPARE(offered.mid(2), QStringList{name});
    }

    void addRemoteThroughTheFields()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto result = runDialog(showAddRepositoryDialog(&window, {github(QStringLiteral("ada"))}), [](QDialog *d) {
            auto *dialog = static_cast<AddRepositoryDialog *>(d);
            QVERIFY(!dialog->addButton()->isEnabled());
            QTest::keyClicks(dialog->urlField(), QStringLiteral("https://github.com/acme"));
            QVERIFY(dialog->errorLine()->isVisible());
            QVERIFY(dialog->errorLine()->text().contains(QStringLiteral("valid repository path")));
            QTest::keyClicks(dialog->urlField(), QStringLiteral("/tool.git"));
            QVERIFY(dialog->validLine()->isVisible() && !dialog->errorLine()->isVisible());
            QCOMPARE(dialog->displayNameField()->text(), QStringLiteral("tool"));
            QVERIFY(!dialog->addButton()->isEnabled()); // no account chosen yet
            // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the
            // test emits it by hand. Index 2 is the first account, "ada".
            dialog->accountPopup()->setCurrentIndex(2);
            Q_EMIT dialog->accountPopup()->activated(2);
            QVERIFY(dialog->addButton()->isEnabled());
            // The user's own name stays when the URL changes again.
            dialog->displayNameField()->selectAll();
            QTest::keyClicks(dialog->displayNameField(), QStringLiteral("Tool"));
            // After keyClicks the cursor sits at the end of the URL, so Backspace removes its last
            // character.
            QTest::keyClick(dialog->urlField(), Qt::Key_Backspace);
            QCOMPARE(dialog->displayNameField()->text(), QStringLiteral("Tool"));
            dialog->urlField()->end(false);
            QTest::keyClicks(dialog->urlField(), QStringLiteral("t"));
            dialog->addButton()->click();
        });
        QVERIFY(result);
        QCOMPARE(result->pathOrUrl, QStringLiteral("https://github.com/acme/tool.git"));
        QCOMPARE(result->displayName, QStringLiteral("Tool"));
        QCOMPARE(result->account->username, QStringLiteral("ada"));
    }

    void addLocalByBrowsing()
    {
        TempGitRepo clone;
        QVERIFY(clone.isValid());
        QVERIFY(clone.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                           QStringLiteral("git@gitlab.com:acme/app.git")}));
        QWidget window;
        window.resize(800, 600);
        window.show();
        // No accounts are offered, and the picker answers with the clone's path at once.
        auto result = runDialog(showAddRepositoryDialog(&window, {}, pickerOf(clone.path())), [](QDialog *d) {
            auto *dialog = static_cast<AddRepositoryDialog *>(d);
            // The Browse button only appears once the local mode is chosen.
            QVERIFY(!dialog->browseButton()->isVisible());
            dialog->localButton()->click();
            QVERIFY(dialog->browseButton()->isVisible());
            QCOMPARE(dialog->urlField()->placeholderText(), QStringLiteral("/path/to/repository"));
            dialog->browseButton()->click();
            QTRY_VERIFY(dialog->originLine()->isVisible());
            QVERIFY(dialog->originLine()->text().contains(QStringLiteral("https://gitlab.com/acme/app")));
            // Choosing the anonymous entry shows the anonymous note and leaves the result without
            // an account.
            Q_EMIT dialog->accountPopup()->activated(1); // anonymous
            QVERIFY(dialog->anonymousNote()->isVisible());
            dialog->addButton()->click();
        });
        QVERIFY(result);
        QVERIFY(result->isLocal);
        QCOMPARE(result->pathOrUrl, clone.path());
        QCOMPARE(result->remoteUrl, QStringLiteral("https://gitlab.com/acme/app"));
        QVERIFY(!result->account);
    }

    void clickBesideTheCardCancels()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto result = runDialog(showAddRepositoryDialog(&window, {}),
                                [](QDialog *dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3)); });
        QVERIFY(!result);
    }

    void openPicksRowsAndAddsThroughThePlus()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        // Last opened one day and one hour ago, which the row's subtitle must show as "Yesterday".
        RecentRepository recent = RecentRepository::fromUserRepositoryFields(
            QStringLiteral("r1"), QStringLiteral("Recent App"), QStringLiteral("https://github.com/acme/recent"),
            QDateTime::currentDateTime().addDays(-1).addSecs(-3600), QString());
        auto fetch = [](Account) -> QCoro::Task<QList<Repository>> {
            Repository repository;
            repository.name = QStringLiteral("hosted");
            repository.fullName = QStringLiteral("acme/hosted");
            repository.url = QStringLiteral("https://github.com/acme/hosted");
            co_return QList<Repository>{repository};
        };
        auto removed = [](RecentRepository) -> QCoro::Task<bool> { co_return true; };

        // A recent row.
        auto picked = runDialog(showOpenRepositoryDialog(&window, {}, fetch, removed, {recent}, {}), [](QDialog *d) {
            auto *dialog = static_cast<OpenRepositoryDialog *>(d);
            // Index 0 holds a heading, so the first repository row is at index 1.
            auto *row = qobject_cast<OpenRepositoryRow *>(dialog->rowAt(1));
            QVERIFY(row);
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("rowSubtitle"))->text(), QStringLiteral("Yesterday"));
            QTest::mouseClick(row, Qt::LeftButton);
        });
        QVERIFY(picked && picked->recent);
        QCOMPARE(picked->recent->id, QStringLiteral("r1"));

        // A hosted row, with the account whose list held it.
        picked = runDialog(showOpenRepositoryDialog(&window, {github(QStringLiteral("ada"))}, fetch, removed, {}, {}),
                           [](QDialog *d) {
                               auto *dialog = static_cast<OpenRepositoryDialog *>(d);
                               // No recents: no "Recent" heading above the platform's heading.
                               QTRY_VERIFY(qobject_cast<OpenRepositoryRow *>(dialog->rowAt(1)));
                               QTest::mouseClick(dialog->rowAt(1), Qt::LeftButton);
                           });
        QVERIFY(picked && picked->repository && picked->account);
        QCOMPARE(picked->repository->fullName, QStringLiteral("acme/hosted"));

        // "+" then Cancel leaves the dialog as it was; "+" then Add closes both.
        int asked = 0;
        // What the add callback answers on its second call, compared as a whole with the dialog's
        // result.
        AddRepositoryResult added{false, QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("u"), std::nullopt};
        auto *dialog = new OpenRepositoryDialog(
            {}, fetch, removed, {recent},
            [&asked, added](QWidget *, QList<Account>) -> QCoro::Task<std::optional<AddRepositoryResult>> {
                // Post-increment: the first call sees 0 and answers nullopt, as Cancel would;
                // later calls answer with added.
                if (asked++ == 0)
                    co_return std::nullopt;
                AddRepositoryResult answer = added;
                co_return answer;
            },
            &window);
        // The dialog may delete itself on close, so the later checks go through the QPointer and
        // are skipped if it is gone.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<OpenRepositoryDialog> guard(dialog);
        dialog->open();
        dialog->addButton()->click();
        QTRY_COMPARE(asked, 1);
        QVERIFY(dialog->isVisible());
        // A cancelled add leaves the item count unchanged at two.
        QCOMPARE(dialog->viewModel()->totalItemCount(), 2);
        dialog->addButton()->click();
        QTRY_VERIFY(!guard || !guard->isVisible());
        if (guard) {
            QVERIFY(guard->result() && guard->result()->addResult);
            QCOMPARE(*guard->result()->addResult, added);
        }
    }

    // Tab goes from "+" down the rows to Cancel, and each shows that it has the focus; the row
    // keeps it when the list is drawn again, and Return opens it.
    void openDialogShowsTheKeyboardFocus()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        RecentRepository recent = RecentRepository::fromUserRepositoryFields(
            QStringLiteral("r1"), QStringLiteral("Recent App"), QStringLiteral("https://github.com/acme/recent"),
            QDateTime::currentDateTime(), QString());
        // Holding the fetch keeps the account's list loading while the Tab order is checked.
        Release release;
        auto fetch = [&release](Account) -> QCoro::Task<QList<Repository>> {
            co_await qCoro(&release, &Release::go);
            Repository repository;
            repository.name = QStringLiteral("hosted");
            repository.url = QStringLiteral("https://github.com/acme/hosted");
            co_return QList<Repository>{repository};
        };
        auto removed = [](RecentRepository) -> QCoro::Task<bool> { co_return true; };
        auto *dialog = new OpenRepositoryDialog({github(QStringLiteral("ada"))}, fetch, removed, {recent}, {}, &window);
        dialog->open();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QWidget *row = dialog->rowAt(1);
        QVERIFY(qobject_cast<OpenRepositoryRow *>(row));
        // Each Tab shows a ring where the focus went. The dialog opens with the focus on a stop,
        // so each stop is drawn without it while another one has it.
        const QList<QWidget *> stops{row, dialog->cancelButton(), dialog->addButton()};
        QList<QImage> unfocused;
        // Worked example: i=0 focuses Cancel and grabs the row, i=1 focuses "+" and grabs Cancel,
        // i=2 focuses the row and grabs "+". Each image is taken while another stop has the focus.
        for (qsizetype i = 0; i < stops.size(); ++i) {
            stops.at((i + 1) % stops.size())->setFocus(Qt::TabFocusReason);
            unfocused.append(stops.at(i)->grab().toImage());
        }
        // Starting from "+", the first Tab should reach the row, then Cancel, then "+" again.
        dialog->addButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), stops.at(i));
            // A stop that looks the same as its unfocused image shows no focus ring; the class
            // name says which one failed.
            QVERIFY2(stops.at(i)->grab().toImage() != unfocused.at(i),
                     qPrintable(stops.at(i)->metaObject()->className()));
        }
        // A fourth Tab wraps around to the row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), row);

        // The host's list arrives: the rows are made again, and the focus stays on the recent.
        // The loading row counts as much as the hosted one: wait for the fetch itself to end, also
        // so that it does not outlive the signal it waits for.
        Q_EMIT release.go();
        QTRY_VERIFY(!dialog->viewModel()->isLoading(Platform::github));
        QCOMPARE(dialog->viewModel()->totalItemCount(), 4);
        QTRY_VERIFY(dialog->rowAt(1)->hasFocus());
        // Return on the focused recent row closes the dialog with that recent as the result.
        QTest::keyClick(dialog->rowAt(1), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->result() && dialog->result()->recent);
        QCOMPARE(dialog->result()->recent->id, QStringLiteral("r1"));
    }

    void removingARecentThatIsRefusedKeepsIt()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        RecentRepository recent = RecentRepository::fromUserRepositoryFields(
            QStringLiteral("r1"), QStringLiteral("Recent App"), QStringLiteral("https://github.com/acme/recent"),
            QDateTime::currentDateTime(), QString());
        bool refuse = true;
        OpenRepositoryDialog dialog(
            {}, {}, [&refuse](RecentRepository) -> QCoro::Task<bool> { co_return !refuse; }, {recent}, {}, &window);
        dialog.open();
        auto *row = qobject_cast<OpenRepositoryRow *>(dialog.rowAt(1));
        QVERIFY(row && row->removeButton());
        // The remove button stays hidden until the row is hovered.
        QVERIFY(!row->removeButton()->isVisible());
        // Sent straight to the row, with the same local, scene and global point, so the row sees
        // the pointer over it.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->isHovered() && row->removeButton()->isVisible());
        row->removeButton()->click();
        // A refused removal shows the error line and keeps the recent in the view model.
        QTRY_VERIFY(dialog.errorLine()->isVisible());
        QCOMPARE(dialog.viewModel()->recentRepositories().size(), 1);
        refuse = false;
        // The row is looked up again and hovered afresh before the second removal.
        row = qobject_cast<OpenRepositoryRow *>(dialog.rowAt(1));
        QApplication::sendEvent(row, &enter);
        row->removeButton()->click();
        QTRY_VERIFY(dialog.viewModel()->recentRepositories().isEmpty());
        // A successful removal hides the error line again.
        QVERIFY(!dialog.errorLine()->isVisible());
        dialog.reject();
    }

    void editRepository_data()
    {
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QStringList>("entries");
        // A public repository also offers Anonymous; a private one offers only the accounts.
        QTest::newRow("public") << false << QStringList{QStringLiteral("Anonymous"), QStringLiteral("ada@github.com")};
        QTest::newRow("private") << true << QStringList{QStringLiteral("ada@github.com")};
    }
    void editRepository()
    {
        QFETCH(bool, isPrivate);
        QFETCH(QStringList, entries);
        QWidget window;
        window.resize(800, 600);
        window.show();
        bool confirm = false;
        EditRepositoryDialog dialog(
            QStringLiteral("gone@github.com"), {github(QStringLiteral("ada"))}, QStringLiteral("App"), isPrivate,
            QString(), pickerOf(QStringLiteral("/srv/app")),
            [&confirm](QWidget *) -> QCoro::Task<bool> { co_return confirm; }, &window);
        dialog.open();
        QStringList shown;
        for (int i = 0; i < dialog.accountPopup()->count(); ++i)
            shown.append(dialog.accountPopup()->itemText(i));
        QCOMPARE(shown, entries);
        // An account that is not offered shows no choice.
        QCOMPARE(dialog.accountPopup()->currentIndex(), -1);
        QCOMPARE(dialog.localPathLabel()->text(), QStringLiteral("No path selected"));

        // A name made only of spaces does not save: the dialog stays open with no result.
        dialog.displayNameField()->setText(QStringLiteral("   "));
        dialog.saveButton()->click();
        QVERIFY(dialog.isVisible() && !dialog.result());

        // A refused confirmation returns to the dialog.
        dialog.removeButton()->click();
        // Gives the confirmation coroutine a turn of the event loop to answer false before
        // visibility is checked.
        QTest::qWait(0);
        QVERIFY(dialog.isVisible());

        dialog.browseButton()->click();
        QTRY_COMPARE(dialog.localPath(), QStringLiteral("/srv/app"));
        // The name is trimmed to "New name". The unoffered account name is kept as given, and
        // Remove is false.
        dialog.displayNameField()->setText(QStringLiteral("  New name "));
        dialog.saveButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(*dialog.result(),
                 (EditRepositoryResult{QStringLiteral("New name"), QStringLiteral("gone@github.com"),
                                       QStringLiteral("/srv/app"), false}));

        // The dialog is reopened; with confirm true, Remove closes it with empty fields and the
        // remove flag set.
        dialog.open();
        confirm = true;
        dialog.removeButton()->click();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(*dialog.result(), (EditRepositoryResult{QString(), QString(), QString(), true}));
    }
};

// Creates the QApplication the widgets need and runs each private slot in order; the .moc include
// is needed because the Q_OBJECT classes live in this .cpp.
QTEST_MAIN(RepositoryDialogsTest)
#include "repository_dialogs_test.moc"
