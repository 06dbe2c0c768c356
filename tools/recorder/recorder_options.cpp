/*
 * Turns the command line into the fields of recorder_options, and holds the help text and the
 * table of fault names. One pass goes over the arguments in order: API options are skipped, then
 * help and the plain flags are handled, and what is left takes the next argument as its value.
 * Accepted values are stored at once, so a later repeat replaces an earlier one, while faults add
 * up. The first bad argument stops the pass with a message in error, and fields set before it keep
 * their new values.
 */
#include "recorder_options.h"

#include "option_reading.h"

#include <QHash>

namespace {

// Both the --fault lookup and the help text read this table, so a new row is accepted and listed
// without another change. Names match exactly, in lower case as written.
const option_name<recorder_fault> kFaultNames[] = {
    {"refuse-login", recorder_fault::refuse_login},
    {"msg-32768", recorder_fault::msg_32768},
    {"msg-32769", recorder_fault::msg_32769},
    {"no-nul", recorder_fault::no_nul},
    {"bad-start-code", recorder_fault::bad_start_code},
    {"wrong-token", recorder_fault::wrong_token},
    {"wrong-serial", recorder_fault::wrong_serial},
    {"seq-gap", recorder_fault::seq_gap},
    {"lose-first-fragment", recorder_fault::lose_first_fragment},
    {"frame-gap", recorder_fault::frame_gap},
    {"silence", recorder_fault::silence},
    {"peer-close", recorder_fault::peer_close},
    {"no-accept", recorder_fault::no_accept},
    {"mixed-single", recorder_fault::mixed_single},
    {"mixed-stream", recorder_fault::mixed_stream},
    {"refuse-resume", recorder_fault::refuse_resume},
    {"ignore-stop", recorder_fault::ignore_stop},
    {"bad-smart", recorder_fault::bad_smart},
};

} // namespace

bool recorder_options::fault_from_name(const QString &name, recorder_fault &fault)
{
    return option_from_name(kFaultNames, name, fault);
}

QString recorder_options::help_text()
{
    // The %1 marker becomes the comma-separated fault names; another percent sign followed by a
    // digit in this text would be taken as a marker too. The defaults in parentheses are plain
    // text, not read from the fields, so the two must be changed together.
    return QStringLiteral(
               "Usage: lumi_recorder [options]\n"
               "A stand-in recorder: the stream protocol (\"MKLF\" messages, \"SKLF\" packets "
               "over\n"
               "TCP or UDP) with live and recorded H.264/H.265, G.711 and analytics streams.\n"
               "\n"
               "  --host ADDR          address to listen on (127.0.0.1)\n"
               "  --port N             stream protocol port, 0 for a system-chosen one (12321)\n"
               "  --channels N         channels of the device, 1 to 196 (16)\n"
               "  --fragment-size N    most payload bytes per stream packet, 64 to 65535 (16384)\n"
               "  --codec C            h264, h265 or mixed: odd channels H.265 (mixed)\n"
               "  --audio LAW          alaw or ulaw (alaw)\n"
               "  --media-dir DIR      folder of the clips (media beside the program)\n"
               "  --fault NAME         commit a fault; repeat or separate by commas:\n"
               "                       %1\n"
               "  --fault-frame N      frame number the frame faults hit (10)\n"
               "  --close-after MS     peer-close: close this long after the login (1000)\n"
               "  --close-sessions N   peer-close: close only the first N sessions (0: all)\n"
               "  --fault-sessions N   silence, peer-close: only the first N sessions (0: all)\n"
               "  --journal            print every received message and every recorded frame\n"
               "                       sent on standard output\n"
               "  --sub-as-main        the sub stream sends the main stream's 640x360 pictures\n"
               "  --progress-delay MS  answer Command 11 this late, with the position it\n"
               "                       arrived at (0)\n"
               "  --no-message-id      replies carry no \"MessageId\" (nothing in the protocol\n"
               "                       says a recorder echoes it)\n"
               "  --help               this text\n"
               "Options starting with --api- belong to the HTTP/JSON API side.\n")
        .arg(option_names(kFaultNames).join(", "));
}

bool recorder_options::parse(const QStringList &args, QString *error, bool *help)
{
    *help = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Tested first so that API options never reach the unknown-option error. In "--api-x 80
        // --journal" the 80 is skipped with its option; in "--api-x --journal" or "--api-x=80
        // --journal" nothing more is skipped and --journal still counts.
        if (a.startsWith("--api-")) {
            // The API side's options may carry a value; skip it too.
            if (!a.contains('=') && i + 1 < args.size() && !args[i + 1].startsWith("--"))
                ++i;
            continue;
        }
        // Help ends the pass with success, so arguments after it go unchecked here, while a bad
        // one before it has already failed.
        if (a == "--help" || a == "-h") {
            *help = true;
            return true;
        }
        // Flags without a value must be matched before the check for a following argument;
        // otherwise one in last place would be refused, and elsewhere it would swallow its
        // neighbour.
        if (a == "--journal") {
            journal = true;
            continue;
        }
        if (a == "--sub-as-main") {
            sub_as_main = true;
            continue;
        }
        if (a == "--no-message-id") {
            echo_message_id = false;
            continue;
        }
        // Guards the read of the next argument below. It runs before the name is looked at, so it
        // covers unknown names as well.
        if (i + 1 >= args.size()) {
            *error = "Missing value of " + a;
            return false;
        }
        const QString v = args[++i];
        int n = 0;
        if (a == "--host") {
            host = v;
        } else if (a == "--port") {
            // option_int() writes to an int, so the port goes through n and is narrowed after the
            // range check; 65535 is the most that 16 bits hold.
            if (!option_int(v, 0, 65535, n)) {
                *error = "Bad port " + v;
                return false;
            }
            port = uint16_t(n);
        } else if (a == "--channels") {
            // Written straight into the field, which keeps its former value when the text is
            // refused.
            if (!option_int(v, 1, 196, channels)) {
                *error = "Bad channel count " + v;
                return false;
            }
        } else if (a == "--fragment-size") {
            if (!option_int(v, 64, 65535, fragment_size)) {
                *error = "Bad fragment size " + v;
                return false;
            }
        } else if (a == "--codec") {
            if (v != "h264" && v != "h265" && v != "mixed") {
                *error = "Bad codec " + v;
                return false;
            }
            codec = v;
        } else if (a == "--audio") {
            if (v != "alaw" && v != "ulaw") {
                *error = "Bad audio law " + v;
                return false;
            }
            ulaw = v == "ulaw";
        } else if (a == "--media-dir") {
            media_dir = v;
        } else if (a == "--fault") {
            // Empty parts are dropped and blanks around names trimmed, so "silence, no-nul," adds
            // two faults. Names ahead of an unknown one have already been added when the error
            // returns.
            for (const QString &name : v.split(',', Qt::SkipEmptyParts)) {
                recorder_fault f;
                if (!fault_from_name(name.trimmed(), f)) {
                    *error = "Unknown fault " + name;
                    return false;
                }
                faults.insert(f);
            }
        } else if (a == "--fault-frame") {
            if (!option_int(v, 1, 1 << 30, n)) {
                *error = "Bad fault frame " + v;
                return false;
            }
            fault_frame = uint32_t(n);
        } else if (a == "--close-sessions") {
            if (!option_int(v, 0, 1 << 30, close_sessions)) {
                *error = "Bad session count " + v;
                return false;
            }
        } else if (a == "--fault-sessions") {
            if (!option_int(v, 0, 1 << 30, fault_sessions)) {
                *error = "Bad session count " + v;
                return false;
            }
        } else if (a == "--progress-delay") {
            if (!option_int(v, 0, 60000, progress_delay_ms)) {
                *error = "Bad progress delay " + v;
                return false;
            }
        } else if (a == "--close-after") {
            // The upper bound is one hour in milliseconds; 0 is accepted too.
            if (!option_int(v, 0, 3600000, close_after_ms)) {
                *error = "Bad close time " + v;
                return false;
            }
        } else {
            *error = "Unknown option " + a;
            return false;
        }
    }
    return true;
}
