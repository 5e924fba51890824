#pragma once

#include <QByteArray>
#include <QVariant>

#include <yaml-cpp/eventhandler.h>

#include <QList>
#include <QString>
#include <optional>
#include <string>

// Reads one YAML document into plain values: a mapping becomes a QVariantMap whose keys are
// the keys' texts, a sequence a QVariantList, a plain scalar a null, bool, qint64, double or
// QString by the YAML core schema, and a quoted or tagged scalar a QString.
//
// Written for documents from outside: aliases are refused (they let a small text expand
// without bound), and so are complex keys, duplicate keys, nesting deeper than kMaxDepth and
// a second document. Every refusal and every syntax error throws Exception.
class YamlPlainReader : private YAML::EventHandler {
public:
    static constexpr int kMaxDepth = 32;

    static QVariant read(const QByteArray &text);

private:
    YamlPlainReader() = default;

    struct Frame {
        bool isMap = false;
        QVariantMap map;
        QVariantList list;
        std::optional<QString> pendingKey;
    };

    void OnDocumentStart(const YAML::Mark &mark) override;
    void OnDocumentEnd() override;
    void OnNull(const YAML::Mark &mark, YAML::anchor_t anchor) override;
    void OnAlias(const YAML::Mark &mark, YAML::anchor_t anchor) override;
    void OnScalar(const YAML::Mark &mark, const std::string &tag, YAML::anchor_t anchor,
                  const std::string &value) override;
    void OnSequenceStart(const YAML::Mark &mark, const std::string &tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value style) override;
    void OnSequenceEnd() override;
    void OnMapStart(const YAML::Mark &mark, const std::string &tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value style) override;
    void OnMapEnd() override;

    void open(bool isMap, const YAML::Mark &mark);
    void close();
    // Hands a finished value to the enclosing mapping or sequence, or makes it the document.
    // keyText is what the value reads as when it stands as a key.
    void add(const QVariant &value, const std::optional<QString> &keyText);

    static QVariant resolvePlain(const QString &text);

    QList<Frame> m_stack;
    QVariant m_root;
};
