/*
 * Reads the backend's connection settings from a KEY=value file, once per process, and hands out
 * the same copy to every caller.
 */
#include "support/test_backend.h"

#include <QFile>
#include <QHash>
#include <QProcessEnvironment>

const TestBackend &TestBackend::get()
{
    // The lambda runs only on the first get(); when the file cannot be opened every field stays
    // empty, so isValid() is false.
    static const TestBackend backend = [] {
        TestBackend b;
        QString path = qEnvironmentVariable("KORVALEN_BACKEND_ENV");
        if (path.isEmpty())
            path = QStringLiteral(KORVALEN_SOURCE_DIR "/.backend/connection.env");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return b;
        QHash<QString, QString> values;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // eq > 0 skips lines without '=' and lines that start with it; the value is everything
            // after the first '=', so "A=b=c" stores "b=c" under A.
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1));
        }
        b.applicationId = values.value(QStringLiteral("KORVALEN_APP_ID"));
        b.clientKey = values.value(QStringLiteral("KORVALEN_CLIENT_KEY"));
        b.serverUrl = values.value(QStringLiteral("KORVALEN_SERVER_URL"));
        b.liveQueryUrl = values.value(QStringLiteral("KORVALEN_LIVEQUERY_URL"));
        b.masterKey = values.value(QStringLiteral("KORVALEN_MASTER_KEY"));
        b.stateDir = values.value(QStringLiteral("KORVALEN_BACKEND_STATE"));
        b.mailLog = values.value(QStringLiteral("KORVALEN_MAIL_LOG"));
        b.tutorialBotEmail = values.value(QStringLiteral("KORVALEN_TUTORIAL_BOT_EMAIL"));
        return b;
    }();
    return backend;
}
