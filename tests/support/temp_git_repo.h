#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away git repository made with the real `git`, which never sees the user's
// configuration: its own HOME, no system or global configuration file, and a fixed
// committer. Helpers answer false on failure and keep git's message in error().
class TempGitRepo {
public:
    // Runs "git init" on branch main and sets the committer; isValid() tells whether it did.
    TempGitRepo();
    // Removes the files of raw names first: the folder's own removal cannot name them.
    ~TempGitRepo();

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    const QString &error() const { return m_error; }

    // Runs git in the repository; the standard output goes to *output when given.
    bool git(const QStringList &arguments, QByteArray *output = nullptr);
    bool setConfig(const QString &key, const QString &value);

    // Writes a file of the working tree (folders are made as needed).
    bool write(const QString &relativePath, const QByteArray &content);
    bool removeFile(const QString &relativePath);
    // The same for a name of any bytes, which a QString path would write as UTF-8.
    bool writeRawName(const QByteArray &relativePath, const QByteArray &content);
    bool removeRawName(const QByteArray &relativePath);
    // Stages the paths as they are in the working tree, deletions included; paths are literal.
    bool stage(const QStringList &relativePaths);
    bool stageAll();
    bool commit(const QString &message = QStringLiteral("commit"));
    // Writes, stages and commits the files in one step.
    bool commitFiles(const QList<std::pair<QString, QByteArray>> &files);

    // The environment in which the fixture runs git.
    static QProcessEnvironment environment();
    // Gives this process the same isolated git environment, for code under test that runs
    // git itself. Call once before the first test.
    static void isolateProcessEnvironment();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
    QList<QByteArray> m_rawNames;
};
