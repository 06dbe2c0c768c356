/*
 * Turns the bytes of a challenge header into one slink_challenge in a single left-to-right scan.
 * Each round reads a word: with no "=" behind it the word starts a new challenge, otherwise it is
 * a key whose value goes into the challenge being built. A finished challenge is kept only as the
 * first one or as the first "X-Digest" one, and the latter wins at the end. Empty input gives a
 * challenge with empty fields.
 */
#include "slink_challenge.h"

#include <QStringList>

namespace {

constexpr int kMaxParams = 64;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips white space and list commas from i on.
int skip_separators(const QByteArray &v, int i)
{
    while (i < v.size() && (is_space(v[i]) || v[i] == ','))
        ++i;
    return i;
}

QString pick_qop(const QString &qop)
{
    // Splitting at the commas leaves the blanks in place: "auth-int, auth" gives "auth-int" and "
    // auth", so an entry is trimmed before it is compared or returned.
    const QStringList offered = qop.split(',', Qt::SkipEmptyParts);
    for (const QString &q : offered)
        if (q.trimmed() == "auth")
            return "auth";
    return offered.isEmpty() ? QString() : offered.first().trimmed();
}

} // namespace

slink_challenge parse_slink_challenge(const QByteArray &v)
{
    slink_challenge first, current, found;
    bool have_first = false, have_found = false, in_challenge = false;
    int params = 0;
    int i = skip_separators(v, 0);

    // Runs at every scheme word and once more after the loop, because nothing else marks the end
    // of a challenge. Before the first challenge it does nothing.
    auto finish = [&] {
        if (!in_challenge)
            return;
        current.qop = pick_qop(current.qop);
        if (!have_first) {
            first = current;
            have_first = true;
        }
        if (!have_found && current.scheme.compare("X-Digest", Qt::CaseInsensitive) == 0) {
            found = current;
            have_found = true;
        }
    };

    while (i < v.size() && params < kMaxParams) {
        const int start = i;
        while (i < v.size() && v[i] != '=' && v[i] != ',' && !is_space(v[i]))
            ++i;
        const QByteArray word = v.mid(start, i - start);
        int j = i;
        while (j < v.size() && is_space(v[j]))
            ++j;
        // The look-ahead in j passes white space, so a key with blanks before its "=" still counts
        // as a key. In `Basic realm="a"` the byte after the blank is "r", so "Basic" is a scheme.
        if (j >= v.size() || v[j] != '=') {
            // A word without "=": the scheme of a (next) challenge.
            finish();
            current = slink_challenge();
            current.scheme = QString::fromUtf8(word);
            in_challenge = true;
            i = skip_separators(v, i);
            continue;
        }
        ++params;
        i = j + 1;
        while (i < v.size() && is_space(v[i]))
            ++i;
        QByteArray value;
        if (i < v.size() && v[i] == '"') {
            ++i;
            while (i < v.size() && v[i] != '"') {
                // A backslash that is the very last byte has nothing to escape and is kept as it
                // is.
                if (v[i] == '\\' && i + 1 < v.size())
                    ++i;
                value += v[i++];
            }
            ++i; // the closing quote, or past the end of an unterminated one
        } else {
            const int vs = i;
            while (i < v.size() && v[i] != ',' && !is_space(v[i]))
                ++i;
            value = v.mid(vs, i - vs);
        }
        // After an unterminated quote i can be v.size() + 1; the tests here and in the loop are "i
        // < v.size()", so the scan just ends.
        i = skip_separators(v, i);
        if (!in_challenge) {
            in_challenge = true; // parameters without a scheme in front
        }
        const QByteArray key = word.toLower();
        const QString text = QString::fromUtf8(value);
        // For these four keys the first non-empty value stays and repeats are ignored, while a
        // repeated "stale" overwrites the earlier one.
        if (key == "realm" && current.realm.isEmpty())
            current.realm = text;
        else if (key == "nonce" && current.nonce.isEmpty())
            current.nonce = text;
        else if (key == "opaque" && current.opaque.isEmpty())
            current.opaque = text;
        else if (key == "qop" && current.qop.isEmpty())
            current.qop = text;
        else if (key == "stale")
            current.stale = text.compare("true", Qt::CaseInsensitive) == 0;
    }
    finish();
    if (have_found)
        return found;
    return first;
}
