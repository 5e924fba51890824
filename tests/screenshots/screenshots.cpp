// Renders the screens in the light and the dark appearance to PNG files:
//   korvalen_screenshots <output folder>
#include "core/errors/exception.h"
#include "core/models/backend_classes.h"
#include "core/services/agent_service.h"
#include "core/services/app_routes.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/services/theme_service.h"
#include "core/services/tutorial_service.h"
#include "core/services/web_authenticator.h"
#include "core/utils/commit_file_index.h"
#include "core/utils/detached_task.h"
#include "core/utils/diff_parser.h"
#include "core/utils/file_tree_builder.h"
#include "core/viewmodels/account_view_model.h"
#include "core/viewmodels/add_account_view_model.h"
#include "core/viewmodels/add_commits_view_model.h"
#include "core/viewmodels/add_rating_view_model.h"
#include "core/viewmodels/add_repository_view_model.h"
#include "core/viewmodels/commit_view_model.h"
#include "core/viewmodels/create_review_view_model.h"
#include "core/viewmodels/edit_profile_view_model.h"
#include "core/viewmodels/home_view_model.h"
#include "core/viewmodels/login_view_model.h"
#include "core/viewmodels/notification_bell_view_model.h"
#include "core/viewmodels/open_repository_view_model.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "core/viewmodels/review_action_area.h"
#include "core/viewmodels/settings_view_model.h"
#include "core/viewmodels/signup_view_model.h"
#include "core/viewmodels/update_token_view_model.h"
#include "core/viewmodels/welcome_view_model.h"
#include "mac/app/korvalen_mac_app.h"
#include "mac/app/macos_dialog_service.h"
#include "mac/app/main_window.h"
#include "mac/app/native_window.h"
#include "mac/ui/common/macos_notification.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_account_dialog.h"
#include "mac/ui/dialogs/add_commits_dialog.h"
#include "mac/ui/dialogs/add_rating_dialog.h"
#include "mac/ui/dialogs/add_repository_dialog.h"
#include "mac/ui/dialogs/create_review_commits_tab.h"
#include "mac/ui/dialogs/create_review_dialog.h"
#include "mac/ui/dialogs/create_review_people_tab.h"
#include "mac/ui/dialogs/edit_profile_dialog.h"
#include "mac/ui/dialogs/edit_repository_dialog.h"
#include "mac/ui/dialogs/macos_alert_dialog.h"
#include "mac/ui/dialogs/open_repository_dialog.h"
#include "mac/ui/dialogs/review_staged_changes_dialog.h"
#include "mac/ui/dialogs/switch_repository_dialog.h"
#include "mac/ui/dialogs/update_token_dialog.h"
#include "mac/ui/views/accounts/account_view.h"
#include "mac/ui/views/commits/commit_view.h"
#include "mac/ui/views/home/home_view.h"
#include "mac/ui/views/login/login_view.h"
#include "mac/ui/views/pull_requests/pull_request_view.h"
#include "mac/ui/views/repository/repository_view.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/views/review/review_files_tab.h"
#include "mac/ui/views/review/review_header.h"
#include "mac/ui/views/review/review_list_panel.h"
#include "mac/ui/views/review/review_people_tab.h"
#include "mac/ui/views/settings/settings_view.h"
#include "mac/ui/views/signup/signup_view.h"
#include "mac/ui/views/welcome/welcome_view.h"
#include "mac/ui/widgets/app_tool_bar.h"
#include "mac/ui/widgets/diff_comment_input.h"
#include "mac/ui/widgets/diff_lines_view.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/file_tree_panel.h"
#include "mac/ui/widgets/host_list_panel.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/matrix_table.h"
#include "mac/ui/widgets/notification_bell.h"
#include "mac/ui/widgets/segmented_control.h"
#include "mac/ui/widgets/sidebar_split_view.h"
#include "mac/ui/widgets/state_message.h"
#include "mac/ui/widgets/tutorial_banner.h"
#include "support/fake_http_server.h"
#include "support/fixed_notification_feed.h"
#include "support/recording_dialogs.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"
#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <parse/session_store.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "core/services/app_lifecycle.h"
#include "core/services/desktop_notifier.h"
#include "core/services/notification_service.h"
#include "core/viewmodels/review_view_model.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/review/review_view.h"

#include "sample_review_backend.h"

namespace {

// Output folder, set in main() before any picture is taken. Every writer puts <name>.png into it.
QDir g_out;
// Counts pictures that could not be written and checks that failed. main() exits with 1 when it is
// not zero.
int g_failures = 0;

// Runs the event loop for at least ms milliseconds, at most 20 ms per pass, so that layouts,
// timers and queued coroutine steps finish before a grab.
void settle(int ms = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// After settling, the widget's own rendering is saved. A failed write is counted and reported on
// stderr. Each written path is printed on stdout, one per line.
void save(QWidget *widget, const QString &name)
{
    settle();
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        ++g_failures;
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// color is a pointer to a colour member of MacosThemeData. When it is given, MacosTheme::follow()
// gets a callback that sets the label's WindowText from that member of the theme it passes. With
// no colour, the label keeps its default palette.
QLabel *text(const QString &value, const QFont &font, QColor MacosThemeData::*color = nullptr)
{
    auto *label = new QLabel(value);
    // Plain text, so that a value holding markup shows its tags as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color) {
        MacosTheme::follow(label, [label, color](const MacosThemeData &theme) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, theme.*color);
            label->setPalette(palette);
        });
    }
    return label;
}

// A 96 by 96 picture for avatars. It is a corner-to-corner gradient with two translucent white
// shapes: a circle of radius 16, and an ellipse centred on the bottom edge, of which only the
// upper half lies inside the image.
QImage samplePicture()
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 96, 96);
    gradient.setColorAt(0, QColor(0xFF, 0x9F, 0x0A));
    gradient.setColorAt(1, QColor(0xFF, 0x37, 0x5F));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(48, 38), 16, 16);
    painter.drawEllipse(QPointF(48, 96), 32, 26);
    return image;
}

// Builds the whole application root with a default router and shows route name in a 960 by 640
// window.
void shootRoute(const QString &route, const QString &name)
{
    NavigationService navigation;
    // The splash waits here; nothing moves it on.
    KorvalenMacApp root(navigation, AppRouter(navigation, {}));
    root.window()->resize(960, 640);
    root.start();
    // The root starts on the startup route itself, so only other routes need a replaceWith().
    if (route != AppRoutes::startup)
        navigation.replaceWith(route);
    save(root.window(), name);
}

// Services for the sign-in screens and account dialogs that nothing reaches while shooting.
struct ScreenServices {
    // The client settings name a loopback URL. A ParseService and a GitAuthService are built over
    // the members.
    ScreenServices()
    {
        parse::ClientSettings settings;
        settings.applicationId = QStringLiteral("app");
        settings.clientKey = QStringLiteral("key");
        settings.serverUrl = QUrl(QStringLiteral("http://127.0.0.1:9/parse/"));
        settings.liveQueryUrl = QUrl(QStringLiteral("ws://127.0.0.1:9/parse"));
        // The members passed here by reference (storage, sessions, web) are already constructed,
        // because member initializers run before the constructor body.
        parseService = std::make_unique<ParseService>(storage, sessions, settings);
        auth = std::make_unique<GitAuthService>(GitAuthService::Settings{}, web);
    }
    // authenticate() returns an empty URL at once, so a web sign-in never opens a window or waits.
    struct NoWindow : WebAuthenticator {
        QCoro::Task<QUrl> authenticate(QUrl, QUrl) override { co_return QUrl(); }
    } web;
    // Secure storage over an in-memory key-value backend, so nothing is read from or written to
    // the system's store.
    SecureStorageService storage{std::make_shared<MemoryKeyValueBackend>()};
    parse::MemorySessionStore sessions;
    std::unique_ptr<ParseService> parseService;
    std::unique_ptr<GitAuthService> auth;
    NavigationService navigation;
    RecordingAnalyticsService analytics;
    MacosDialogService dialogs;
};

// Finds the QLineEdit whose objectName is field. If no such field exists, nothing is typed and no
// error is raised, so a renamed field only shows up as an empty box in the picture.
void typeInto(QWidget *screen, const char *field, const QString &text)
{
    if (auto *edit = screen->findChild<QLineEdit *>(QString::fromLatin1(field)))
        edit->setText(text);
}

void shootLogin(const QString &name, bool withError)
{
    ScreenServices services;
    // The view model is created with new and handed to the view. The services it refers to live in
    // services until the end of the function.
    LoginView view(new LoginViewModel(services.navigation, *services.parseService, services.analytics, {}));
    view.resize(960, 640);
    view.setAutoFillBackground(true);
    view.show();
    // The error variant fills in credentials first, so the error shows under filled fields, and it
    // takes its text from the view model's own constant.
    if (withError) {
        typeInto(&view, "emailField", QStringLiteral("ada@example.com"));
        typeInto(&view, "passwordField", QStringLiteral("not-her-password"));
        view.viewModel()->setError(LoginViewModel::invalidCredentialsText);
    }
    save(&view, name);
}

void shootSignup(const QString &name, bool withError = true)
{
    ScreenServices services;
    SignupView view(
        new SignupViewModel(services.navigation, services.dialogs, *services.parseService, services.analytics));
    view.resize(960, 760);
    view.setAutoFillBackground(true);
    view.show();
    typeInto(&view, "displayNameField", QStringLiteral("Grace Hopper"));
    typeInto(&view, "emailField", QStringLiteral("grace@example.com"));
    typeInto(&view, "passwordField", QStringLiteral("cobol1959"));
    typeInto(&view, "confirmPasswordField", QStringLiteral("cobol1959"));
    // The result of _validatePassword is dereferenced without a check, so this variant relies on
    // that password being rejected with a message.
    if (withError)
        view.viewModel()->setError(*SignupViewModel::_validatePassword(QStringLiteral("cobol1959")));
    save(&view, name);
}

// A card dialog over an empty window, drawn as one picture.
void saveOverWindow(QWidget *window, QWidget *dialog, const QString &name)
{
    settle();
    // The window's grab is the canvas, and the dialog's own grab is painted over it from the
    // top-left corner. The picture therefore has the window's size.
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, dialog->grab());
    painter.end();
    // Same failure handling as save(): the failure is counted, reported on stderr, and no path is
    // printed.
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path)) {
        ++g_failures;
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void shootAddAccount(Platform platform, const QString &name, const QString &error)
{
    ScreenServices services;
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(820, 620);
    window.show();
    AddAccountDialog dialog(*services.auth, services.storage, platform, &window);
    dialog.show();
    // A GitHub account is named by a user name, and the other platforms by an email address.
    typeInto(&dialog, "nameField",
             platform == Platform::github ? QStringLiteral("octocat") : QStringLiteral("dev@example.com"));
    typeInto(&dialog, "tokenField", QStringLiteral("glpat-0123456789"));
    // An empty error leaves the dialog in its normal state.
    if (!error.isEmpty())
        dialog.viewModel()->setError(error);
    saveOverWindow(&window, &dialog, name);
}

// A card dialog over a window as the X server shows it. The virtual server runs no
// compositing manager, so a backdrop left to show through would come out black.
void shootDialogOnScreen(const QString &name)
{
    // A mid grey in both appearances, so that dimmed it is still far from black.
    class GreyWindow : public QWidget {
    protected:
        // A fixed mid grey (128 of 255), independent of the theme, so the brightness check below
        // means the same thing in both appearances.
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x80, 0x80, 0x80)); }
    };
    ScreenServices services;
    GreyWindow window;
    window.setGeometry(40, 40, 820, 620);
    window.show();
    AddAccountDialog dialog(*services.auth, services.storage, Platform::gitlab, &window);
    dialog.show();
    // A longer settle than the default, so the window and the dialog are mapped and drawn on the
    // screen before it is read back.
    settle(400);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    // Unlike QWidget::grab(), this reads back the screen area the window covers, so the picture
    // shows what the window system actually displays, backdrop included.
    const QPixmap picture = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path)) {
        ++g_failures;
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return;
    }
    // Beside the card: the grey window, dimmed.
    const int beside = qGray(picture.toImage().pixel(8, 8));
    if (beside < 0x40) {
        ++g_failures;
        std::fprintf(stderr, "screenshots: the dialog's backdrop in %s is black (grey %d)\n", qPrintable(path), beside);
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void shootUpdateToken(const QString &name)
{
    ScreenServices services;
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(820, 620);
    window.show();
    // The account is built with a Bitbucket constructor and then given a username, so the dialog
    // has a name to show next to the token field.
    Account account = Account::createBitbucketAccount(QStringLiteral("old"), QStringLiteral("dev@example.com"));
    account.username = QStringLiteral("bucketeer");
    UpdateTokenDialog dialog(*services.auth, services.storage, account, &window);
    dialog.show();
    typeInto(&dialog, "tokenField", QStringLiteral("ATATT3xFfGF0"));
    // refusedText is the view model's own message, so the picture shows the exact text users see.
    dialog.viewModel()->setError(UpdateTokenViewModel::refusedText);
    saveOverWindow(&window, &dialog, name);
}

// Three list tiles of fixed sample data, only the first one selected. Fonts come from the theme
// read once here, and colours follow the theme through text().
QWidget *listSample()
{
    const MacosThemeData &theme = MacosTheme::of(nullptr);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    struct Row {
        QString title, subtitle, trailing;
        bool selected;
    };
    const QList<Row> rows = {
        {QStringLiteral("Fix the pagination of the commit list"), QStringLiteral("Ada Lovelace · #142"),
         QStringLiteral("Mar 5, 2025"), true},
        {QStringLiteral("Render whole files beside the diff"), QStringLiteral("Grace Hopper · #139"),
         QStringLiteral("Mar 3, 2025"), false},
        {QStringLiteral("Retry rate-limited agent runs"), QStringLiteral("Alan Turing · #137"),
         QStringLiteral("Feb 27, 2025"), false},
    };
    int index = 0;
    for (const Row &row : rows) {
        auto *tile = new MacosListTile(text(row.title, theme.typography.body, &MacosThemeData::labelColor));
        // The second tile shows the sample picture. The others show initials computed from the
        // part of the subtitle before " · ". For example "Ada Lovelace · #142" gives
        // initialsOf("Ada Lovelace").
        auto *avatar = new MacosCircleAvatar(14);
        if (index == 1)
            avatar->setImage(samplePicture());
        else
            avatar->setInitials(MacosCircleAvatar::initialsOf(row.subtitle.section(QStringLiteral(" · "), 0, 0)));
        tile->setLeading(avatar);
        tile->setSubtitle(text(row.subtitle, theme.typography.subheadline, &MacosThemeData::secondaryLabelColor));
        tile->setTrailing(text(row.trailing, theme.typography.subheadline, &MacosThemeData::secondaryLabelColor));
        tile->setSelected(row.selected);
        // Each tile gets a tap handler that does nothing.
        tile->setOnTap([] {});
        column->addWidget(tile);
        ++index;
    }
    return list;
}

void shootGallery(const QString &name)
{
    const MacosThemeData &theme = MacosTheme::of(nullptr);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Korvalen"));
    window.resize(720, 560);
    auto *layout = new QVBoxLayout(&window);
    // The top margin is 110 while the other sides are 24.
    layout->setContentsMargins(24, 110, 24, 24);
    layout->setSpacing(12);

    layout->addWidget(text(QStringLiteral("Reviews"), theme.typography.title2, &MacosThemeData::labelColor));
    layout->addWidget(listSample());
    layout->addSpacing(8);

    auto *avatars = new QHBoxLayout;
    avatars->setSpacing(12);
    // Five avatars of the same size, showing each kind of content: an image, initials, a style
    // icon, nothing, and initials on a set colour.
    auto *withImage = new MacosCircleAvatar(20);
    withImage->setImage(samplePicture());
    auto *initials = new MacosCircleAvatar(20);
    initials->setInitials(QStringLiteral("KV"));
    auto *icon = new MacosCircleAvatar(20);
    icon->setIcon(window.style()->standardIcon(QStyle::SP_DirHomeIcon));
    auto *plain = new MacosCircleAvatar(20);
    auto *tinted = new MacosCircleAvatar(20);
    tinted->setColor(theme.systemBlue);
    tinted->setInitials(QStringLiteral("AI"));
    for (MacosCircleAvatar *avatar : {withImage, initials, icon, plain, tinted})
        avatars->addWidget(avatar);
    avatars->addStretch(1);
    layout->addLayout(avatars);
    layout->addSpacing(8);

    auto *email = new QLineEdit;
    email->setPlaceholderText(QStringLiteral("Email"));
    auto *password = new QLineEdit(QStringLiteral("correct horse"));
    password->setEchoMode(QLineEdit::Password);
    // A multi-line comment, so the plain text edit shows wrapped and blank lines within its fixed
    // 64-pixel height.
    auto *comment = new QPlainTextEdit(QStringLiteral("This loop reads one entry past the end of the list.\n\n"
                                                      "for (int i = 0; i <= count; ++i)\n    total += values[i];\n\n"
                                                      "Stop at count - 1, or compare with <."));
    comment->setFixedHeight(64);
    layout->addWidget(email);
    layout->addWidget(password);
    layout->addWidget(comment);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel")));
    auto *primary = new QPushButton(QStringLiteral("Create"));
    primary->setDefault(true);
    buttons->addWidget(primary);
    layout->addLayout(buttons);
    layout->addStretch(1);

    window.show();
    // The window is made active and the password field gets focus, so the picture shows the
    // focused field. The notification is then shown over the window before the grab.
    QApplication::setActiveWindow(&window);
    password->setFocus();
    showMacosNotification(&window, QStringLiteral("Your GitHub token has expired. Update it in Accounts."));
    save(&window, name);
}

// The toolbar's bell reads ages against the real clock.
const QDateTime kSampleNow = QDateTime::currentDateTimeUtc();

// Four entries, added oldest first. The third one is long enough to need wrapping, and the last
// one holds a <b> tag in its text.
void addSampleNotifications(FixedNotificationFeed &feed)
{
    feed.add(QStringLiteral("Ada Lovelace added you as a reviewer of \"Render whole files beside the diff\""), true,
             kSampleNow.addDays(-3));
    feed.add(QStringLiteral("Grace Hopper approved \"Fix the pagination of the commit list\""), true,
             kSampleNow.addSecs(-5 * 3600));
    feed.add(QStringLiteral("Alan Turing asked for rework on \"Retry rate-limited agent runs\": the retry loop "
                            "ignores the server's Retry-After header and the back-off never grows"),
             false, kSampleNow.addSecs(-65 * 60));
    feed.add(QStringLiteral("Grace Hopper commented on <b>diff_parser.cpp</b>"), false, kSampleNow.addSecs(-20));
}

void shootBell(const QString &name, bool open, bool failed = false)
{
    FixedNotificationFeed feed;
    // A failed feed gets no entries, so the panel can only show the failure.
    feed.failed = failed;
    if (!failed)
        addSampleNotifications(feed);
    // The clock lambda returns kSampleNow, so the ages shown do not depend on how long the program
    // has been running.
    NotificationBellViewModel viewModel(feed, {}, [] { return kSampleNow; });
    QWidget window;
    // The window is tall enough for the open panel only when it is opened.
    window.resize(520, open ? 420 : 90);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->addWidget(new NotificationBell(viewModel), 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
    window.show();
    // The bell is shown and laid out before the panel opens.
    settle(50);
    if (open)
        viewModel.toggle();
    save(&window, name);
}

// The toolbar over a window with its sidebar, titled or not, and with the bell's panel open.
void shootToolBar(const QString &name, std::optional<QString> title, bool open)
{
    SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>());
    SidebarService sidebar(storage);
    FixedNotificationFeed feed;
    addSampleNotifications(feed);
    QWidget window;
    window.resize(960, open ? 520 : 260);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A nullopt title gives the untitled toolbar. The empty lambda is the bar's callback argument,
    // which does nothing here.
    auto *bar = new AppToolBar(
        sidebar, feed, [] {}, std::move(title));
    layout->addWidget(bar);
    auto *items = new QWidget;
    auto *column = new QVBoxLayout(items);
    // A sidebar of plain labels, so the picture shows the toolbar over a split view without real
    // panes.
    for (const char *item : {"Commits", "Pull Requests", "Reviews", "Accounts", "Settings"})
        column->addWidget(
            text(QString::fromLatin1(item), MacosTheme::of(nullptr).typography.body, &MacosThemeData::labelColor));
    column->addStretch(1);
    auto *split = new SidebarSplitView(
        items,
        text(QStringLiteral("Content"), MacosTheme::of(nullptr).typography.body, &MacosThemeData::secondaryLabelColor));
    // The split view is wrapped in SidebarToggleHandler together with the SidebarService over
    // in-memory storage, so the sidebar's state is kept only for this picture.
    layout->addWidget(new SidebarToggleHandler(split, *split, sidebar), 1);
    window.show();
    settle(50);
    if (open)
        bar->bellViewModel()->toggle();
    save(&window, name);
}

void shootToasts(const QString &name)
{
    QWidget strip;
    // The height is 3 × 96 + 122 = 410, the sum of the bands below: three of 96 and one of 122 for
    // the error, whose longer message takes more lines.
    strip.resize(520, 3 * 96 + 122);
    auto *layout = new QVBoxLayout(&strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QList<std::pair<MacosNotificationSeverity, QString>> samples = {
        {MacosNotificationSeverity::info, QStringLiteral("Agents are running on 12 files.")},
        {MacosNotificationSeverity::success, QStringLiteral("Review approved.")},
        {MacosNotificationSeverity::warning, QStringLiteral("Your GitHub token has expired.")},
        {MacosNotificationSeverity::error,
         QStringLiteral("The review could not be saved: the server did not answer, "
                        "so nothing was changed. Try again in a moment.")},
    };
    for (const auto &[severity, message] : samples) {
        // Each toast in its own band, so all four show at once.
        auto *band = new QWidget;
        band->setFixedHeight(severity == MacosNotificationSeverity::error ? 122 : 96);
        layout->addWidget(band);
        // The strip is shown and settled before each toast is created, so its band already has its
        // size and position when the toast is parented to it.
        strip.show();
        settle(20);
        // Each toast is parented to its band and owned by it. Its dismissal callback does nothing.
        new MacosNotification(
            message, severity, [] {}, band);
    }
    // findChildren() searches recursively, so it finds the toasts inside the bands. They are shown
    // together only once all four exist.
    for (auto *toast : strip.findChildren<MacosNotification *>())
        toast->show();
    layout->addStretch(1);
    strip.show();
    save(&strip, name);
}

void shootAlert(const QString &name)
{
    // The alert is shown as a top-level window with no parent, so the picture is the alert alone.
    MacosAlertDialog alert(
        QStringLiteral("Account Created"),
        QStringLiteral("A verification link has been sent to your email. Please verify your account, "
                       "then log in."),
        QStringLiteral("Ok"));
    alert.show();
    save(&alert, name);
}

// The changed files of a small pull request, commit by commit.
struct ReviewSample {
    // One matrix column per commit, the file paths as rows, and for each full commit sha an index
    // of the files that commit changed.
    QList<MatrixColumn> columns;
    QStringList files;
    QHash<QString, CommitFileIndex> byCommit;
};

ReviewSample reviewSample()
{
    // Sixteen paths. The order matters, because touched below refers to rows by their index in
    // this list.
    const QStringList files = {QStringLiteral("src/core/models/commit_file.h"),
                               QStringLiteral("src/core/models/commit_file.cpp"),
                               QStringLiteral("src/core/utils/diff_parser.cpp"),
                               QStringLiteral("src/core/utils/file_tree_builder.cpp"),
                               QStringLiteral("src/mac/ui/widgets/matrix_table.cpp"),
                               QStringLiteral("src/mac/ui/widgets/matrix_table.h"),
                               QStringLiteral("src/mac/ui/widgets/file_tree_panel.cpp"),
                               QStringLiteral("src/mac/ui/common/macos_theme.cpp"),
                               QStringLiteral("tests/widgets/matrix_table_test.cpp"),
                               QStringLiteral("tests/widgets/file_tree_panel_test.cpp"),
                               QStringLiteral("bench/widgets_bench.cpp"),
                               QStringLiteral("docs/architecture/rendering-of-large-diffs.md"),
                               QStringLiteral("scripts/screenshots"),
                               QStringLiteral("CMakeLists.txt"),
                               QStringLiteral("README.md"),
                               QStringLiteral("legacy/old_matrix.cpp")};
    // Seven short hashes, matched one to one with messages below and with the entries of touched.
    const QStringList hashes = {QStringLiteral("3f9c2a1"), QStringLiteral("b72e04d"), QStringLiteral("5d1a9e3"),
                                QStringLiteral("e04c7b8"), QStringLiteral("91ab3f0"), QStringLiteral("c6d28e5"),
                                QStringLiteral("0fa41d7")};
    const QStringList messages = {
        QStringLiteral("Parse hunks without counts"), QStringLiteral("Draw the matrix lazily"),
        QStringLiteral("Keep collapsed folders"),     QStringLiteral("Add the benchmarks"),
        QStringLiteral("Polish the dark appearance"), QStringLiteral("Drop the old matrix"),
        QStringLiteral("Document the rendering")};
    // Per commit: row and status ("a" added, "m" modified, "r" removed, "n" renamed).
    const QList<QList<std::pair<int, char>>> touched = {
        {{0, 'm'}, {1, 'm'}, {2, 'm'}, {13, 'm'}},
        {{4, 'a'}, {5, 'a'}, {8, 'a'}, {13, 'm'}},
        {{3, 'm'}, {6, 'a'}, {9, 'a'}},
        {{10, 'a'}, {13, 'm'}, {12, 'm'}},
        {{4, 'm'}, {6, 'm'}, {7, 'm'}},
        {{15, 'r'}, {5, 'n'}, {13, 'm'}},
        {{11, 'a'}, {14, 'm'}},
    };
    ReviewSample sample;
    sample.files = files;
    for (int c = 0; c < hashes.size(); ++c) {
        // The full sha is the short hash followed by a fixed tail, so the seven shas differ only
        // in their first seven characters. The short hash is the column's label.
        const QString sha = hashes.at(c) + QStringLiteral("8e1f0c2b7a9d4e3f6a5b1c0d2e4f6a8b9c");
        sample.columns.append(
            MatrixColumn{sha, hashes.at(c),
                         messages.at(c) + QStringLiteral("\nAda Lovelace\n5 Mar 2025 14:0") + QString::number(c)});
        QList<CommitFile> changed;
        for (const auto &[row, kind] : touched.at(c)) {
            // Any letter other than a, r or n is read as modified.
            const QString status = kind == 'a' ? QStringLiteral("added")
                : kind == 'r'                  ? QStringLiteral("removed")
                : kind == 'n'                  ? QStringLiteral("renamed")
                                               : QStringLiteral("modified");
            // Each changed file gets the same numbers 12, 3 and 15 and no patch.
            changed.append(CommitFile{files.at(row), status, 12, 3, 15, std::nullopt});
        }
        // Keyed by the full sha, which is what the matrix's lookup lambda receives.
        sample.byCommit.insert(sha, CommitFileIndex(changed));
    }
    return sample;
}

void shootMatrix(const QString &name)
{
    const ReviewSample sample = reviewSample();
    QWidget window;
    window.resize(820, 480);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *table = new MatrixTable;
    layout->addWidget(table);
    table->setMatrix(sample.columns, sample.files,
                     [byCommit = sample.byCommit](const QString &sha, const QString &path) -> const CommitFile * {
                         const auto it = byCommit.constFind(sha);
                         return it == byCommit.cend() ? nullptr : it->find(path);
                     });
    const QString selected = sample.columns.at(1).commitSha;
    // Column 1 with row 4 (matrix_table.cpp), which commit 1 adds. The result of find() is
    // dereferenced without a check, so the pair must exist in touched.
    table->setSelectedCell(MatrixCell{selected, *sample.byCommit.value(selected).find(sample.files.at(4))});
    // A "+" button in the table's trailing header.
    auto *add = new QToolButton;
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add Commits"));
    add->setAutoRaise(true);
    table->setTrailingHeader(add);
    window.show();
    save(&window, name);
}

FileTree panelSample()
{
    QList<CommitFile> files;
    const QList<std::pair<QString, QString>> entries = {
        {QStringLiteral("src/core/models/commit_file.h"), QStringLiteral("modified")},
        {QStringLiteral("src/core/utils/diff_parser.cpp"), QStringLiteral("modified")},
        {QStringLiteral("src/core/utils/file_tree_builder.cpp"), QStringLiteral("added")},
        {QStringLiteral("src/mac/ui/widgets/matrix_table.cpp"), QStringLiteral("added")},
        {QStringLiteral("src/mac/ui/widgets/matrix_view.cpp"), QStringLiteral("removed")},
        {QStringLiteral("src/mac/ui/widgets/file_tree_panel.cpp"), QStringLiteral("renamed")},
        {QStringLiteral("tests/widgets/matrix_table_test.cpp"), QStringLiteral("added")},
        {QStringLiteral("tests/fixtures/large_patch.diff"), QStringLiteral("added")},
        {QStringLiteral("docs/README.md"), QStringLiteral("modified")},
        {QStringLiteral("Zeta.md"), QStringLiteral("modified")},
        {QStringLiteral("README.md"), QStringLiteral("modified")},
        {QStringLiteral("CMakeLists.txt"), QStringLiteral("modified")},
    };
    // Every file gets the counts 4, 1 and 5 and no patch. buildFileTree() then groups the paths
    // into directories, including the top-level files such as README.md.
    for (const auto &[path, status] : entries)
        files.append(CommitFile{path, status, 4, 1, 5, std::nullopt});
    return buildFileTree(files);
}

void shootFileTree(const QString &name)
{
    QWidget window;
    // Three panels of kWidth each, plus two outer margins and two gaps of 16 pixels (4 × 16 = 64)
    // between and around them.
    window.resize(3 * FileTreePanel::kWidth + 4 * 16, 520);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const FileTree tree = panelSample();
    const CommitFile selected{
        QStringLiteral("src/mac/ui/widgets/matrix_table.cpp"), QStringLiteral("added"), 0, 0, 0, {}};

    auto *treePanel = new FileTreePanel;
    treePanel->setFileTree(tree);
    treePanel->setSelectedFile(selected);
    row->addWidget(treePanel);
    auto *listPanel = new FileTreePanel;
    listPanel->setFileTree(tree);
    listPanel->setSelectedFile(selected);
    // The same tree in the view mode at index 1 of the panel's menu, and a third panel showing
    // only an error.
    listPanel->viewModeMenu()->setCurrentIndex(1);
    row->addWidget(listPanel);
    auto *failed = new FileTreePanel;
    failed->setError(QStringLiteral("Exception: offline"));
    row->addWidget(failed);
    window.show();
    // One directory collapsed by a click, as a user would.
    const FileTreeRowModel *model = treePanel->rowModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i).data(FileTreeRowModel::PathRole).toString() == QLatin1String("tests/fixtures")) {
            QAbstractItemView *list = treePanel->list();
            const QPoint at = list->visualRect(model->index(i)).center();
            // A press and a release at the row's centre, sent straight to the list's viewport, so
            // the panel reacts as it would to a real mouse click.
            QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &press);
            QApplication::sendEvent(list->viewport(), &release);
            break;
        }
    }
    save(&window, name);
}

// A change to one file, as a Git host sends its hunks, with the review's comments on it.
const QString kDiffPath = QStringLiteral("src/core/utils/diff_parser.cpp");

// The escapes are doubled, so the patch text holds the C++ source as a reader would see it, for
// example u'\n' in the text. The two hunk headers give the starting line numbers that parsePatch()
// counts from.
QString samplePatch()
{
    return QStringLiteral("@@ -41,12 +41,15 @@ DiffLineList parsePatch(const QString &patch)\n"
                          "     QList<DiffLine> lines;\n"
                          "     lines.reserve(patch.count(u'\\n') + 1);\n"
                          "-    int oldLine = 0, newLine = 0;\n"
                          "+    int oldLine = 0;\n"
                          "+    int newLine = 0;\n"
                          "     int position = 0;\n"
                          "     for (QStringView raw : QStringTokenizer(patch, u'\\n')) {\n"
                          "         ++position;\n"
                          "-        if (raw.startsWith(u\"@@\")) {\n"
                          "+        if (raw.startsWith(u\"@@\") && matchHunk(raw, oldLine, newLine)) {\n"
                          "             lines.append(DiffLine(raw, DiffLineType::header, {}, {}, position));\n"
                          "             continue;\n"
                          "         }\n"
                          "+        // Git's marker for a missing newline at the end counts, but shows nothing.\n"
                          "+        if (raw.startsWith(u'\\\\'))\n"
                          "+            continue;\n"
                          "@@ -88,6 +91,7 @@ QString describe(const DiffLine &line)\n"
                          "     switch (line.type()) {\n"
                          "     case DiffLineType::addition:\n"
                          "-        return QStringLiteral(\"+\");\n"
                          "+        return QStringLiteral(\"added\");\n"
                          "+    case DiffLineType::deletion:\n"
                          "         return QStringLiteral(\"-\");\n"
                          "     }\n");
}

QList<Comment> sampleComments()
{
    // The times are relative to the current time, so the ages shown stay the same from run to run.
    const QDateTime now = QDateTime::currentDateTime();
    Comment question;
    question.author = QStringLiteral("grace");
    question.authorName = QStringLiteral("Grace Hopper");
    question.body = QStringLiteral("Splitting the declaration is fine, but keep both counters next to each other: the "
                                   "hunk header sets them together.");
    question.createdAt = now.addSecs(-3 * 3600);
    question.path = kDiffPath;
    question.line = 44;
    Comment defect;
    defect.author = QStringLiteral("Security Reviewer");
    defect.body = QStringLiteral("matchHunk() is called for every \"@@\" line, but a header that does not match "
                                 "leaves the counters as they were.\nThe old code emitted the header anyway; now it "
                                 "falls through and is read as context.");
    defect.createdAt = now.addSecs(-2 * 86400);
    defect.path = kDiffPath;
    defect.line = 50;
    defect.isDefect = true;
    // A comment placed by its position in the patch (17) instead of a line number. Its body holds
    // a <b> tag to show how tags are displayed.
    Comment host;
    host.author = QStringLiteral("alan");
    host.body = QStringLiteral("<b>Not bold</b>: bodies are plain text.");
    host.createdAt = now.addSecs(-40);
    host.path = kDiffPath;
    host.position = 17;
    return {question, defect, host};
}

QList<FullContextLine> sampleWholeFile()
{
    // 24 lines of a whole file, so the whole-file view has lines both before and inside the patch.
    const QStringList text = {QStringLiteral("#include \"core/utils/diff_parser.h\""),
                              QString(),
                              QStringLiteral("#include <QRegularExpression>"),
                              QStringLiteral("#include <QStringTokenizer>"),
                              QString(),
                              QStringLiteral("namespace {"),
                              QString(),
                              QStringLiteral("// \"@@ -a,b +c,d @@\": the counts after the commas are not needed."),
                              QStringLiteral("const QRegularExpression &hunkHeader()"),
                              QStringLiteral("{"),
                              QStringLiteral("    static const QRegularExpression pattern(QStringLiteral(\"@@ "
                                             "-(\\\\d+)(?:,\\\\d+)? \\\\+(\\\\d+)(?:,\\\\d+)? @@\"));"),
                              QStringLiteral("    return pattern;"),
                              QStringLiteral("}"),
                              QString(),
                              QStringLiteral("} // namespace"),
                              QString(),
                              QStringLiteral("DiffLineList parsePatch(const QString &patch)"),
                              QStringLiteral("{"),
                              QStringLiteral("    if (patch.isEmpty())"),
                              QStringLiteral("        return {};"),
                              QStringLiteral("    QList<DiffLine> lines;"),
                              QStringLiteral("    int oldLine = 0;"),
                              QStringLiteral("    int newLine = 0;"),
                              QStringLiteral("    int position = 0;")};
    // The patch shows the lines from 17 on.
    QList<FullContextLine> lines;
    for (int i = 0; i < text.size(); ++i)
        lines.append({i + 1, text.at(i), i == 21 || i == 22, i >= 16});
    return lines;
}

DiffPanel::Parameters diffSample()
{
    DiffPanel::Parameters parameters;
    parameters.selectedFile =
        std::make_shared<const CommitFile>(CommitFile{kDiffPath, QStringLiteral("modified"), 8, 3, 11, samplePatch()});
    // The diff lines are parsed from the same patch the selected file carries, so the file and the
    // lines agree.
    parameters.diffLines = parsePatch(parameters.selectedFile->patch);
    parameters.comments = sampleComments();
    parameters.canShowFullContext = true;
    parameters.onToggleInlineComments = [] {};
    parameters.onViewModeChanged = [](DiffViewMode) {};
    // The co_return after the throw makes the lambda a coroutine, so the exception is stored in
    // the returned task and comes out when it is awaited, not when the lambda is called.
    parameters.onSubmitComment = [](const DiffLine &, const QString &, bool) -> QCoro::Task<> {
        throw Exception(QStringLiteral("The comment could not be saved: the server did not answer."));
        co_return;
    };
    return parameters;
}

// Puts the panel into a layout with 16-pixel margins, sizes the window and shows it. The default
// size is 980 by 620.
QWidget *panelWindow(QWidget &window, DiffPanel *panel, QSize size = {980, 620})
{
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(panel);
    window.resize(size);
    window.show();
    return &window;
}

void shootDiff(const QString &name, bool cards)
{
    QWidget window;
    DiffPanel::Parameters parameters = diffSample();
    parameters.showInlineComments = cards;
    auto *panel = new DiffPanel(parameters);
    panelWindow(window, panel);
    // With cards the comments are drawn inline. Without them only markers show, and the pointer is
    // then moved onto a line.
    if (!cards) {
        // The pointer on a line shows its add button.
        settle(50);
        QWidget *viewport = panel->linesView()->viewport();
        const QPoint at(7, panel->linesView()->lineRect(9).center().y());
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    save(&window, name);
}

void shootWholeFile(const QString &name)
{
    QWidget window;
    DiffPanel::Parameters parameters = diffSample();
    parameters.viewMode = DiffViewMode::fullContext;
    parameters.fullContextLines = sampleWholeFile();
    parameters.showInlineComments = false;
    QList<Comment> comments = parameters.comments;
    comments[0].line = 22;
    parameters.comments = comments;
    // A submit handler for the whole-file view that finishes at once without saving anything.
    parameters.onSubmitFullContextComment = [](const FullContextLine &, const QString &, bool) -> QCoro::Task<> {
        co_return;
    };
    auto *panel = new DiffPanel(parameters);
    panelWindow(window, panel);
    // The pointer on a line of the patch shows its add button; lines outside it have none.
    settle(50);
    QWidget *viewport = panel->linesView()->viewport();
    // The hover goes to the line at index 20 of the view, from the same x = 7 as in shootDiff().
    const QPoint at(7, panel->linesView()->lineRect(20).center().y());
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    save(&window, name);
}

void shootDiffStates(const QString &name)
{
    QWidget window;
    window.resize(980, 700);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    // Four states in a 2 by 2 grid: a panel with no parameters, an added binary file with no diff
    // lines, whole-file mode while its lines load, and whole-file mode with no lines and nothing
    // loading.
    grid->addWidget(new DiffPanel, 0, 0);
    DiffPanel::Parameters binary = diffSample();
    binary.selectedFile = std::make_shared<const CommitFile>(
        CommitFile{QStringLiteral("assets/icons/logo.png"), QStringLiteral("added"), 0, 0, 0, std::nullopt});
    binary.diffLines = {};
    binary.comments = {};
    grid->addWidget(new DiffPanel(binary), 0, 1);
    DiffPanel::Parameters loading = diffSample();
    loading.viewMode = DiffViewMode::fullContext;
    loading.isLoadingFullContext = true;
    grid->addWidget(new DiffPanel(loading), 1, 0);
    DiffPanel::Parameters missing = diffSample();
    missing.viewMode = DiffViewMode::fullContext;
    grid->addWidget(new DiffPanel(missing), 1, 1);
    window.show();
    save(&window, name);
}

void shootInputError(const QString &name)
{
    QWidget window;
    DiffPanel::Parameters parameters = diffSample();
    parameters.showInlineComments = true;
    auto *panel = new DiffPanel(parameters);
    panelWindow(window, panel, {980, 700});
    panel->openInput(DiffViewMode::diff, 9);
    QTest::keyClicks(panel->input()->field(),
                     QStringLiteral("The regular expression is compiled once; "
                                    "could the match be skipped for lines without \"@@\"?"));
    panel->input()->defectBox()->setChecked(true);
    // Emits submitRequested as if the submit button had been pressed. onSubmitComment from
    // diffSample() throws, so the panel shows the save error beside the typed text.
    QMetaObject::invokeMethod(panel->input(), &DiffCommentInput::submitRequested);
    save(&window, name);
}

// The stored accounts that the panes and dialogs show; no Keychain is touched.
class SampleStorage : public StorageService {
public:
    QList<Account> accounts;
    QCoro::Task<QList<Account>> getAccounts() override
    {
        QList<Account> copy = accounts; // g++ 12 moves from a member named in co_return
        co_return copy;
    }
    // saveAccount() stores nothing, and saveAccounts() replaces the whole list.
    QCoro::Task<> saveAccount(Account) override { co_return; }
    QCoro::Task<> saveAccounts(QList<Account> list) override
    {
        accounts = list;
        co_return;
    }
    // Every string lookup finds nothing.
    QCoro::Task<std::optional<QString>> getString(QString) override { co_return std::nullopt; }
    QCoro::Task<> saveString(QString, QString) override { co_return; }
};

// The order matters to callers: mid(0, 1) is the GitHub account only, mid(0, 2) adds the GitLab
// one, and mid(1, 1) is the GitLab account alone.
QList<Account> sampleAccounts()
{
    Account ada = Account::createGithubAccount(QStringLiteral("ada-lovelace"));
    Account grace = Account::createGitlabAccount(QStringLiteral("t"));
    grace.username = QStringLiteral("grace.hopper");
    Account alan = Account::createBitbucketAccount(QStringLiteral("t"), QStringLiteral("alan@example.com"));
    alan.username = QStringLiteral("alan-turing");
    return {ada, grace, alan};
}

// A stand-in backend client: never connected, so nothing leaves the machine.
struct OfflineBackend {
    // The key backend is declared first, so it exists when storage is constructed from it. The
    // same order holds down to parse, which refers to storage and sessions.
    std::shared_ptr<MemoryKeyValueBackend> keys = std::make_shared<MemoryKeyValueBackend>();
    SecureStorageService storage{keys};
    parse::MemorySessionStore sessions;
    // Default client settings, with no server URL.
    ParseService parse{storage, sessions, parse::ClientSettings{}};
};

// Built on its first call, which always comes after main() has created the QApplication. It is
// shared by every later picture and lives until the program exits.
OfflineBackend &offline()
{
    static OfflineBackend backend;
    return backend;
}

// Takes ownership of the dialog. It is rejected and deleted after its picture, so callers must not
// touch it again.
void shootCard(MacosCardDialog *dialog, const QString &name)
{
    dialog->show();
    settle();
    save(dialog, name);
    dialog->reject();
    delete dialog;
}

void shootAddRepository(const QString &suffix)
{
    // The temporary folder and everything in it are removed when folder goes out of scope at the
    // end of this function.
    QTemporaryDir folder;
    // app/.git/config names an origin remote, so "app" reads as a Git clone with a remote, while
    // the folder itself has no .git and does not.
    QDir(folder.path()).mkpath(QStringLiteral("app/.git"));
    QFile config(folder.filePath(QStringLiteral("app/.git/config")));
    config.open(QIODevice::WriteOnly);
    // The remote's URL is written into the config, so reading "app" finds a remote to show.
    config.write("[remote \"origin\"]\n\turl = git@github.com:acme/app.git\n");
    config.close();

    auto *empty = new AddRepositoryDialog(sampleAccounts(), {});
    shootCard(empty, QStringLiteral("add-repository-empty") + suffix);

    auto *remote = new AddRepositoryDialog(sampleAccounts(), {});
    // The field gets the text and the view model is told of it directly, and the anonymous choice
    // is selected, so the form shows a remote URL ready to add.
    remote->urlField()->setText(QStringLiteral("https://github.com/acme/tool.git"));
    remote->viewModel()->onUrlChanged(remote->urlField()->text());
    remote->viewModel()->chooseAccount(AddRepositoryViewModel::kAnonymousValue);
    shootCard(remote, QStringLiteral("add-repository-remote") + suffix);

    auto *invalid = new AddRepositoryDialog(sampleAccounts(), {});
    // A URL on localhost, which the view model rejects with an error message.
    invalid->viewModel()->onUrlChanged(QStringLiteral("https://localhost/acme/tool"));
    shootCard(invalid, QStringLiteral("add-repository-error") + suffix);

    auto *local = new AddRepositoryDialog(sampleAccounts(), {});
    local->localButton()->setChecked(true);
    local->viewModel()->onUrlChanged(folder.filePath(QStringLiteral("app")));
    // The first sample account is chosen by the same account name that getAccountName() gives for
    // the default hosts.
    local->viewModel()->chooseAccount(sampleAccounts().first().getAccountName(PlatformWebHosts{}));
    shootCard(local, QStringLiteral("add-repository-local") + suffix);

    auto *notGit = new AddRepositoryDialog(sampleAccounts(), {});
    notGit->localButton()->setChecked(true);
    // The temporary folder's root has no .git, so the local case shows its error.
    notGit->viewModel()->onUrlChanged(folder.path());
    shootCard(notGit, QStringLiteral("add-repository-local-error") + suffix);
}

void shootOpenRepository(const QString &suffix)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Opened one hour, three days and forty days ago, so the list shows several different ages.
    QList<RecentRepository> recents = {
        RecentRepository::fromUserRepositoryFields(QStringLiteral("1"), QStringLiteral("Korvalen"),
                                                   QStringLiteral("https://github.com/acme/korvalen"),
                                                   now.addSecs(-3600), QString()),
        RecentRepository::fromUserRepositoryFields(QStringLiteral("2"), QStringLiteral("Billing"),
                                                   QStringLiteral("https://gitlab.com/acme/billing"), now.addDays(-3),
                                                   QString()),
        RecentRepository::fromUserRepositoryFields(QStringLiteral("3"), QStringLiteral("Website"),
                                                   QStringLiteral("https://bitbucket.org/acme/site"), now.addDays(-40),
                                                   QString()),
    };
    auto hosted = [](Account account) -> QCoro::Task<QList<Repository>> {
        QList<Repository> list;
        // A GitLab account's list waits for one minute, far longer than the picture takes, so its
        // section is still loading when it is grabbed.
        if (account.platform == Platform::gitlab) {
            // Still loading in the picture.
            co_await QCoro::sleepFor(std::chrono::minutes(1));
            co_return list;
        }
        // Any other account gets the same three repositories, all with github.com URLs, whatever
        // its platform.
        for (const QString &name : {QStringLiteral("korvalen"), QStringLiteral("parser"), QStringLiteral("docs")}) {
            Repository repository;
            repository.platform = account.platform;
            repository.name = name;
            repository.fullName = QStringLiteral("acme/") + name;
            repository.url = QStringLiteral("https://github.com/acme/") + name;
            list.append(repository);
        }
        co_return list;
    };
    // Removing a recent entry always reports false.
    auto removeRecent = [](RecentRepository) -> QCoro::Task<bool> { co_return false; };
    // The first two sample accounts, one GitHub and one GitLab, so the picture has one loaded
    // section and one that is loading.
    auto *dialog = new OpenRepositoryDialog(sampleAccounts().mid(0, 2), hosted, removeRecent, recents, {});
    // An enter event on row 2 gives that row its hover state. rowAt() may return null, and then
    // the row is skipped.
    if (auto *row = dialog->rowAt(2)) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(row, &enter);
    }
    shootCard(dialog, QStringLiteral("open-repository") + suffix);

    // No accounts and no recent entries.
    auto *empty = new OpenRepositoryDialog({}, hosted, removeRecent, {}, {});
    shootCard(empty, QStringLiteral("open-repository-empty") + suffix);

    // The only recent repository is the open one, which the window leaves out: no heading.
    auto *noRecents = new OpenRepositoryDialog(sampleAccounts().mid(0, 1), hosted, removeRecent, {}, {});
    shootCard(noRecents, QStringLiteral("open-repository-no-recents") + suffix);

    // Tab from "+" to the first recent shows the focus ring on the row.
    auto *focused = new OpenRepositoryDialog(sampleAccounts().mid(0, 1), hosted, removeRecent, recents, {});
    focused->show();
    focused->activateWindow();
    settle();
    // Focus starts on "+" with TabFocusReason, and the Tab key press moves it on as keyboard
    // navigation would.
    focused->addButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused->addButton(), Qt::Key_Tab);
    save(focused, QStringLiteral("open-repository-focus") + suffix);
    // A second picture of the same dialog, with the focus on the cancel button.
    focused->cancelButton()->setFocus(Qt::TabFocusReason);
    save(focused, QStringLiteral("open-repository-focus-cancel") + suffix);
    focused->reject();
    delete focused;
}

void shootEditDialogs(const QString &suffix)
{
    const QList<Account> github = sampleAccounts().mid(0, 1);
    // The first two dialogs use the default hosts. The second has an empty account name and empty
    // path and passes true instead of false for its boolean argument.
    shootCard(new EditRepositoryDialog(github.first().getAccountName(PlatformWebHosts{}), github,
                                       QStringLiteral("Korvalen"), false, QStringLiteral("/home/ada/src/korvalen"), {},
                                       {}),
              QStringLiteral("edit-repository") + suffix);
    shootCard(new EditRepositoryDialog(QString(), github, QStringLiteral("Private tool"), true, QString(), {}, {}),
              QStringLiteral("edit-repository-private") + suffix);
    // A self-hosted GitLab: the account is offered, and chosen, by its name on that host.
    PlatformWebHosts selfHosted;
    selfHosted.gitlab = QStringLiteral("gitlab.example.org");
    const QList<Account> gitlab = sampleAccounts().mid(1, 1);
    shootCard(new EditRepositoryDialog(gitlab.first().getAccountName(selfHosted), gitlab, QStringLiteral("Billing"),
                                       false, QStringLiteral("/home/grace/src/billing"), {}, {}, nullptr, selfHosted),
              QStringLiteral("edit-repository-self-hosted") + suffix);

    auto *profile = new EditProfileDialog(offline().parse, std::nullopt, QStringLiteral("Ada Lovelace"), {});
    shootCard(profile, QStringLiteral("edit-profile") + suffix);
    auto *failed = new EditProfileDialog(offline().parse, std::nullopt, QStringLiteral("Ada Lovelace"), {});
    failed->avatar()->setImage(samplePicture());
    failed->viewModel()->setImageBytes("broken");
    // No one is signed in here: the save fails as a refused one would, without waiting.
    failed->viewModel()->save(QStringLiteral("Ada"));
    shootCard(failed, QStringLiteral("edit-profile-error") + suffix);
}

void shootSettings(const QString &suffix)
{
    // Statics, so the services the view models hold references to outlive every window made here.
    // Both passes of main() reuse them.
    static ThemeService theme;
    static RecordingAnalyticsService analytics;
    static SampleStorage storage;
    // The account list is set again on each call, because the storage is static and keeps any
    // changes from the earlier pass.
    storage.accounts = sampleAccounts();
    auto version = [] { return applicationVersion(); };

    QWidget window;
    window.resize(720, 640);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    SettingsViewInputs inputs;
    inputs.userRepository = std::make_shared<ParseUserRepository>();
    inputs.repositoryUrl = QStringLiteral("https://github.com/acme/korvalen");
    inputs.displayName = QStringLiteral("Korvalen");
    // An empty account name, with the GitHub platform and a repository URL set.
    inputs.accountName = QString();
    inputs.platform = Platform::github;
    inputs.onClose = [] {};
    layout->addWidget(new SettingsView(inputs,
                                       new SettingsViewModel(theme, analytics, storage, offline().parse, version),
                                       QStringLiteral("Korvalen Ltd. All rights reserved.")));
    window.show();
    save(&window, QStringLiteral("settings-repository") + suffix);

    QWidget bare;
    bare.resize(720, 480);
    auto *bareLayout = new QVBoxLayout(&bare);
    bareLayout->setContentsMargins(0, 0, 0, 0);
    bareLayout->addWidget(new SettingsView(
        {}, new SettingsViewModel(theme, analytics, storage, offline().parse, [] { return AppVersion{}; }), QString()));
    bare.show();
    save(&bare, QStringLiteral("settings-no-repository") + suffix);
}

void shootAccounts(const QString &suffix)
{
    // Static, like the storage, so the references the view model keeps stay valid after each
    // window is gone.
    static NavigationService navigation;
    static SampleStorage storage;
    // State 0 shows a signed-in user with the sample accounts, state 1 shows no accounts, and
    // state 2 shows the sample accounts with an error.
    for (int state = 0; state < 3; ++state) {
        storage.accounts = state == 1 ? QList<Account>() : sampleAccounts();
        QWidget window;
        window.resize(720, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *vm = new AccountViewModel(navigation, offline().parse, storage, nullptr);
        auto *view = new AccountView(vm, offline().parse);
        layout->addWidget(view);
        window.show();
        // The event loop runs before the state is applied for the picture.
        settle();
        if (state == 0) {
            auto user = std::make_shared<KorvalenUser>();
            user->setDisplayName(QStringLiteral("Ada Lovelace"));
            user->setEmail(QStringLiteral("ada@example.com"));
            vm->setUser(user);
            save(&window, QStringLiteral("accounts") + suffix);
        } else if (state == 1) {
            save(&window, QStringLiteral("accounts-empty") + suffix);
        } else {
            vm->setError(QStringLiteral("Exception: offline"));
            save(&window, QStringLiteral("accounts-error") + suffix);
        }
    }
}

// The review screen's parts from fixture data: the list in each state, the header as each
// role sees it, and the three tabs.
void shootReviewList(const QString &suffix)
{
    QWidget window;
    // Four panels of kWidth each, with three 12-pixel gaps and no margins.
    window.resize(4 * ReviewListPanel::kWidth + 3 * 12, 420);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Four list states: loading, failed, a default Content with no rows and no flags, and the last
    // one filled with rows below.
    QList<ReviewListPanel::Content> states(4);
    states[0].loading = true;
    states[1].failed = true;
    const QStringList titles{
        QStringLiteral("Parser fix"),
        QStringLiteral("Lazy matrix drawing with a title long enough to need more than the two lines a row has"),
        QStringLiteral("Dark appearance"), QStringLiteral("Remove the old matrix")};
    const QList<ReviewState> stateOf{ReviewState::reviewing, ReviewState::draft, ReviewState::approved,
                                     ReviewState::abandoned};
    for (int i = 0; i < titles.size(); ++i) {
        // The last field is true only for the first row. The times differ in their last digit, the
        // row index.
        ReviewListPanel::Row review{QString::number(i),
                                    titles.at(i),
                                    QStringLiteral("5 Mar 2025 14:0%1").arg(i),
                                    ReviewBadges::forState(stateOf.at(i)),
                                    std::nullopt,
                                    i == 0};
        // Only the third row has a rating, 3.5.
        if (i == 2)
            review.rating = 3.5;
        states[3].rows.append(review);
    }
    // The filled list also carries a delete failure, so that message shows above its rows.
    states[3].deleteFailed = true;
    for (const ReviewListPanel::Content &content : states) {
        auto *panel = new ReviewListPanel;
        panel->setContent(content);
        row->addWidget(panel);
    }
    window.show();
    save(&window, QStringLiteral("review-list-states") + suffix);
}

void shootReviewHeaders(const QString &suffix)
{
    struct Case {
        QString who;
        ReviewState state;
        std::optional<ReviewUserRole> role;
        std::optional<ReviewerStatus> status;
        bool deletable;
    };
    // Each case is passed to ReviewActionArea::compute(), so the headers show the actions that
    // function gives for each role, state and reviewer status.
    const QList<Case> cases{
        {QStringLiteral("Author, draft"), ReviewState::draft, ReviewUserRole::author, std::nullopt, true},
        {QStringLiteral("Owner, reviewing"), ReviewState::reviewing, ReviewUserRole::owner, std::nullopt, false},
        {QStringLiteral("Author, reworking"), ReviewState::reworking, ReviewUserRole::author, std::nullopt, true},
        {QStringLiteral("Reviewer, pending"), ReviewState::reviewing, ReviewUserRole::reviewer, ReviewerStatus::pending,
         false},
        {QStringLiteral("Reviewer, in progress"), ReviewState::reviewing, ReviewUserRole::reviewer,
         ReviewerStatus::inProgress, false},
        {QStringLiteral("Reviewer, approved"), ReviewState::reviewing, ReviewUserRole::reviewer,
         ReviewerStatus::approved, false},
        {QStringLiteral("Observer, own review"), ReviewState::reworking, ReviewUserRole::observer,
         ReviewerStatus::observing, true},
        {QStringLiteral("Anybody, abandoned"), ReviewState::abandoned, std::nullopt, std::nullopt, false},
    };
    QWidget window;
    // 60 pixels per header, so eight cases make a window 480 pixels tall.
    window.resize(760, 60 * cases.size());
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ReviewHeader *withMenu = nullptr;
    for (const Case &c : cases) {
        auto *header = new ReviewHeader;
        header->setContent(QStringLiteral("Parser fix (%1)").arg(c.who),
                           ReviewActionArea::compute(c.state, c.role, c.status, c.deletable));
        // The first header that has a menu is kept, so its menu can be shown after the headers'
        // picture.
        if (!withMenu && header->menu())
            withMenu = header;
        column->addWidget(header);
    }
    window.show();
    save(&window, QStringLiteral("review-headers") + suffix);
    if (withMenu) {
        // The popup menu is a separate top-level window that the window's own grab does not
        // include, so it gets a picture of its own.
        withMenu->menu()->popup(withMenu->menuPosition());
        settle();
        save(withMenu->menu(), QStringLiteral("review-header-menu") + suffix);
        withMenu->menu()->hide();
    }
    // The menu where it opens at the right end of a narrow window: inside it.
    QWidget narrow;
    narrow.resize(520, 260);
    auto *narrowColumn = new QVBoxLayout(&narrow);
    narrowColumn->setContentsMargins(0, 0, 0, 0);
    auto *header = new ReviewHeader;
    // The owner of a review in "reviewing" that can be deleted, in a 520-pixel window, so the menu
    // opens near the right edge of the window.
    header->setContent(QStringLiteral("Parser fix"),
                       ReviewActionArea::compute(ReviewState::reviewing, ReviewUserRole::owner, std::nullopt, true));
    narrowColumn->addWidget(header);
    narrowColumn->addStretch(1);
    narrow.show();
    settle();
    header->menu()->popup(header->menuPosition());
    settle();
    QPixmap picture = narrow.grab();
    {
        QPainter painter(&picture);
        // The menu's grab is painted at its global position mapped into the window, so the
        // composed picture shows where the menu opened.
        painter.drawPixmap(narrow.mapFromGlobal(header->menu()->pos()), header->menu()->grab());
    }
    header->menu()->hide();
    const QString path =
        g_out.filePath(QStringLiteral("review-header-menu-in-window") + suffix + QStringLiteral(".png"));
    if (!picture.save(path)) {
        ++g_failures;
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

void shootReviewTabs(const QString &suffix)
{
    const ReviewSample sample = reviewSample();
    {
        QWidget window;
        window.resize(1100, 560);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tab = new ReviewFilesTab;
        layout->addWidget(tab);
        ReviewFilesTab::Content content;
        content.columns = sample.columns;
        content.files = sample.files;
        // Same lookup as in shootMatrix(): it captures a copy of byCommit and returns null for
        // unknown pairs.
        content.getFile = [byCommit = sample.byCommit](const QString &sha, const QString &path) -> const CommitFile * {
            const auto it = byCommit.constFind(sha);
            return it == byCommit.cend() ? nullptr : it->find(path);
        };
        const QString selected = sample.columns.at(0).commitSha;
        // The cell of commit 0 and row 2 (diff_parser.cpp), which commit 0 modifies. The result of
        // find() is dereferenced without a check.
        content.selectedCell = MatrixCell{selected, *sample.byCommit.value(selected).find(sample.files.at(2))};
        // Returns (2, 1) for diff_parser.cpp and (0, 3) for CMakeLists.txt in the first commit,
        // and (0, 0) for every other cell.
        content.counts = [first = sample.columns.at(0).commitSha](const QString &sha, const QString &path) {
            if (sha == first && path.endsWith(QStringLiteral("diff_parser.cpp")))
                return std::pair<int, int>(2, 1);
            if (sha == first && path == QStringLiteral("CMakeLists.txt"))
                return std::pair<int, int>(0, 3);
            return std::pair<int, int>(0, 0);
        };
        content.canAddCommits = true;
        // The files tab gets the same diff parameters as the diff pictures, including the submit
        // handler that throws.
        content.diff = diffSample();
        tab->setContent(std::move(content));
        window.show();
        save(&window, QStringLiteral("review-tab-files") + suffix);
    }
    {
        QWidget window;
        window.resize(760, 560);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tab = new ReviewCommentsTab;
        layout->addWidget(tab);
        QList<AnnotationCard::Content> cards;
        cards.append({QStringLiteral("1"), false, false, QStringLiteral("Grace Hopper"), QString(),
                      QStringLiteral("5 Mar 2025 14:07"), QString(),
                      QStringLiteral("Looks good overall. See the [notes](https://example.com/notes) and "
                                     "<b>this</b> raw tag, shown as text."),
                      true});
        // The second card holds a location "hash:path:line" and a Markdown body with inline code
        // and a fenced block.
        cards.append({QStringLiteral("2"), true, true, QStringLiteral("Careful Reviewer"), QString(),
                      QStringLiteral("5 Mar 2025 14:09"), QStringLiteral("3f9c2a1:src/core/utils/diff_parser.cpp:42"),
                      QStringLiteral("`parsePatch()` skips a hunk header without counts:\n\n```\n@@ -1 +1 @@\n```"),
                      false});
        cards.append({QStringLiteral("3"), false, false, QStringLiteral("Ada Lovelace"), QString(),
                      QStringLiteral("5 Mar 2025 14:12"), QStringLiteral("src/staged/file.c"),
                      QStringLiteral("On the staged file, no line."), false});
        // The model only supplies the row count, one empty string per card. The lambda maps a row
        // index to its card.
        QStringListModel rows(QStringList(cards.size(), QString()));
        // The lambda captures cards by reference, so the list may only read it while this block
        // runs.
        tab->setList(&rows, [&cards](int row) { return cards.at(row); });
        ReviewCommentsTab::Content content;
        content.deleteFailed = true;
        content.canAdd = true;
        content.postError = QStringLiteral("Exception: The comment could not be saved.");
        tab->setContent(std::move(content));
        tab->field()->setPlainText(QStringLiteral("A comment still being typed"));
        window.show();
        // The list is laid out before the grab, so all three cards have their heights in the
        // picture.
        tab->list()->layoutNow();
        save(&window, QStringLiteral("review-tab-comments") + suffix);
        // Clearing both the content and the model's rows gives the empty state in the same window.
        tab->setContent({});
        rows.setStringList({});
        save(&window, QStringLiteral("review-tab-comments-empty") + suffix);
    }
    {
        QWidget window;
        window.resize(760, 520);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tab = new ReviewPeopleTab;
        layout->addWidget(tab);
        ReviewPeopleTab::Content content;
        // Three people, each with a status badge and a role badge. Only the approved reviewer has
        // a rating.
        content.people.append({QStringLiteral("u1"),
                               false,
                               QStringLiteral("Ada Lovelace"),
                               QString(),
                               QString(),
                               {ReviewBadges::forReviewerStatus(ReviewerStatus::observing),
                                ReviewBadges::forRole(ReviewUserRole::author)},
                               std::nullopt,
                               false});
        content.people.append({QStringLiteral("u2"),
                               false,
                               QStringLiteral("Grace Hopper"),
                               QString(),
                               QString(),
                               {ReviewBadges::forReviewerStatus(ReviewerStatus::approved),
                                ReviewBadges::forRole(ReviewUserRole::reviewer)},
                               4.0,
                               false});
        content.people.append({QStringLiteral("u3"),
                               false,
                               QStringLiteral("Alan Turing"),
                               QString(),
                               QString(),
                               {ReviewBadges::forReviewerStatus(ReviewerStatus::changesRequested),
                                ReviewBadges::forRole(ReviewUserRole::owner)},
                               std::nullopt,
                               false});
        // Three agents: completed with rating 3, failed with the last flag set to true, and
        // pending with an empty model.
        content.agents.append({QStringLiteral("a1"),
                               true,
                               QStringLiteral("Careful Reviewer"),
                               QStringLiteral("claude-sonnet"),
                               QString(),
                               {ReviewBadges::forAgentStatus(AgentStatus::completed)},
                               3.0,
                               false});
        content.agents.append({QStringLiteral("a2"),
                               true,
                               QStringLiteral("Quick Reviewer"),
                               QStringLiteral("grok"),
                               QString(),
                               {ReviewBadges::forAgentStatus(AgentStatus::failed)},
                               std::nullopt,
                               true});
        content.agents.append({QStringLiteral("a3"),
                               true,
                               QStringLiteral("Unknown Agent"),
                               QString(),
                               QString(),
                               {ReviewBadges::forAgentStatus(AgentStatus::pending)},
                               std::nullopt,
                               false});
        // The run-agents control gets three flags and the message shown with them.
        content.runAgents = {true, false, false,
                             QStringLiteral("Connect a Git account for this repository to run agents.")};
        content.runError = QStringLiteral("Exception: Quick Reviewer: rate limited (429)");
        tab->setContent(std::move(content));
        window.show();
        save(&window, QStringLiteral("review-tab-people") + suffix);
    }
}

// --- the browsing panes, over a fake GitHub host ----------------------------------------------

QByteArray hostJson(const QJsonValue &value)
{
    // Arrays and objects are written as compact JSON. Any other value becomes "{}", because
    // toObject() returns an empty object for non-objects.
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject sampleCommitJson(int i)
{
    static const QStringList messages = {
        QStringLiteral(
            "Draw the commits pane with its paged history, and ask for the next page when the list nears its end\n\n"
            "The list asks for the next page near its end, so a long history loads as it is read rather than all "
            "at once.\nA failed page puts the page number back.\nA refresh starts again from the first page.\n"
            "None of this blocks the pane."),
        QStringLiteral("Keep the staged files apart from the host's commits"),
        QStringLiteral("Read whole files at the pull request's head"),
        QStringLiteral("Show host comments with their reactions"),
        QStringLiteral("Sort the matrix rows by character code"),
        QStringLiteral("Drop answers of an earlier selection"),
        QStringLiteral("Fix the branch menu after sign-in"),
    };
    // The first character is 'a' + i, so the shas differ from the first character on. This needs i
    // below 26 to stay a letter, and callers use 0 to 6.
    const QString sha = QStringLiteral("%1e1f0c2b7a9d4e3f6a5b1c0d2e4f6a8b9c0d1e2").arg(QChar(u'a' + i)).left(40);
    return {{QStringLiteral("sha"), sha},
            {QStringLiteral("html_url"), QStringLiteral("https://github.com/acme/korvalen/commit/") + sha},
            {QStringLiteral("commit"),
             QJsonObject{
                 {QStringLiteral("message"), messages.at(i % messages.size())},
                 {QStringLiteral("author"),
                  QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada Lovelace")},
                              {QStringLiteral("date"), QStringLiteral("2026-03-0%1T1%1:20:00Z").arg(9 - i % 7)}}}}}};
}

// One modified, one added, one modified and one removed file. Index 0 is the file
// commentedSampleFile() returns, and assembledRepositoryPanes() drops one entry by its index.
QJsonArray sampleFilesJson()
{
    QJsonArray files;
    files.append(QJsonObject{{QStringLiteral("filename"), QStringLiteral("src/core/viewmodels/commit_view_model.cpp")},
                             {QStringLiteral("status"), QStringLiteral("modified")},
                             {QStringLiteral("additions"), 4},
                             {QStringLiteral("deletions"), 1},
                             {QStringLiteral("changes"), 5},
                             {QStringLiteral("patch"),
                              QStringLiteral("@@ -10,6 +10,9 @@ QCoro::Task<> CommitViewModel::loadMoreCommits()\n"
                                             "     const auto ticket = m_commits.beginMore();\n"
                                             "     if (!ticket)\n"
                                             "         co_return;\n"
                                             "-    notify();\n"
                                             "+    notifyListeners();\n"
                                             "+    // The page number goes back when the page fails.\n"
                                             "+    const int page = ticket->page;\n"
                                             "+    co_await fetch(page);\n"
                                             "     return;\n"
                                             " }")}});
    files.append(
        QJsonObject{{QStringLiteral("filename"), QStringLiteral("src/mac/ui/views/commits/commit_view.cpp")},
                    {QStringLiteral("status"), QStringLiteral("added")},
                    {QStringLiteral("additions"), 3},
                    {QStringLiteral("deletions"), 0},
                    {QStringLiteral("changes"), 3},
                    {QStringLiteral("patch"),
                     QStringLiteral("@@ -0,0 +1,3 @@\n+#include \"commit_view.h\"\n+\n+// The Commits pane.")}});
    files.append(
        QJsonObject{{QStringLiteral("filename"), QStringLiteral("README.md")},
                    {QStringLiteral("status"), QStringLiteral("modified")},
                    {QStringLiteral("additions"), 1},
                    {QStringLiteral("deletions"), 1},
                    {QStringLiteral("changes"), 2},
                    {QStringLiteral("patch"), QStringLiteral("@@ -1 +1 @@\n-Korvalen\n+Korvalen, a code-review app")}});
    files.append(QJsonObject{{QStringLiteral("filename"), QStringLiteral("legacy/old_list.cpp")},
                             {QStringLiteral("status"), QStringLiteral("removed")},
                             {QStringLiteral("additions"), 0},
                             {QStringLiteral("deletions"), 2},
                             {QStringLiteral("changes"), 2},
                             {QStringLiteral("patch"), QStringLiteral("@@ -1,2 +0,0 @@\n-int old;\n-int older;")}});
    return files;
}

QByteArray sampleCommentsJson()
{
    return R"([{"id":1,"body":"Should the page number go back when the request fails?","user":{"login":"grace"},)"
           R"("created_at":"2026-03-09T12:00:00Z","path":"src/core/viewmodels/commit_view_model.cpp","line":14,)"
           R"("reactions":{"+1":3,"-1":1,"laugh":2,"hooray":5,"confused":1,"heart":1,"rocket":2,"eyes":4}},)"
           R"({"id":2,"body":"Looks good to me.","user":{"login":"alan"},"created_at":"2026-03-09T13:30:00Z"}])";
}

// The Git host of the samples: one repository "acme/korvalen" with commits, branches and pull
// requests in GitHub's shapes.
FakeHttpServer &sampleHost()
{
    // The server and its routes are built on the first call only, so every later caller shares one
    // server. assembledRepositoryPanes() adds routes to it later.
    static FakeHttpServer host;
    static bool ready = false;
    if (ready)
        return host;
    ready = true;
    QJsonArray commits;
    // The commits list holds the seven sample commits in order.
    for (int i = 0; i < 7; ++i)
        commits.append(sampleCommitJson(i));
    host.route("/repos/acme/korvalen/commits", FakeResponse::json(hostJson(commits)));
    host.route("/repos/acme/korvalen/branches",
               FakeResponse::json(R"([{"name":"main"},{"name":"feature/browsing"},{"name":"release/1.0"}])"));
    QJsonObject first = sampleCommitJson(0);
    first.insert(QStringLiteral("files"), sampleFilesJson());
    // The detail route of the first commit is named by its sha, and it returns the commit with all
    // four sample files.
    const QByteArray firstPath =
        "/repos/acme/korvalen/commits/" + first.value(QStringLiteral("sha")).toString().toLatin1();
    host.route(firstPath, FakeResponse::json(hostJson(first)));
    host.route(firstPath + "/comments", FakeResponse::json(sampleCommentsJson()));

    QJsonArray pulls;
    const QList<std::tuple<QString, QString, bool>> prs = {
        {QStringLiteral("Browse pull requests in a matrix"), QStringLiteral("open"), false},
        {QStringLiteral("Review staged changes with AI agents"), QStringLiteral("open"), true},
        {QStringLiteral("Keep the sign-in prompt until an account arrives"), QStringLiteral("merged"), false},
        {QStringLiteral("Try a different paging scheme"), QStringLiteral("closed"), false},
    };
    // Pull requests number 42, 41, 40 and 39, with ids from 500. Only number 42 has routes for
    // commits, files and comments, so the others get the default "[]".
    for (int i = 0; i < prs.size(); ++i) {
        const auto &[title, state, draft] = prs.at(i);
        pulls.append(
            QJsonObject{{QStringLiteral("id"), 500 + i},
                        {QStringLiteral("number"), 42 - i},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("state"), state},
                        {QStringLiteral("draft"), draft},
                        {QStringLiteral("html_url"), QStringLiteral("https://github.com/acme/korvalen/pull/1")},
                        {QStringLiteral("user"), QJsonObject{{QStringLiteral("login"), QStringLiteral("ada")}}},
                        {QStringLiteral("created_at"), QStringLiteral("2026-03-0%1T09:15:00Z").arg(8 - i)}});
    }
    host.route("/repos/acme/korvalen/pulls", FakeResponse::json(hostJson(pulls)));
    QJsonArray prCommits;
    for (int i = 0; i < 4; ++i)
        prCommits.append(sampleCommitJson(i));
    host.route("/repos/acme/korvalen/pulls/42/commits", FakeResponse::json(hostJson(prCommits)));
    host.route("/repos/acme/korvalen/pulls/42/files", FakeResponse::json(hostJson(sampleFilesJson())));
    host.route("/repos/acme/korvalen/issues/42/comments", FakeResponse::json(sampleCommentsJson()));
    // A review comment on a line of the diff, beside the conversation.
    host.route("/repos/acme/korvalen/pulls/42/comments",
               FakeResponse::json(R"([{"id":90,"path":"src/core/utils/diff_parser.cpp","line":212,"side":"RIGHT",
                   "position":5,"commit_id":"c0ffee","body":"A final line break ends the line; skip the empty piece.",
                   "user":{"login":"mona"},"created_at":"2024-05-02T09:30:00Z"}])"));
    // Any other path gets an empty JSON array.
    host.setDefaultResponse(FakeResponse::json("[]"));
    return host;
}

// acme/korvalen on GitHub, the repository whose paths sampleHost() serves.
Repository sampleRepository()
{
    Repository repository;
    repository.platform = Platform::github;
    repository.name = QStringLiteral("korvalen");
    repository.fullName = QStringLiteral("acme/korvalen");
    repository.url = QStringLiteral("https://github.com/acme/korvalen");
    return repository;
}

// Runs the event loop until done() is true or five seconds pass. It returns the last done(), so a
// caller can tell whether the wait timed out.
bool settleUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void shootCommits(const QString &suffix)
{
    // Statics, so both passes of main() share one set of services pointed at the sample host.
    static GitApiService git(sampleHost().url());
    static GitCliService gitCli;
    static CloudVendorApiService vendor(offline().parse, parse::ClientSettings{});
    static AgentService agents(offline().parse, git, vendor);
    static QTemporaryDir stagedDir;
    static StagedFileStorageService stagedFiles(stagedDir.path());
    static RecordingDialogs dialogs;
    TempGitRepo clone;
    // One committed file, then an edit to it and a new file, both staged, so the staged entry has
    // two files with patches.
    clone.commitFiles({{QStringLiteral("src/main.cpp"), "int main()\n{\n    return 0;\n}\n"}});
    clone.write(QStringLiteral("src/main.cpp"), "int main()\n{\n    // Staged, not yet committed.\n    return 1;\n}\n");
    clone.write(QStringLiteral("docs/notes.md"), "# Notes\n\nStaged for the next commit.\n");
    clone.stage({QStringLiteral("src/main.cpp"), QStringLiteral("docs/notes.md")});

    QWidget window;
    window.resize(1280, 760);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *model =
        new CommitViewModel(sampleRepository(), std::nullopt, clone.path(),
                            CommitViewModel::Services{git, gitCli, offline().parse, agents, stagedFiles, dialogs});
    auto *view = new CommitView(model);
    layout->addWidget(view);
    window.show();
    // Waits until loading has ended and a file is selected.
    settleUntil([model] { return !model->isLoading() && model->selectedFile(); });
    save(&window, QStringLiteral("commits-files-diff") + suffix);

    // Segment 1 is the comments tab and segment 0 the files tab. The click goes through the
    // segment's button, as a user's would.
    view->tabs()->segment(1)->click();
    save(&window, QStringLiteral("commits-comments") + suffix);

    // A narrow window: the header's facts wrap, the reaction chips wrap.
    window.resize(500, 400);
    save(&window, QStringLiteral("commits-comments-narrow") + suffix);
    view->tabs()->segment(0)->click();
    save(&window, QStringLiteral("commits-files-narrow") + suffix);
    // The window is sized back before the staged entry is chosen, so the last picture has the full
    // width.
    window.resize(1280, 760);

    // The first tile of the list is the staged entry. The wait checks that it is selected and that
    // its file's patch has loaded.
    QTest::mouseClick(view->listPanel()->tiles().first(), Qt::LeftButton);
    settleUntil([model] { return model->isStagedSelected() && model->selectedFile() && model->selectedFile()->patch; });
    save(&window, QStringLiteral("commits-staged") + suffix);
}

// The browsing panes' empty lists and their detail sides before a choice, with their symbols.
void shootBrowsingEmptyStates(const QString &suffix)
{
    struct Pane {
        QString title, failed, empty, select;
        DiffIconShape symbol;
    };
    const QList<Pane> panes{
        {QStringLiteral("Commits"), QStringLiteral("Failed to load commits"), QStringLiteral("No commits found"),
         QStringLiteral("Select a commit to view details"), DiffIconShape::commit},
        {QStringLiteral("Pull Requests"), QStringLiteral("Failed to load pull requests"),
         QStringLiteral("No pull requests found"), QStringLiteral("Select a pull request to view details"),
         DiffIconShape::branch},
    };
    QWidget window;
    // Two list panels of kWidth, each followed by a detail side given 300 pixels of the window's
    // width.
    window.resize(2 * HostListPanel::kWidth + 2 * 300, 360);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Pane &pane : panes) {
        auto *list = new HostListPanel(pane.title, pane.failed, pane.empty, pane.symbol);
        // showEmpty() gives the list its empty message instead of any loading state.
        list->showEmpty();
        row->addWidget(list);
        // The detail side shows the pane's symbol in the secondary label colour, at size 64, with
        // the pane's select message.
        row->addWidget(new StateMessage(pane.symbol, &MacosThemeData::secondaryLabelColor, pane.select, 64), 1);
    }
    window.show();
    save(&window, QStringLiteral("browsing-empty-states") + suffix);
}

void shootCommitsSignIn(const QString &suffix)
{
    // Every request to this server gets a 404 with a "Not Found" message, so the view model ends
    // up asking for sign-in.
    static FakeHttpServer refusing;
    refusing.setDefaultResponse(FakeResponse::json(R"({"message":"Not Found"})", 404));
    static GitApiService git(refusing.url());
    static GitCliService gitCli;
    static CloudVendorApiService vendor(offline().parse, parse::ClientSettings{});
    static AgentService agents(offline().parse, git, vendor);
    static StagedFileStorageService stagedFiles(QDir::tempPath());
    static RecordingDialogs dialogs;
    // Without a clone, and with one: its staged files stay above the prompt.
    TempGitRepo clone;
    clone.commitFiles({{QStringLiteral("README.md"), "# Korvalen\n"}});
    // An empty path means no clone. The second pass uses the clone, whose staged files show above
    // the sign-in prompt.
    for (const QString &path : {QString(), clone.path()}) {
        QWidget window;
        window.resize(900, 480);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *model =
            new CommitViewModel(sampleRepository(), std::nullopt, path,
                                CommitViewModel::Services{git, gitCli, offline().parse, agents, stagedFiles, dialogs});
        layout->addWidget(new CommitView(model));
        window.show();
        // Waits until the view model reports that it needs authentication.
        settleUntil([model] { return model->needsAuthentication(); });
        save(&window,
             (path.isEmpty() ? QStringLiteral("commits-sign-in") : QStringLiteral("commits-sign-in-clone")) + suffix);
    }
}

void shootPullRequests(const QString &suffix)
{
    static GitApiService git(sampleHost().url());
    QWidget window;
    window.resize(1280, 760);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *model = new PullRequestViewModel(std::nullopt, sampleRepository(), git);
    auto *view = new PullRequestView(model);
    layout->addWidget(view);
    window.show();
    // Waits until loading has ended and a cell of the matrix is selected.
    settleUntil([model] { return !model->isLoading() && model->selectedCell(); });
    save(&window, QStringLiteral("pull-requests-matrix") + suffix);

    view->tabs()->segment(1)->click();
    save(&window, QStringLiteral("pull-requests-comments") + suffix);

    // A merged one without commits on the host: the header, an empty matrix and no diff.
    QTest::mouseClick(view->listPanel()->tiles().at(2), Qt::LeftButton);
    settleUntil([model] { return model->selectedPullRequest()->number == 40 && !model->isLoadingMatrix(); });
    save(&window, QStringLiteral("pull-requests-list") + suffix);
}

void shootStagedReviewDialog(const QString &suffix)
{
    QList<ParseAgentPtr> agents;
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Claude Reviewer"), QStringLiteral("claude-sonnet-4-5")},
        {QStringLiteral("Grok Reviewer"), QStringLiteral("grok-4")},
        {QStringLiteral("Security Reviewer"), QString()}};
    for (const auto &[name, model] : rows) {
        auto agent = std::make_shared<ParseAgent>();
        // The object id is the first four characters of the name. The third agent has no model
        // key.
        QJsonObject json{{QStringLiteral("objectId"), name.left(4)}, {QStringLiteral("name"), name}};
        if (!model.isEmpty())
            json.insert(QStringLiteral("model"), model);
        agent->setFromJson(json);
        agents.append(agent);
    }
    auto *dialog = new ReviewStagedChangesDialog(agents);
    // The first agent is ticked before the picture.
    dialog->toggle(0);
    shootCard(dialog, QStringLiteral("staged-review-dialog") + suffix);
    // With no agents, the dialog shows its empty state.
    shootCard(new ReviewStagedChangesDialog({}), QStringLiteral("staged-review-dialog-no-agents") + suffix);

    // An alert with the error symbol, shown without a parent and deleted once its picture is
    // written.
    auto *alert = new MacosAlertDialog(QStringLiteral("Review Error"),
                                       QStringLiteral("Exception: A review of these staged changes already exists: "
                                                      "\"Staged Review 3/5/2026\""),
                                       QStringLiteral("OK"), nullptr, MacosAlertDialog::Symbol::error);
    alert->show();
    save(alert, QStringLiteral("staged-review-error") + suffix);
    delete alert;
}

// The accounts and settings panes of the windows, over the sample accounts and no backend.
QWidget *sampleAccountsPane(QWidget *parent)
{
    static NavigationService navigation;
    static SampleStorage storage;
    // The shared static storage gets its accounts again on every call.
    storage.accounts = sampleAccounts();
    auto *vm = new AccountViewModel(navigation, offline().parse, storage, nullptr);
    auto *view = new AccountView(vm, offline().parse, {}, {}, {}, parent);
    // The user is set 300 ms after the pane is built. The timer has vm as its context, so the
    // callback is dropped if the view model is destroyed first.
    QTimer::singleShot(300, vm, [vm] {
        auto user = std::make_shared<KorvalenUser>();
        user->setDisplayName(QStringLiteral("Ada Lovelace"));
        user->setEmail(QStringLiteral("ada@example.com"));
        vm->setUser(user);
    });
    return view;
}

QWidget *sampleSettingsPane(SettingsViewInputs inputs, QWidget *parent)
{
    static ThemeService theme;
    static RecordingAnalyticsService analytics;
    static SampleStorage storage;
    storage.accounts = sampleAccounts();
    return new SettingsView(std::move(inputs),
                            new SettingsViewModel(theme, analytics, storage, offline().parse,
                                                  [] {
                                                      // A fixed version, so the settings pane shows the
                                                      // same text in every picture.
                                                      return AppVersion{"1.4.0", "87"};
                                                  }),
                            QStringLiteral("Korvalen Ltd. All rights reserved."), {}, parent);
}

RepositoryPanes sampleRepositoryPanes()
{
    // The placeholders fill every pane, and only accounts and settings are replaced with sample
    // panes.
    RepositoryPanes panes = RepositoryPanes::placeholders();
    panes.accounts = [](const RepositoryPaneContext &, QWidget *parent) { return sampleAccountsPane(parent); };
    panes.settings = [](const RepositoryPaneContext &context, QWidget *parent) {
        SettingsViewInputs inputs;
        inputs.userRepository = context.userRepository;
        inputs.repositoryUrl = context.repository.url;
        inputs.displayName = context.repository.name;
        inputs.localPath = context.localPath;
        // An empty account name when the context has no account.
        inputs.accountName = context.account ? context.account->getAccountName(PlatformWebHosts{}) : QString();
        inputs.platform = context.repository.platform;
        inputs.onClose = [] {};
        return sampleSettingsPane(std::move(inputs), parent);
    };
    return panes;
}

// The panes as the application builds them, over the sample host and the sample backend:
// the commits and the pull requests as loaded (each with its first entry selected), and the
// Reviews pane signed in as Ada with her review open. `reviews` is told the pane it built.
class SilentNotifier : public DesktopNotifier {
public:
    // Both calls finish at once, so no desktop notification is shown.
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

// QPointer fields become null if the views are deleted, so waits that read them never touch a
// freed widget. Each stays null until the application builds its pane.
struct AssembledPanes {
    QPointer<CommitView> commits;
    QPointer<PullRequestView> pullRequests;
    QPointer<ReviewView> reviews;
};

// The file of the first sample commit that the sample review's comments are on.
QString commentedSampleFile()
{
    // The path of entry 0 of sampleFilesJson(). The sample backend's annotations are placed on
    // this file, and the commits give it to the review's matrix.
    return sampleFilesJson().at(0).toObject().value(QStringLiteral("filename")).toString();
}

RepositoryPanes assembledRepositoryPanes(AssembledPanes &built)
{
    // Statics built on the first call and shared by both passes, so the backend and the sign-in
    // are set up only once.
    static GitApiService git(sampleHost().url());
    static GitCliService gitCli;
    static CloudVendorApiService vendor(offline().parse, parse::ClientSettings{});
    static AgentService agents(offline().parse, git, vendor);
    static StagedFileStorageService stagedFiles(QDir::tempPath());
    static RecordingDialogs dialogs;
    static RecordingAnalyticsService analytics;
    static SilentNotifier notifier;
    static AppLifecycle lifecycle;
    // Runs once. It collects the shas of commits 0 to 2, and for commits 1 and 2 it adds a detail
    // route listing the sample files without the entry at index i. Commit 1 lacks commit_view.cpp
    // and commit 2 lacks README.md.
    static const QStringList hashes = [] {
        QStringList list;
        for (int i = 0; i < 3; ++i) {
            QJsonObject commit = sampleCommitJson(i);
            const QString sha = commit.value(QStringLiteral("sha")).toString();
            list.append(sha);
            if (i == 0)
                continue; // the sample host knows the first one's files
            QJsonArray files = sampleFilesJson();
            files.removeAt(i);
            commit.insert(QStringLiteral("files"), files);
            sampleHost().route("/repos/acme/korvalen/commits/" + sha.toLatin1(), FakeResponse::json(hostJson(commit)));
        }
        return list;
    }();
    // The repository URL goes through ParseService::sanitizeUrl() before the backend echoes it in
    // its Repository row.
    static SampleReviewBackend backend(ParseService::sanitizeUrl(sampleRepository().url), hashes,
                                       commentedSampleFile());
    static SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>());
    static parse::MemorySessionStore sessions;
    static ParseService parse(storage, sessions, backend.settings());
    static NotificationService notifications(parse, notifier, lifecycle);
    static std::unique_ptr<ReviewDialogs> reviewDialogs = makeReviewDialogs();
    // Signs in once with the backend's email and any password. If the wait fails, a warning is
    // printed and the pictures go on without a user.
    if (!parse.currentUser()
        && !testsupport::waitForTask(parse.login(SampleReviewBackend::email, QStringLiteral("sample"))))
        std::fprintf(stderr, "screenshots: the sample backend did not sign in\n");

    RepositoryPanes panes = sampleRepositoryPanes();
    // Each factory records the view it builds in built. built is captured by reference, so it must
    // outlive the view that calls these factories.
    panes.commits = [&built](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
        auto *model =
            new CommitViewModel(context.repository, context.account, QString(),
                                CommitViewModel::Services{git, gitCli, offline().parse, agents, stagedFiles, dialogs});
        built.commits = new CommitView(model, {}, parent);
        return built.commits;
    };
    panes.pullRequests = [&built](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
        built.pullRequests =
            new PullRequestView(new PullRequestViewModel(context.account, context.repository, git), parent);
        return built.pullRequests;
    };
    // Only the Reviews pane talks to the sample backend through parse. It is opened on the sample
    // review's id.
    panes.reviews = [&built](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
        auto model = std::make_unique<ReviewViewModel>(
            context.account, context.repository,
            ReviewViewModel::Services{parse, git, agents, notifications, analytics, nullptr, &stagedFiles});
        built.reviews = new ReviewView(std::move(model), *reviewDialogs, parse, SampleReviewBackend::reviewId, parent);
        return built.reviews;
    };
    return panes;
}

// The repository window with its panes built whole: each pane with its selection, the
// Reviews pane on each of its tabs with a cell of the matrix chosen.
void shootAssembledRepositoryWindow(const QString &suffix)
{
    SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>());
    SidebarService sidebar(storage);
    FixedNotificationFeed feed;
    addSampleNotifications(feed);
    RepositoryView::Inputs inputs;
    inputs.repository = sampleRepository();
    inputs.userRepository = std::make_shared<ParseUserRepository>();
    // Declared before view, so it is destroyed after it. The panes' factories hold a reference to
    // built for the view's whole life.
    AssembledPanes built;
    RepositoryView view(inputs, assembledRepositoryPanes(built), sidebar, feed);
    view.resize(1400, 820);
    view.show();

    // Each pane is chosen through the view model and then waited on until it has loaded and
    // selected something, so the picture is not of a loading state.
    view.viewModel()->setIndex(RepositoryViewModel::commits);
    settleUntil([&built] {
        return built.commits && !built.commits->viewModel()->isLoading() && built.commits->viewModel()->selectedFile();
    });
    save(&view, QStringLiteral("repository-assembled-commits") + suffix);

    view.viewModel()->setIndex(RepositoryViewModel::pullRequests);
    settleUntil([&built] {
        return built.pullRequests && !built.pullRequests->viewModel()->isLoading()
            && built.pullRequests->viewModel()->selectedCell();
    });
    save(&view, QStringLiteral("repository-assembled-pull-requests") + suffix);

    view.viewModel()->setIndex(RepositoryViewModel::reviews);
    ReviewViewModel *reviews = built.reviews ? built.reviews->viewModel() : nullptr;
    // The pane must exist and open the sample review with matrix files within the wait. Otherwise
    // the failure is counted and the remaining Reviews pictures are skipped.
    if (!reviews || !settleUntil([reviews] {
            return reviews->selectedReview() && !reviews->isLoadingReview() && !reviews->matrixFiles().isEmpty();
        })) {
        ++g_failures;
        std::fprintf(stderr, "screenshots: the Reviews pane did not open the sample review\n");
        return;
    }
    // The first review commit is commit 0, whose host route lists all four files, so the commented
    // file is found in it.
    const QString first = reviews->reviewCommits().first()->hash();
    if (const CommitFile *file = reviews->getFileForCommit(first, commentedSampleFile()))
        reviews->selectCell(first, *file);
    settleUntil([reviews] { return !reviews->diffLines().isEmpty(); });
    save(&view, QStringLiteral("repository-assembled-review-files") + suffix);
    const char *tabs[] = {"comments", "people"};
    // Tabs 1 and 2 are the comments and people tabs, named from tabs[tab - 1].
    for (int tab = 1; tab <= 2; ++tab) {
        reviews->setSelectedTabIndex(tab);
        save(&view, QStringLiteral("repository-assembled-review-%1").arg(QString::fromLatin1(tabs[tab - 1])) + suffix);
    }
    // Tab 0 is selected again when the pictures are done.
    reviews->setSelectedTabIndex(0);
}

// The repository window on each of its panes, and with the bell's panel open.
void shootRepositoryWindow(const QString &suffix)
{
    SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>());
    SidebarService sidebar(storage);
    FixedNotificationFeed feed;
    addSampleNotifications(feed);
    RepositoryView::Inputs inputs;
    inputs.repository =
        Repository::fromRepositoryUrl(QStringLiteral("https://github.com/acme/korvalen"), QStringLiteral("korvalen"));
    inputs.account = sampleAccounts().first();
    inputs.localPath = QStringLiteral("/Users/ada/src/korvalen");
    inputs.userRepository = std::make_shared<ParseUserRepository>();
    RepositoryView view(inputs, sampleRepositoryPanes(), sidebar, feed);
    view.resize(1100, 700);
    view.show();
    // The names follow the view model's pane indexes 0 to 4.
    const char *names[] = {"commits", "pull-requests", "reviews", "accounts", "settings"};
    for (int index = 0; index < 5; ++index) {
        view.viewModel()->setIndex(index);
        // A longer settle, so each pane's delayed setup, such as the accounts pane's 300 ms timer,
        // has run before the grab.
        settle(350);
        save(&view, QStringLiteral("repository-%1").arg(QString::fromLatin1(names[index])) + suffix);
    }
    view.viewModel()->setIndex(RepositoryViewModel::reviews);
    view.toolBar()->bellViewModel()->toggle();
    save(&view, QStringLiteral("repository-bell-panel") + suffix);
    // The bell's panel is closed again before the view is destroyed.
    view.toolBar()->bellViewModel()->close();
}

// The home window without a repository: its sidebar on Welcome and on Settings.
// The whole window forced to 500 by 400, as a bare X server allows: the screen scrolls
// rather than being cut off at the window's edge.
void shootNarrowWindow(const QString &suffix)
{
    SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>());
    SidebarService sidebar(storage);
    FixedNotificationFeed feed;
    RepositoryView::Inputs inputs;
    inputs.repository =
        Repository::fromRepositoryUrl(QStringLiteral("https://github.com/acme/korvalen"), QStringLiteral("korvalen"));
    inputs.account = sampleAccounts().first();
    inputs.userRepository = std::make_shared<ParseUserRepository>();
    NavigationService navigation;
    RepositoryView *shown = nullptr;
    AppRouter::Screens screens;
    // The login screen's factory builds a RepositoryView instead, so navigating to login puts that
    // view in the main window. shown keeps it so its pane can be chosen.
    screens.login = [&](QWidget *parent) {
        shown = new RepositoryView(inputs, sampleRepositoryPanes(), sidebar, feed, parent);
        return shown;
    };
    MainWindow window(navigation, AppRouter(navigation, {}, screens));
    // A minimum of 1 by 1, so the resize to 500 by 400 is not stopped by the window's own minimum
    // size.
    window.setMinimumSize(1, 1);
    navigation.clearStackAndShow(AppRoutes::login);
    window.resize(500, 400);
    window.show();
    // If the factory was never called, shown stays null and the pane index is left as it is.
    if (shown)
        shown->viewModel()->setIndex(RepositoryViewModel::accounts);
    settle(350);
    save(&window, QStringLiteral("window-narrow") + suffix);
}

void shootHomeWindow(const QString &suffix)
{
    ScreenServices services;
    // All three host URLs point at a loopback address that these pictures never call.
    GitApiService api(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"),
                      QStringLiteral("http://127.0.0.1:9"));
    SidebarService sidebar(services.storage);
    FixedNotificationFeed feed;
    addSampleNotifications(feed);
    auto *viewModel = new HomeViewModel(HomeViewModel::Services{*services.parseService,
                                                                services.storage,
                                                                *services.auth,
                                                                api,
                                                                services.analytics,
                                                                PlatformWebHosts{},
                                                                {},
                                                                Logger("korvalen.home")});
    HomeView::Parts parts;
    // The accounts and settings panes of the home window are the sample panes.
    parts.homePanes.accounts = [](const HomePaneContext &, QWidget *parent) { return sampleAccountsPane(parent); };
    parts.homePanes.settings = [](const HomePaneContext &, QWidget *parent) { return sampleSettingsPane({}, parent); };
    parts.sidebar = &sidebar;
    parts.notifications = &feed;
    HomeView view(viewModel, std::move(parts));
    view.resize(1100, 700);
    view.show();
    settle(300);
    save(&view, QStringLiteral("home-welcome") + suffix);
    // The second picture only switches the sidebar's choice to the settings pane.
    viewModel->setNoTabsNavIndex(HomeViewModel::kSettingsPane);
    save(&view, QStringLiteral("home-settings") + suffix);
}

void shootSwitchRepository(const QString &suffix)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(820, 560);
    window.show();
    // The dialog is given a review title and a repository name, and it is drawn over an empty
    // window.
    SwitchRepositoryDialog dialog(QStringLiteral("Render whole files beside the diff"), QStringLiteral("acme/korvalen"),
                                  &window);
    dialog.show();
    saveOverWindow(&window, &dialog, QStringLiteral("switch-repository") + suffix);
}

// A task that finishes only after the pictures were taken.
template <typename T>
QCoro::Task<T> never()
{
    // The wait is ten minutes, far longer than the program runs, so anything awaiting this shows
    // as pending in every picture. T must be default-constructible.
    co_await QCoro::sleepFor(std::chrono::minutes(10));
    co_return T();
}

QList<Commit> sampleCommits()
{
    const QStringList messages{QStringLiteral("Parse hunks that end without a newline"),
                               QStringLiteral("Keep the selected cell when the review reloads"),
                               QStringLiteral("Show the rating as stars in the header"),
                               QStringLiteral("Retry a rate-limited agent call later"),
                               QStringLiteral("Tidy up the matrix header painting")};
    QList<Commit> commits;
    for (int i = 0; i < messages.size(); ++i) {
        Commit commit;
        // The digit 9 - i in front of a fixed string, repeated three times. Commit 0 starts with 9
        // and commit 4 with 5.
        commit.sha = QStringLiteral("%1e4c2a9b07d3f5").arg(9 - i).repeated(3);
        // Each message gets a "Details" body after a blank line, so subject and body are separate.
        commit.message = messages[i] + QStringLiteral("\n\nDetails");
        commits.append(commit);
    }
    return commits;
}

// Pull requests, commits, three people and two agents; `hang` keeps the given step waiting.
CreateReviewViewModel::Operations sampleReviewOperations(bool loadsHang, bool createHangs)
{
    CreateReviewViewModel::Operations ops;
    // The numbers are 48, 45, 42 and 39. With loadsHang, the list waits on never() instead.
    ops.getPullRequests = [loadsHang](int, int) -> QCoro::Task<QList<PullRequest>> {
        if (loadsHang) {
            QCoro::Task<QList<PullRequest>> waiting = never<QList<PullRequest>>();
            QList<PullRequest> none = co_await std::move(waiting);
            co_return none;
        }
        QList<PullRequest> list;
        const QStringList titles{QStringLiteral("Review screen with its tabs"), QStringLiteral("Create-review dialog"),
                                 QStringLiteral("Faster patch parsing for large files"),
                                 QStringLiteral("Bitbucket sign-in with API tokens")};
        for (int i = 0; i < titles.size(); ++i) {
            PullRequest pr;
            pr.number = 48 - i * 3;
            pr.title = titles[i];
            list.append(pr);
        }
        co_return list;
    };
    ops.getCommits = [](int, int) -> QCoro::Task<QList<Commit>> { co_return sampleCommits(); };
    ops.getRepositoryUsers = []() -> QCoro::Task<QList<ParseUserRepositoryPtr>> {
        QList<ParseUserRepositoryPtr> rows;
        int n = 0;
        // Three rows with ids u1 to u3 and r1 to r3. The third has no displayName, and all of them
        // share one username.
        for (const QString &name : {QStringLiteral("Grace Hopper"), QStringLiteral("Alan Turing"), QString()}) {
            auto row = std::make_shared<ParseUserRepository>();
            QJsonObject user{{QStringLiteral("__type"), QStringLiteral("Object")},
                             {QStringLiteral("className"), QStringLiteral("_User")},
                             {QStringLiteral("objectId"), QStringLiteral("u%1").arg(++n)},
                             {QStringLiteral("username"), QStringLiteral("linus@example.com")}};
            if (!name.isEmpty())
                user.insert(QStringLiteral("displayName"), name);
            row->setFromJson(
                {{QStringLiteral("objectId"), QStringLiteral("r%1").arg(n)}, {QStringLiteral("user"), user}});
            rows.append(row);
        }
        co_return rows;
    };
    ops.getAgents = []() -> QCoro::Task<QList<ParseAgentPtr>> {
        QList<ParseAgentPtr> agents;
        for (const QString &name : {QStringLiteral("Careful reviewer"), QStringLiteral("Security auditor")}) {
            auto agent = std::make_shared<ParseAgent>();
            // Each agent's id is its name.
            agent->setFromJson({{QStringLiteral("objectId"), name}, {QStringLiteral("name"), name}});
            agents.append(agent);
        }
        co_return agents;
    };
    // With createHangs, creation waits on never(). Otherwise it returns a null review pointer.
    ops.createReview = [createHangs](CreateReviewViewModel::NewReview) -> QCoro::Task<ParseReviewPtr> {
        if (createHangs) {
            QCoro::Task<ParseReviewPtr> waiting = never<ParseReviewPtr>();
            ParseReviewPtr none = co_await std::move(waiting);
            co_return none;
        }
        co_return ParseReviewPtr();
    };
    return ops;
}

// Answers the add-commits dialog's commits and the welcome pane's repository list from
// fixtures, or fails them.
class SampleGitApi : public GitApiService {
public:
    QCoro::Task<QList<Commit>> getCommits(std::optional<Account>, Repository, int, int, std::optional<QString>) override
    {
        // fail is set by the callers before each dialog. getCommits() then throws a
        // std::runtime_error, and getRepositories() throws the app's Exception with a message.
        if (fail)
            throw std::runtime_error("offline");
        co_return sampleCommits();
    }
    QCoro::Task<QList<Repository>> getRepositories(Account) override
    {
        if (fail)
            throw Exception(QStringLiteral("GET /user/repos: no reply"));
        co_return QList<Repository>(repositories);
    }
    QList<Repository> repositories;
    bool fail = false;
};

CreateReviewDialog *createReviewDialog(bool loadsHang = false, bool createHangs = false)
{
    // A fixed clock, so any text the dialog derives from the current time is the same on every
    // run.
    auto *dialog = new CreateReviewDialog(sampleReviewOperations(loadsHang, createHangs), nullptr,
                                          [] { return QDateTime(QDate(2025, 2, 3), QTime(9, 0)); });
    // As wide as over the application's window.
    dialog->card()->setMinimumWidth(CreateReviewDialog::kMaxWidth);
    // A short settle, so the operations have delivered their lists before callers pick items from
    // them by index.
    settle(100);
    return dialog;
}

// Where the keyboard is: the focus ring on the default button of the sign-in form, on a tab of
// the create-review dialog, and on a check box and a text field beside it.
void shootFocusRings(const QString &suffix)
{
    // Makes the window active and gives the widget focus with TabFocusReason, as keyboard
    // navigation would.
    const auto focusIn = [](QWidget *window, QWidget *widget) {
        QApplication::setActiveWindow(window);
        widget->setFocus(Qt::TabFocusReason);
    };
    {
        ScreenServices services;
        LoginView view(new LoginViewModel(services.navigation, *services.parseService, services.analytics, {}));
        view.resize(960, 640);
        view.setAutoFillBackground(true);
        view.show();
        typeInto(&view, "emailField", QStringLiteral("ada@example.com"));
        typeInto(&view, "passwordField", QStringLiteral("secret-1"));
        // The sign-in button is found by its objectName. If it is missing, findChild() returns
        // null and is passed on unchecked.
        focusIn(&view, view.findChild<QWidget *>(QStringLiteral("signInButton")));
        save(&view, QStringLiteral("focus-sign-in") + suffix);
    }
    CreateReviewDialog *dialog = createReviewDialog();
    dialog->show();
    settle();
    // Tab button 1 is the second tab of the dialog.
    focusIn(dialog, dialog->tabButtons().at(1));
    save(dialog, QStringLiteral("focus-create-review-tab") + suffix);
    focusIn(dialog, dialog->codeAuthorBox());
    save(dialog, QStringLiteral("focus-create-review-check-box") + suffix);
    dialog->reject();
    delete dialog;
}

void shootReviewDialogs(const QString &suffix)
{
    // With loadsHang, the pull request list never arrives, so the dialog is grabbed while loading.
    shootCard(createReviewDialog(true), QStringLiteral("create-review-loading") + suffix);

    auto *pr = createReviewDialog();
    // pullRequests().at(1) relies on the list having loaded during createReviewDialog()'s settle.
    pr->viewModel()->selectPullRequest(pr->viewModel()->pullRequests().at(1));
    shootCard(pr, QStringLiteral("create-review-pull-request") + suffix);

    auto *commits = createReviewDialog();
    CreateReviewViewModel *vm = commits->viewModel();
    // Switching the source to commits shows the commit list, with commits 1 and 3 ticked.
    vm->setCommitSource(CreateReviewViewModel::CommitSource::commits);
    vm->setCommitTicked(vm->commits().at(1), true);
    vm->setCommitTicked(vm->commits().at(3), true);
    shootCard(commits, QStringLiteral("create-review-commits") + suffix);

    auto *noMatch = createReviewDialog();
    noMatch->viewModel()->setSearchText(QStringLiteral("websocket"));
    // The commits tab is rendered again after the search text changes, so the list shows its
    // no-match state.
    noMatch->commitsTab()->render();
    shootCard(noMatch, QStringLiteral("create-review-no-match") + suffix);

    auto *people = createReviewDialog();
    vm = people->viewModel();
    // Code author is turned off, the people tab opened, users 0 and 2 ticked, and user 2, who has
    // no display name, given the author role.
    vm->setCodeAuthor(false);
    vm->setSelectedTab(1);
    vm->setReviewerTicked(vm->repositoryUsers().at(0)->user(), true);
    vm->setReviewerTicked(vm->repositoryUsers().at(2)->user(), true);
    vm->setReviewerRole(vm->repositoryUsers().at(2)->user(), ReviewUserRole::author);
    shootCard(people, QStringLiteral("create-review-reviewers") + suffix);

    auto *agents = createReviewDialog();
    agents->viewModel()->setSelectedTab(2);
    agents->viewModel()->setAgentTicked(agents->viewModel()->agents().at(1), true);
    shootCard(agents, QStringLiteral("create-review-agents") + suffix);

    auto *creating = createReviewDialog(false, true);
    creating->viewModel()->selectPullRequest(creating->viewModel()->pullRequests().first());
    // Creation starts detached and never finishes, so the dialog shows its creating state. The
    // QPointer is checked before the view model is used, so the task stops if the dialog is gone
    // by then.
    startDetached(
        [](QPointer<CreateReviewDialog> dialog) -> QCoro::Task<> {
            if (!dialog)
                co_return;
            QCoro::Task<ParseReviewPtr> creating = dialog->viewModel()->create();
            co_await std::move(creating);
        }(creating),
        QStringLiteral("create"), Logger("korvalen.screenshots"));
    shootCard(creating, QStringLiteral("create-review-creating") + suffix);

    static SampleGitApi git;
    // Set back to false on every call, because the earlier pass leaves it true after the failed
    // dialog.
    git.fail = false;
    // The sha of the first sample commit is passed to the dialog, and the third commit in its list
    // is ticked.
    auto *add = new AddCommitsDialog(git, Account(), {sampleCommits().at(0).sha}, Repository());
    add->card()->setMinimumWidth(AddCommitsDialog::kMaxWidth);
    settle(100);
    add->viewModel()->setTicked(add->viewModel()->commits().at(2), true);
    shootCard(add, QStringLiteral("add-commits") + suffix);
    // With no account, the dialog shows its empty state.
    shootCard(new AddCommitsDialog(git, std::nullopt, {}, Repository()), QStringLiteral("add-commits-empty") + suffix);
    git.fail = true;
    shootCard(new AddCommitsDialog(git, Account(), {}, Repository()), QStringLiteral("add-commits-failed") + suffix);

    // Indexes 0, 2 and 4 are ticked in the rating dialog.
    auto *rating = new AddRatingDialog;
    for (int i : {0, 2, 4})
        rating->viewModel()->setTicked(i, true);
    shootCard(rating, QStringLiteral("rating") + suffix);
}

QList<Repository> sampleRepositories()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The name is the part after '/'. A nullopt time is a repository with no update time.
    auto repository = [](const QString &fullName, bool isPrivate, std::optional<QDateTime> updated) {
        Repository made;
        made.fullName = fullName;
        made.name = fullName.section(u'/', 1);
        made.isPrivate = isPrivate;
        made.url = QStringLiteral("https://github.com/") + fullName;
        made.updatedAt = updated;
        return made;
    };
    // Updated 40 minutes, 3 days, 45 days and 400 days ago, plus one with no time. Public and
    // private alternate.
    return {repository(QStringLiteral("ada/korvalen"), false, now.addSecs(-40 * 60)),
            repository(QStringLiteral("ada/analytical-engine"), true, now.addDays(-3)),
            repository(QStringLiteral("acme/website"), false, now.addDays(-45)),
            repository(QStringLiteral("ada/notes"), true, now.addDays(-400)),
            repository(QStringLiteral("ada/scratch"), false, std::nullopt)};
}

void shootWelcome(const QString &suffix)
{
    static SampleGitApi git;
    static SampleStorage storage;
    TutorialService::Settings settings;
    settings.repositoryOwner = QStringLiteral("korvalen-dev");
    // Nobody is signed in to the offline backend, so a start fails with its message.
    static TutorialService tutorial(git, offline().parse, storage, settings);
    Account account = Account::createGithubAccount(QStringLiteral("ada"));

    const QStringList states{QStringLiteral("welcome"), QStringLiteral("welcome-tutorial-error"),
                             QStringLiteral("welcome-picker"), QStringLiteral("welcome-picker-empty"),
                             QStringLiteral("welcome-error")};
    for (const QString &state : states) {
        // The shared static git API gets its list and its failure flag set again for each state.
        git.repositories = state == QLatin1String("welcome-picker-empty") ? QList<Repository>() : sampleRepositories();
        git.fail = state == QLatin1String("welcome-error");
        QWidget window;
        window.resize(800, 640);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *vm = new WelcomeViewModel(git, storage, tutorial);
        auto *view =
            new WelcomeView(vm, {}, {}, [](QWidget *, std::optional<Platform>) -> QCoro::Task<std::optional<Account>> {
                co_return std::nullopt;
            });
        layout->addWidget(view);
        window.show();
        settle();
        // The tutorial's start is awaited to its end, so its error shows. Every other state except
        // the first loads the account's repositories before the picture.
        if (state == QLatin1String("welcome-tutorial-error")) {
            testsupport::waitForTask(view->startTutorial());
        } else if (state != QLatin1String("welcome")) {
            testsupport::waitForTask(vm->loadRepositoriesForAccount(account));
        }
        save(&window, state + suffix);
    }
}

void shootTutorialBanner(const QString &suffix)
{
    TutorialStep first;
    first.instruction = QStringLiteral("Select the cell where the first commit meets src/app.js in the matrix.");
    first.hint = QStringLiteral("Every square of the matrix is one file of one commit; click the blue one.");
    TutorialStep defect;
    defect.instruction = QStringLiteral("Line 12 reads one element past the end. Mark it as a defect.");
    defect.hint = QStringLiteral("Hover the line, press the plus and tick \"Defect\" before posting.");
    for (int shot = 0; shot < 2; ++shot) {
        QWidget window;
        window.resize(820, 150);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *banner = new TutorialBanner;
        layout->addWidget(banner);
        layout->addStretch();
        if (shot == 0) {
            // The arguments after the step are 0 of 7 and 3 of 7. The second banner also has its
            // hint shown.
            banner->setStep(first, 0, 7);
        } else {
            banner->setStep(defect, 3, 7);
            banner->setHintShown(true);
        }
        window.show();
        save(&window,
             (shot == 0 ? QStringLiteral("tutorial-banner") : QStringLiteral("tutorial-banner-hint")) + suffix);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // The QApplication is created before any widget, including the function-local statics that the
    // shots build.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvalen_screenshots <output folder>\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the output folder and any missing parents. It fails only if the folder
    // cannot be created.
    if (!g_out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "screenshots: cannot make %s\n", argv[1]);
        return 1;
    }
    MacosTheme::instance().install();
    registerParseSubClasses();
    // Called once, before any TempGitRepo is made.
    TempGitRepo::isolateProcessEnvironment();
    // Every picture is taken twice, once in light and once in dark, with names ending in "-light"
    // or "-dark". Statics built during the light pass are reused in the dark one.
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        MacosTheme::instance().setBrightnessOverride(brightness);
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        shootRoute(AppRoutes::startup, QStringLiteral("splash") + suffix);
        shootLogin(QStringLiteral("login") + suffix, false);
        shootLogin(QStringLiteral("login-error") + suffix, true);
        shootSignup(QStringLiteral("signup") + suffix, false);
        shootSignup(QStringLiteral("signup-error") + suffix);
        shootAddAccount(Platform::github, QStringLiteral("add-account-github") + suffix, {});
        shootAddAccount(Platform::bitbucket, QStringLiteral("add-account-bitbucket") + suffix, {});
        shootAddAccount(Platform::gitlab, QStringLiteral("add-account-gitlab-error") + suffix,
                        QStringLiteral("Authentication error: Token is missing the read_api scope. "
                                       "Please create a new token with read_user and read_api scopes."));
        shootAddAccount(Platform::gitlab, QStringLiteral("add-account-gitlab-refused") + suffix,
                        AddAccountViewModel::refusedText + QStringLiteral("\nThe token is wrong or has expired."));
        shootUpdateToken(QStringLiteral("update-token-error") + suffix);
        shootDialogOnScreen(QStringLiteral("dialog-on-screen") + suffix);
        shootGallery(QStringLiteral("controls") + suffix);
        shootToasts(QStringLiteral("toasts") + suffix);
        shootAlert(QStringLiteral("alert") + suffix);
        shootMatrix(QStringLiteral("matrix") + suffix);
        shootFileTree(QStringLiteral("file-tree") + suffix);
        shootDiff(QStringLiteral("diff-cards") + suffix, true);
        shootDiff(QStringLiteral("diff-markers") + suffix, false);
        shootWholeFile(QStringLiteral("diff-whole-file") + suffix);
        shootDiffStates(QStringLiteral("diff-states") + suffix);
        shootInputError(QStringLiteral("diff-input-error") + suffix);
        shootBell(QStringLiteral("bell") + suffix, false);
        shootBell(QStringLiteral("bell-panel") + suffix, true);
        shootBell(QStringLiteral("bell-panel-failed") + suffix, true, true);
        shootToolBar(QStringLiteral("toolbar") + suffix, QStringLiteral("korvalen-tests/commit-browser"), false);
        shootToolBar(QStringLiteral("toolbar-untitled") + suffix, std::nullopt, false);
        shootToolBar(QStringLiteral("toolbar-bell-open") + suffix, QStringLiteral("korvalen"), true);
        shootAddRepository(suffix);
        shootOpenRepository(suffix);
        shootEditDialogs(suffix);
        shootSettings(suffix);
        shootAccounts(suffix);
        shootReviewList(suffix);
        shootReviewHeaders(suffix);
        shootReviewTabs(suffix);
        shootCommits(suffix);
        shootCommitsSignIn(suffix);
        shootBrowsingEmptyStates(suffix);
        shootPullRequests(suffix);
        shootStagedReviewDialog(suffix);
        shootRepositoryWindow(suffix);
        shootAssembledRepositoryWindow(suffix);
        shootHomeWindow(suffix);
        shootNarrowWindow(suffix);
        shootSwitchRepository(suffix);
        shootReviewDialogs(suffix);
        shootFocusRings(suffix);
        shootWelcome(suffix);
        shootTutorialBanner(suffix);
    }
    // Exits with 1 if any picture failed to write or failed its checks.
    return g_failures == 0 ? 0 : 1;
}
