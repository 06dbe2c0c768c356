#include "password_mask.h"

#include <QRegularExpression>

QString mask_password(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("(\"Password\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
    QString out = text;
    out.replace(re, QStringLiteral("\\1\"******\""));
    return out;
}
