#include "pem_shape.h"

#include <QList>

namespace {

// Bounds the DER length field: a TLS file holds a few kB.
constexpr int kMaxLengthBytes = 4;

// True when der is exactly one DER element of constructed SEQUENCE type.
bool one_der_sequence(const QByteArray &der)
{
    if (der.size() < 2 || quint8(der[0]) != 0x30)
        return false;
    const quint8 first = quint8(der[1]);
    qint64 length = 0;
    int head = 2;
    if (first < 0x80) {
        length = first;
    } else {
        const int count = first & 0x7f;
        if (count == 0 || count > kMaxLengthBytes || der.size() < 2 + count)
            return false;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | quint8(der[2 + i]);
        head += count;
    }
    return head + length == der.size();
}

bool block_ok(const QByteArray &pem, const QByteArray &label)
{
    const QByteArray begin = "-----BEGIN " + label + "-----";
    const QByteArray end = "-----END " + label + "-----";
    const int at = pem.indexOf(begin);
    if (at < 0)
        return false;
    const int body_at = at + begin.size();
    const int end_at = pem.indexOf(end, body_at);
    if (end_at < 0)
        return false;
    QByteArray body;
    for (QByteArray line : pem.mid(body_at, end_at - body_at).split('\n')) {
        line = line.trimmed();
        // "Proc-Type: ..." and the like, before the base64 lines.
        if (line.contains(':'))
            continue;
        body += line;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && one_der_sequence(*decoded);
}

} // namespace

bool pem_has_block(const QByteArray &pem, std::initializer_list<const char *> labels)
{
    for (const char *label : labels) {
        if (block_ok(pem, QByteArray(label)))
            return true;
    }
    return false;
}
