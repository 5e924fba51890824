#include "core/services/yaml_plain_reader.h"

#include "core/errors/exception.h"

#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <QRegularExpression>
#include <limits>
#include <sstream>

namespace {

QString at(const YAML::Mark &mark)
{
    return QStringLiteral(" (line %1)").arg(mark.line + 1);
}

} // namespace

QVariant YamlPlainReader::read(const QByteArray &text)
{
    std::istringstream stream(text.toStdString());
    YamlPlainReader reader;
    try {
        YAML::Parser parser(stream);
        if (!parser.HandleNextDocument(reader))
            return QVariant();
        YamlPlainReader second;
        if (parser.HandleNextDocument(second))
            throw Exception(QStringLiteral("The YAML text holds more than one document"));
    } catch (const YAML::Exception &error) {
        throw Exception(QStringLiteral("The YAML text is not valid: ") + QString::fromStdString(error.msg)
                        + at(error.mark));
    }
    return reader.m_root;
}

void YamlPlainReader::OnDocumentStart(const YAML::Mark &) {}

void YamlPlainReader::OnDocumentEnd() {}

void YamlPlainReader::OnNull(const YAML::Mark &, YAML::anchor_t)
{
    add(QVariant(), QStringLiteral("null"));
}

void YamlPlainReader::OnAlias(const YAML::Mark &mark, YAML::anchor_t)
{
    throw Exception(QStringLiteral("YAML aliases are not allowed") + at(mark));
}

void YamlPlainReader::OnScalar(const YAML::Mark &, const std::string &tag, YAML::anchor_t, const std::string &value)
{
    const QString text = QString::fromStdString(value);
    // "?" marks a plain scalar, whose type its text decides; a quoted or tagged one is text.
    add(tag == "?" ? resolvePlain(text) : QVariant(text), text);
}

void YamlPlainReader::OnSequenceStart(const YAML::Mark &mark, const std::string &, YAML::anchor_t,
                                      YAML::EmitterStyle::value)
{
    open(false, mark);
}

void YamlPlainReader::OnSequenceEnd()
{
    close();
}

void YamlPlainReader::OnMapStart(const YAML::Mark &mark, const std::string &, YAML::anchor_t, YAML::EmitterStyle::value)
{
    open(true, mark);
}

void YamlPlainReader::OnMapEnd()
{
    close();
}

void YamlPlainReader::open(bool isMap, const YAML::Mark &mark)
{
    if (!m_stack.isEmpty() && m_stack.last().isMap && !m_stack.last().pendingKey)
        throw Exception(QStringLiteral("A YAML key must be a scalar") + at(mark));
    if (m_stack.size() >= kMaxDepth)
        throw Exception(QStringLiteral("The YAML text is nested too deeply") + at(mark));
    Frame frame;
    frame.isMap = isMap;
    m_stack.append(frame);
}

void YamlPlainReader::close()
{
    Frame frame = m_stack.takeLast();
    if (frame.isMap)
        add(frame.map, std::nullopt);
    else
        add(frame.list, std::nullopt);
}

void YamlPlainReader::add(const QVariant &value, const std::optional<QString> &keyText)
{
    if (m_stack.isEmpty()) {
        m_root = value;
        return;
    }
    Frame &top = m_stack.last();
    if (!top.isMap) {
        top.list.append(value);
        return;
    }
    if (!top.pendingKey) {
        if (!keyText)
            throw Exception(QStringLiteral("A YAML key must be a scalar"));
        if (top.map.contains(*keyText))
            throw Exception(QStringLiteral("The YAML key \"%1\" appears twice").arg(*keyText));
        top.pendingKey = *keyText;
        return;
    }
    top.map.insert(*top.pendingKey, value);
    top.pendingKey.reset();
}

QVariant YamlPlainReader::resolvePlain(const QString &text)
{
    static const QStringList nulls{QString(), QStringLiteral("~"), QStringLiteral("null"), QStringLiteral("Null"),
                                   QStringLiteral("NULL")};
    if (nulls.contains(text))
        return QVariant();
    if (text == QLatin1String("true") || text == QLatin1String("True") || text == QLatin1String("TRUE"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("False") || text == QLatin1String("FALSE"))
        return false;
    static const QRegularExpression decimal(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression octal(QStringLiteral("^0o[0-7]+$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]+$"));
    bool ok = false;
    if (decimal.match(text).hasMatch()) {
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            return number;
    } else if (octal.match(text).hasMatch()) {
        const qint64 number = text.mid(2).toLongLong(&ok, 8);
        if (ok)
            return number;
    } else if (hex.match(text).hasMatch()) {
        const qint64 number = text.mid(2).toLongLong(&ok, 16);
        if (ok)
            return number;
    }
    static const QRegularExpression floating(QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    if (floating.match(text).hasMatch()) {
        const double number = text.toDouble(&ok);
        if (ok)
            return number;
    }
    static const QStringList infinities{QStringLiteral(".inf"),  QStringLiteral(".Inf"),  QStringLiteral(".INF"),
                                        QStringLiteral("+.inf"), QStringLiteral("+.Inf"), QStringLiteral("+.INF")};
    if (infinities.contains(text))
        return std::numeric_limits<double>::infinity();
    if (text.startsWith(u'-') && infinities.contains(text.mid(1)))
        return -std::numeric_limits<double>::infinity();
    if (text == QLatin1String(".nan") || text == QLatin1String(".NaN") || text == QLatin1String(".NAN"))
        return std::numeric_limits<double>::quiet_NaN();
    return text;
}
