#include "log_head.h"

#include <QByteArray>

QString log_head(const QString &text, int max_bytes)
{
    // Each character takes at most three UTF-8 bytes (four for a pair of
    // UTF-16 units): this many characters already hold more than enough.
    const QByteArray bytes = text.left(max_bytes + 1).toUtf8();
    if (bytes.size() <= max_bytes)
        return text;
    int end = qMax(0, max_bytes);
    // Back to the first byte of a character.
    while (end > 0 && end < bytes.size() && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end) +
           QString("... (%1 characters in all)").arg(text.size());
}
