/*
 * Builds the challenge for a client and checks the Authorization header that comes back. The nonce
 * is drawn once in the constructor and shared by challenge() and accepts_digest(), so a Digest
 * answer matches only the object that issued its challenge. accepts() is the entry point and picks
 * the check by the header's scheme and the configured kind.
 */
#include "rtsp_auth.h"

#include "rtsp_request.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

QByteArray md5_hex(const QByteArray &text)
{
    // Gives lower-case hex text, because Digest hashes the hex form of the inner hashes, not their
    // raw bytes.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

} // namespace

rtsp_auth::rtsp_auth(kind_t kind, const QString &user, const QString &password,
                     const QString &realm, bool refuse_digest)
    : m_kind(kind), m_user(user.toUtf8()), m_password(password.toUtf8()), m_realm(realm.toUtf8()),
      m_refuse_digest(refuse_digest)
{
    // Four 32-bit words are 16 bytes, so the nonce is 32 hex digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_nonce = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

QByteArray rtsp_auth::challenge() const
{
    if (m_kind == BASIC)
        return "Basic realm=\"" + m_realm + "\"";
    if (m_kind == DIGEST)
        return "Digest realm=\"" + m_realm + "\", nonce=\"" + m_nonce + "\"";
    return {};
}

QMap<QByteArray, QByteArray> rtsp_auth::digest_params(const QByteArray &value)
{
    QMap<QByteArray, QByteArray> out;
    int i = value.indexOf(' '); // after the scheme
    if (i < 0)
        return out;
    const int n = value.size();
    while (i < n) {
        while (i < n && (value[i] == ' ' || value[i] == ','))
            ++i;
        // Without a further '=' the parse ends and the parameters found so far are kept.
        const int eq = value.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray v;
        if (i < n && value[i] == '"') {
            // A quoted value runs to its closing quote, so commas inside it don't split it:
            // uri="a,b", nc=1 gives uri a,b and nc 1. If the quote never closes, that parameter is
            // dropped.
            const int close = value.indexOf('"', i + 1);
            if (close < 0)
                break;
            v = value.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const int comma = value.indexOf(',', i);
            const int stop = comma < 0 ? n : comma;
            v = value.mid(i, stop - i).trimmed();
            i = stop;
        }
        // A repeated name keeps its last value.
        out.insert(name, v);
    }
    return out;
}

bool rtsp_auth::accepts_digest(const rtsp_request &request, const QByteArray &value) const
{
    // Turns down even a correct answer, while challenge() goes on offering Digest.
    if (m_refuse_digest)
        return false;
    const QMap<QByteArray, QByteArray> p = digest_params(value);
    if (p.value("username") != m_user || p.value("realm") != m_realm ||
        p.value("nonce") != m_nonce || !p.contains("uri"))
        return false;
    const QByteArray ha1 = md5_hex(m_user + ':' + m_realm + ':' + m_password);
    const QByteArray ha2 = md5_hex(request.method + ':' + p.value("uri"));
    QByteArray expected;
    // With qop=auth the client's nc and cnonce enter the hash as sent; otherwise the shorter form
    // without them is expected.
    if (p.value("qop") == "auth")
        expected = md5_hex(ha1 + ':' + m_nonce + ':' + p.value("nc") + ':' + p.value("cnonce") +
                           ":auth:" + ha2);
    else
        expected = md5_hex(ha1 + ':' + m_nonce + ':' + ha2);
    // The expected hex is lower-case, so an answer in capitals is lowered to match.
    return p.value("response").toLower() == expected;
}

bool rtsp_auth::accepts(const rtsp_request &request) const
{
    if (m_kind == NONE)
        return true;
    const QByteArray value = request.header("Authorization");
    if (value.startsWith("Digest ")) {
        // A Digest answer only counts where Digest was asked for.
        return m_kind == DIGEST && accepts_digest(request, value);
    }
    // The decoded text is compared whole, so a colon in the password needs no splitting.
    if (value.startsWith("Basic ") && m_kind == BASIC)
        return QByteArray::fromBase64(value.mid(6).trimmed()) == m_user + ':' + m_password;
    return false;
}
