#pragma once

#include <QString>
#include <QTest>

// Ids that must never become part of a Keychain key or a file name, as one test column.
inline void addInvalidObjectIdRows(const char *column)
{
    QTest::addColumn<QString>(column);
    QTest::newRow("empty") << QString();
    QTest::newRow("parent folder") << QStringLiteral("../../escape");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("dot") << QStringLiteral("a.json");
    QTest::newRow("blank") << QStringLiteral("a b");
    QTest::newRow("underscore") << QStringLiteral("ab_cd");
    QTest::newRow("not ASCII") << QStringLiteral("äbc");
    QTest::newRow("NUL") << QStringLiteral("ab") + QChar(0) + QStringLiteral("c");
    QTest::newRow("65 characters") << QString(65, QLatin1Char('x'));
}
