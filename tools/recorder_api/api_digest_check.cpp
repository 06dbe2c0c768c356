/*
 * Reads the client's digest parameters, computes the response to compare them with, and quotes
 * values for headers. The parser moves one index through the value, past the scheme and then pair
 * by pair, and fills the caller's map only when the whole list has parsed. The functions keep no
 * state between calls, so the comparison and any nonce bookkeeping are left to the caller.
 */
#include "api_digest_check.h"

#include <QCryptographicHash>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t';
}

QString md5_hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

bool parse_digest_authorization(const QByteArray &value, QMap<QString, QString> *params)
{
    int i = 0;
    const int n = value.size();
    while (i < n && is_space(value[i]))
        ++i;
    const int scheme_start = i;
    while (i < n && !is_space(value[i]))
        ++i;
    if (value.mid(scheme_start, i - scheme_start).compare("X-Digest", Qt::CaseInsensitive) != 0)
        return false;

    QMap<QString, QString> out;
    while (i < n) {
        // Takes any run of blanks and commas, so doubled or trailing commas are harmless and a
        // blank alone also separates two pairs.
        while (i < n && (is_space(value[i]) || value[i] == ','))
            ++i;
        if (i >= n)
            break;
        const int key_start = i;
        while (i < n && value[i] != '=' && value[i] != ',' && !is_space(value[i]))
            ++i;
        const QString key = QString::fromUtf8(value.mid(key_start, i - key_start)).toLower();
        while (i < n && is_space(value[i]))
            ++i;
        // A name without "=" fails the whole value, not just that pair, and so does an "=" without
        // a name.
        if (i >= n || value[i] != '=' || key.isEmpty())
            return false;
        ++i;
        while (i < n && is_space(value[i]))
            ++i;
        QByteArray v;
        if (i < n && value[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = value[i++];
                // A backslash makes the next byte literal, so an escaped quote does not end the
                // string: "a\"b" yields a"b. As the last byte it has nothing to escape, and the
                // string then counts as unclosed.
                if (c == '\\' && i < n) {
                    v += value[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    v += c;
                }
            }
            if (!closed)
                return false;
        } else {
            const int start = i;
            while (i < n && value[i] != ',' && !is_space(value[i]))
                ++i;
            v = value.mid(start, i - start);
        }
        // The first of repeated parameters wins; later ones are parsed but dropped.
        if (!out.contains(key))
            out.insert(key, QString::fromUtf8(v));
    }
    *params = out;
    return true;
}

QString expected_digest_response(const QString &user, const QString &realm, const QString &password,
                                 const QString &method, const QString &uri, const QString &nonce,
                                 const QString &nc, const QString &cnonce, const QString &qop)
{
    const QString ha1 = md5_hex(user + ':' + realm + ':' + password);
    const QString ha2 = md5_hex(method + ':' + uri);
    // The count is hashed as text, so nc must be passed exactly as the client wrote it: "00000001"
    // and "1" give different results. The hex digits come out in lower case.
    return md5_hex(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ':' + qop + ':' + ha2);
}

QByteArray quote_header_value(const QString &value)
{
    QByteArray out = "\"";
    for (const char c : value.toUtf8()) {
        // A line break would end the header line early, so CR and LF are dropped, not escaped.
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}
