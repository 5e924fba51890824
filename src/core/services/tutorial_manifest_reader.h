#pragma once

#include "core/models/tutorial_manifest.h"

#include <QByteArray>
#include <QVariant>

// Reads the tutorial manifest, a YAML mapping, into a TutorialManifest. The text comes from
// a repository on a Git host, so it is read as untrusted: at most kMaxBytes, no aliases (see
// YamlPlainReader), every required key present with its type, optional keys of their type
// when given. Throws Exception naming the first problem.
class TutorialManifestReader {
public:
    static constexpr qsizetype kMaxBytes = 64 * 1024;
    // The bot's delay is a wait on a timer; anything longer is a broken manifest.
    static constexpr qint64 kMaxDelayMs = 10 * 60 * 1000;

    TutorialManifestReader() = delete;

    static TutorialManifest read(const QByteArray &text);
    // The same from the plain maps that YamlPlainReader gives.
    static TutorialManifest fromMap(const QVariantMap &map);
};
