#pragma once

#include "core/services/platform_api_service.h"

#include <QString>
#include <optional>

// The arguments the client tables call every operation with.
struct PlatformCall {
    std::optional<Account> account;
    QString owner = QStringLiteral("octo");
    QString name = QStringLiteral("hello");
    QString hash = QStringLiteral("6dcb09b5b57875f334f61aebed695e2e4193db5e");
    QString path = QStringLiteral("src/main.c");
    QString ref = QStringLiteral("main");
    std::optional<QString> commitsRef;
    qint64 number = 7;
    int page = 2;
    int pageSize = 30;
};

// Runs one operation by name and gives the number of values it produced (1 or 0 for
// getCommit and getFileContent). Throws what the operation throws.
qsizetype callPlatformOperation(PlatformApiService &service, const QString &operation, const PlatformCall &call);

// A reply fixture from tests/hosts/fixtures, such as "github/repo.json".
QByteArray hostFixture(const QString &name);
// A JSON list of `count` copies of one item.
QByteArray jsonList(const QByteArray &item, int count = 1);

// Every operation's name, for the tables.
const QStringList &platformOperations();
