/*
 * Turns the "--api-" arguments into settings in one pass. Parsing works on a copy of the caller's
 * settings that replaces them only after the last argument is accepted, so a failure leaves them
 * untouched. The conversion helpers likewise write their output only on success.
 */
#include "recorder_api_options.h"

namespace {

bool to_int(const QString &text, int low, int high, int *out)
{
    // Empty, non-numeric and overflowing text clears ok, so it is refused before the range
    // matters.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool to_fault(const QString &text, api_fault *out)
{
    static const QMap<QString, api_fault> kinds = {{"result", api_fault::result_fail},
                                                   {"empty", api_fault::empty_body},
                                                   {"junk", api_fault::not_json},
                                                   {"500", api_fault::status_500},
                                                   {"none", api_fault::none}};
    if (!kinds.contains(text))
        return false;
    *out = kinds.value(text);
    return true;
}

} // namespace

bool parse_recorder_api_options(const QStringList &args, recorder_api_options *out, QString *error)
{
    recorder_api_options o = *out;
    for (const QString &arg : args) {
        if (!arg.startsWith("--api-"))
            continue;
        // Only the first "=" splits, so "--api-password=a=b" gives the password "a=b". An option
        // without "=" is reported as a bad value before its name is looked at.
        const int eq = arg.indexOf('=');
        const QString name = eq < 0 ? arg : arg.left(eq);
        const QString value = eq < 0 ? QString() : arg.mid(eq + 1);
        bool ok = eq > 0;
        if (!ok) {
        } else if (name == "--api-port") {
            ok = to_int(value, 0, 65535, &o.port);
        } else if (name == "--api-user") {
            o.user = value;
        } else if (name == "--api-password") {
            o.password = value;
        } else if (name == "--api-realm") {
            o.realm = value;
        } else if (name == "--api-opaque") {
            o.opaque = value;
        } else if (name == "--api-stall-ms") {
            ok = to_int(value, 0, 600000, &o.stall_ms);
        } else if (name == "--api-nonce-uses") {
            ok = to_int(value, 0, 1000000, &o.nonce_uses);
        } else if (name == "--api-session-nonce") {
            int on = 0;
            ok = to_int(value, 0, 1, &on);
            o.session_nonce = on == 1;
        } else if (name == "--api-session-s") {
            ok = to_int(value, 0, 86400, &o.session_s);
        } else if (name == "--api-channels") {
            ok = to_int(value, 1, 196, &o.channels);
        } else if (name == "--api-fault") {
            // The last colon splits, so "a:b:junk" puts the fault on page "a:b". A colon at
            // position 0 would leave the page empty and is refused.
            const int colon = value.lastIndexOf(':');
            api_fault f = api_fault::none;
            ok = colon > 0 && to_fault(value.mid(colon + 1), &f);
            if (ok)
                o.faults.insert(value.left(colon), f);
        } else if (name == "--api-channel") {
            const QStringList parts = value.split(':');
            api_channel_setting s;
            // The index is not compared with the channel count here, since "--api-channels" may
            // still follow; the server skips an index beyond its channels.
            ok = parts.size() == 3 && to_int(parts[0], 0, 195, &s.index) &&
                 to_int(parts[1], 0, 1000, &s.protocol_type) &&
                 to_int(parts[2], 0, 1000, &s.conn_state);
            if (ok)
                o.channel_settings.append(s);
        } else {
            *error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            *error = "bad value in " + arg;
            return false;
        }
    }
    *out = o;
    return true;
}
