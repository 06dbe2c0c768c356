/*
 * Reads the "--rtsp-" arguments into the settings and separates them from the rest of the command
 * line. parse() fills the fields and stops at the first bad argument, while without_rtsp_args()
 * drops the same options and their values without checking them. The two walk the arguments in the
 * same way and have to agree on which options stand without a value. An option added here needs a
 * branch in parse() and a line in help_text().
 */
#include "rtsp_options.h"

#include "option_reading.h"

namespace {

// Both parse() and help_text() read this table, so a fault listed here is accepted and documented
// at once.
const option_name<rtsp_fault> kFaultNames[] = {
    {"wrong-cseq", rtsp_fault::wrong_cseq},
    {"no-session", rtsp_fault::no_session},
    {"other-session", rtsp_fault::other_session},
    {"odd-ports", rtsp_fault::odd_ports},
    {"silence", rtsp_fault::silence},
    {"close", rtsp_fault::close},
};

} // namespace

// parse() starts from this list, so it is what applies when --rtsp-public is absent.
QStringList rtsp_options::all_methods()
{
    return {"OPTIONS",  "DESCRIBE",      "SETUP",         "PLAY",           "PAUSE",
            "TEARDOWN", "GET_PARAMETER", "SET_PARAMETER", "KUVOCOMB_ADDCH", "KUVOCOMB_DECCH"};
}

QString rtsp_options::help_text()
{
    return QStringLiteral(
               "RTSP side (only with --rtsp-port):\n"
               "  --rtsp-port N          RTSP port, 0 for a system-chosen one\n"
               "  --rtsp-auth KIND       none, basic or digest (none); the user and password\n"
               "                         are those of --api-user= and --api-password= (admin)\n"
               "  --rtsp-refuse-digest   answer every Digest authorization with 401\n"
               "  --rtsp-public LIST     methods of the \"Public:\" line, comma-separated (all);\n"
               "                         other methods but OPTIONS are answered 405\n"
               "  --rtsp-timeout S       the Session's \";timeout=\" (60; 0: none)\n"
               "  --rtsp-expire          close a session that sent nothing for its timeout\n"
               "  --rtsp-fault NAME      commit a fault; repeat or separate by commas:\n"
               "                         %1\n"
               "  --rtsp-drop-after MS   close the connection this long after PLAY\n"
               "  --rtsp-drop-channel C  --rtsp-drop-after only for streams of channel C\n"
               "  --rtsp-requests FILE   append every request received to FILE\n"
               "  --rtsp-journal FILE    append one line per recording frame sent to FILE\n"
               "  --rtsp-frame-dump FILE append the bytes of every recording frame sent to FILE\n"
               "  --rtsp-talk-dir DIR    keep the back channel's decoded samples in DIR\n"
               "  --rtsp-size-change S   recording: sub-sized pictures from the key frame S\n"
               "                         seconds into the range on\n"
               "  --rtsp-codec-change S  recording: H.264 channels turn H.265 the same way\n"
               "  --rtsp-logo-every N    recording: a logo frame after every Nth picture\n"
               "  --rtsp-audio LAW       alaw, ulaw or mixed (channels 3, 4, 7, 8, ... u-law)\n"
               "  --rtsp-multicast-group ADDR  group of the live streams' multicast form\n")
        .arg(option_names(kFaultNames).join(", "));
}

// From "prog --rtsp-port 8554 --host x" this leaves "prog --host x". With "--rtsp-port=8554" only
// that one argument is dropped.
QStringList rtsp_options::without_rtsp_args(const QStringList &args)
{
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // The first argument is the program's name and is kept whatever it looks like.
        if (i == 0 || !a.startsWith("--rtsp-")) {
            out << a;
            continue;
        }
        // The two flags and the "name=value" form have no separate value. A new flag without a
        // value must be added here as well as in parse(), or the argument after it would vanish.
        if (a != "--rtsp-refuse-digest" && a != "--rtsp-expire" && !a.contains('='))
            ++i; // its value
    }
    return out;
}

// On failure the fields set by earlier arguments keep their new values and *error says why; on
// success *error is not touched. When an option is repeated the last value wins, except for
// faults, which add up.
bool rtsp_options::parse(const QStringList &args, QString *error)
{
    public_methods = all_methods();
    for (int i = 1; i < args.size(); ++i) {
        QString a = args[i];
        // These options are only looked at, not consumed: i stays put, so the value after --host
        // gets its own turn in the loop. User and password are read in the "=" form alone.
        if (a.startsWith("--api-user="))
            user = a.mid(11);
        else if (a.startsWith("--api-password="))
            password = a.mid(15);
        else if (a == "--host" && i + 1 < args.size())
            host = args[i + 1];
        // Arguments without the prefix are no error here, even unknown ones.
        if (!a.startsWith("--rtsp-"))
            continue;
        // The flags are compared before a value is split off, so "--rtsp-expire=1" misses this
        // test and ends as an unknown option.
        if (a == "--rtsp-refuse-digest") {
            refuse_digest = true;
            continue;
        }
        if (a == "--rtsp-expire") {
            expire = true;
            continue;
        }
        QString v;
        // The first "=" splits, so a value may contain more of them: "--rtsp-talk-dir=a=b" gives
        // "a=b".
        const int eq = a.indexOf('=');
        if (eq > 0) {
            v = a.mid(eq + 1);
            a = a.left(eq);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with dashes, just as
            // without_rtsp_args() skips it.
            v = args[++i];
        } else {
            *error = "Missing value of " + a;
            return false;
        }
        if (a == "--rtsp-port") {
            if (!option_int(v, 0, 65535, port)) {
                *error = "Bad RTSP port " + v;
                return false;
            }
            // Only the port turns the RTSP side on; the other options alone leave enabled false.
            enabled = true;
        } else if (a == "--rtsp-auth") {
            if (v != "none" && v != "basic" && v != "digest") {
                *error = "Bad RTSP authorization " + v;
                return false;
            }
            auth = v;
        } else if (a == "--rtsp-public") {
            // The list replaces the default instead of adding to it, and an empty value leaves no
            // methods at all. Names are trimmed and upper-cased, so "play, pause" gives PLAY and
            // PAUSE.
            public_methods.clear();
            for (const QString &m : v.split(',', Qt::SkipEmptyParts))
                public_methods << m.trimmed().toUpper();
        } else if (a == "--rtsp-timeout") {
            if (!option_int(v, 0, 3600, timeout_s)) {
                *error = "Bad RTSP timeout " + v;
                return false;
            }
        } else if (a == "--rtsp-fault") {
            // A set holds the faults, so naming one twice changes nothing.
            for (const QString &name : v.split(',', Qt::SkipEmptyParts)) {
                rtsp_fault f{};
                if (!option_from_name(kFaultNames, name.trimmed(), f)) {
                    *error = "Unknown RTSP fault " + name;
                    return false;
                }
                faults.insert(f);
            }
        } else if (a == "--rtsp-drop-after") {
            // The upper limit is 24 hours in milliseconds.
            if (!option_int(v, 0, 86400000, drop_after_ms)) {
                *error = "Bad drop time " + v;
                return false;
            }
        } else if (a == "--rtsp-drop-channel") {
            if (!option_int(v, 0, 1024, drop_channel)) {
                *error = "Bad drop channel " + v;
                return false;
            }
        } else if (a == "--rtsp-requests") {
            requests_file = v;
        } else if (a == "--rtsp-journal") {
            journal_file = v;
        } else if (a == "--rtsp-frame-dump") {
            frame_dump_file = v;
        } else if (a == "--rtsp-talk-dir") {
            talk_dir = v;
        } else if (a == "--rtsp-size-change") {
            // Zero is a real value here and means from the start of the range; the default of -1
            // means no change.
            if (!option_int(v, 0, 86400, size_change_s)) {
                *error = "Bad size change time " + v;
                return false;
            }
        } else if (a == "--rtsp-codec-change") {
            if (!option_int(v, 0, 86400, codec_change_s)) {
                *error = "Bad codec change time " + v;
                return false;
            }
        } else if (a == "--rtsp-logo-every") {
            // The lowest period is 1 because 0 is the default that stands for no logo frames.
            if (!option_int(v, 1, 1 << 20, logo_every)) {
                *error = "Bad logo period " + v;
                return false;
            }
        } else if (a == "--rtsp-audio") {
            if (v != "alaw" && v != "ulaw" && v != "mixed") {
                *error = "Bad audio law " + v;
                return false;
            }
            audio = v;
        } else if (a == "--rtsp-multicast-group") {
            // The address is stored as given, without a check at this point.
            multicast_group = v;
        } else {
            *error = "Unknown option " + a;
            return false;
        }
    }
    return true;
}
