#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The parameters of an "X-Digest" Authorization value, keys in lower case,
// quoted values unescaped. False when the value is not "X-Digest" or its
// parameter list does not parse.
bool parse_digest_authorization(const QByteArray &value, QMap<QString, QString> *params);

// The response a client must send for these values (MD5 digest with qop).
QString expected_digest_response(const QString &user, const QString &realm, const QString &password,
                                 const QString &method, const QString &uri, const QString &nonce,
                                 const QString &nc, const QString &cnonce, const QString &qop);

// A quoted-string for a header: '"' and '\' escaped.
QByteArray quote_header_value(const QString &value);
