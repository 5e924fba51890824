/*
 * Checks the sign-in prompt state of AuthPromptMixin: it starts with no prompt,
 * setNeedsAuthentication raises it and keeps only the latest exception's message, and
 * clearNeedsAuthentication removes both the flag and the message.
 */
#include "core/viewmodels/auth_prompt_mixin.h"

#include <QSignalSpy>
#include <QTest>

class AuthPromptMixinTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsWithoutPrompt()
    {
        AuthPromptMixin model;
        QVERIFY(!model.needsAuthentication());
        QVERIFY(!model.authMessage());
    }

    void setKeepsLatestMessageAndClearResets()
    {
        AuthPromptMixin model;
        QSignalSpy changed(&model, &BaseViewModel::changed);

        model.setNeedsAuthentication(ApiAuthException(404, QStringLiteral("first")));
        // A second call does not stack; its message replaces the first.
        model.setNeedsAuthentication(ApiAuthException(403, QStringLiteral("second")));
        QVERIFY(model.needsAuthentication());
        QCOMPARE(model.authMessage(), std::optional<QString>(QStringLiteral("second")));

        model.clearNeedsAuthentication();
        QVERIFY(!model.needsAuthentication());
        QVERIFY(!model.authMessage());
        QCOMPARE(changed.count(), 0); // the view model notifies when its own operation ends
    }

    // Clearing when nothing was raised must leave busy and error as they started too.
    void clearWithoutPromptKeepsInitialState()
    {
        AuthPromptMixin model;
        model.clearNeedsAuthentication();
        QVERIFY(!model.needsAuthentication());
        QVERIFY(!model.authMessage());
        QVERIFY(!model.busy());
        QVERIFY(model.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(AuthPromptMixinTest)
#include "auth_prompt_mixin_test.moc"
