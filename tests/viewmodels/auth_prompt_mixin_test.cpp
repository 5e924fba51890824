#include "core/viewmodels/auth_prompt_mixin.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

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

        model.setNeedsAuthentication(ApiAuthException(404, u"first"_s));
        model.setNeedsAuthentication(ApiAuthException(403, u"second"_s));
        QVERIFY(model.needsAuthentication());
        QCOMPARE(model.authMessage(), std::optional<QString>(u"second"_s));

        model.clearNeedsAuthentication();
        QVERIFY(!model.needsAuthentication());
        QVERIFY(!model.authMessage());
        QCOMPARE(changed.count(), 0); // the view model notifies when its own operation ends
    }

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
