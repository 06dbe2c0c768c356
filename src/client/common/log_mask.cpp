#include "log_mask.h"

#include <QRegularExpression>

namespace {

const char kMask[] = "******";

} // namespace

QJsonObject masked_object(const QJsonObject &object)
{
    QJsonObject copy = object;
    for (auto it = copy.begin(); it != copy.end(); ++it) {
        if (it.key() == QLatin1String("Password"))
            it.value() = QString::fromLatin1(kMask);
        else if (it.value().isObject())
            it.value() = masked_object(it.value().toObject());
    }
    return copy;
}

QString masked_text(const QString &text)
{
    // Works on text that is not valid JSON too: a string value after the key,
    // escaped quotes included; any other value up to the next delimiter.
    static const QRegularExpression re(
        QStringLiteral(R"(("Password"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]*))"));
    QString out = text;
    out.replace(re, QStringLiteral("\\1\"") + QLatin1String(kMask) + QStringLiteral("\""));
    return out;
}
