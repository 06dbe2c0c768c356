#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

struct rtsp_request;

// Checks a request's Authorization header against the stand-in's user and
// password: no check, Basic, or Digest (RFC 2617 without qop, as RTSP
// clients answer a challenge that offers none; a "qop=auth" answer is taken too).
class rtsp_auth
{
public:
    enum kind_t { NONE, BASIC, DIGEST };

    rtsp_auth(kind_t kind, const QString &user, const QString &password, const QString &realm,
              bool refuse_digest);

    bool accepts(const rtsp_request &request) const;
    // The WWW-Authenticate value of a 401 reply (empty with NONE).
    QByteArray challenge() const;

    // The parameters of a Digest header value (names lower-case, quotes removed).
    static QMap<QByteArray, QByteArray> digest_params(const QByteArray &value);

private:
    bool accepts_digest(const rtsp_request &request, const QByteArray &value) const;

    const kind_t m_kind;
    const QByteArray m_user;
    const QByteArray m_password;
    const QByteArray m_realm;
    const bool m_refuse_digest;
    QByteArray m_nonce;
};
