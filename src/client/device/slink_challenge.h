#pragma once

#include <QByteArray>
#include <QString>

// The values of a 401 challenge that an "X-Digest" authorization needs;
// empty when the challenge lacks them.
struct slink_challenge
{
    QString scheme;
    QString realm;
    QString nonce;
    QString opaque;
    QString qop;
    bool stale = false; // the nonce ran out, the credentials were right

    bool valid() const { return !nonce.isEmpty(); }
};

// Reads a "WWW-Authenticate" value: a scheme followed by key=value
// parameters, values either tokens or quoted strings (with '\' escapes), so
// a realm may hold spaces, commas and quotes. With several challenges in one
// value, the "X-Digest" one is taken, else the first. A qop list gives
// "auth" when offered, else its first entry. Bounded for any input.
slink_challenge parse_slink_challenge(const QByteArray &value);
