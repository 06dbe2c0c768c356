#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

// Faults the stand-in can be told to commit, for the client's edge cases.
enum class recorder_fault {
    refuse_login,        // login reply with "Result" -1
    msg_32768,           // login reply whose length field is 32768
    msg_32769,           // ... and 32769
    no_nul,              // login reply whose last byte is not NUL
    bad_start_code,      // four bytes of no known start code after the login reply
    wrong_token,         // stream packets with another token
    wrong_serial,        // stream packets with a serial the client did not ask for
    seq_gap,             // a sequence number skipped inside the fault frame
    lose_first_fragment, // the fault frame's first fragment never sent
    frame_gap,           // the fault frame never sent, its number skipped
    silence,             // nothing at all after the login reply
    peer_close,          // the connection closed a while after the login
    no_accept,           // connections are never accepted: a connect never completes
    mixed_single,        // inside the fault frame: another stream's one-packet frame whose
                         // lengths disagree, then the frame's rest labelled as that stream
    mixed_stream,        // the fault frame's rest labelled as another stream
    refuse_resume,       // Command 3 answered -1 on every session but the first
    ignore_stop,         // Command 4 answered 0, but the streams go on
    bad_smart,           // every other analytics frame is one of a fixed table of malformed ones
};

struct recorder_options
{
    QString host = "127.0.0.1";
    uint16_t port = 12321;     // 0: a system-chosen port
    int channels = 16;         // channels the device has
    int fragment_size = 16384; // most payload bytes per stream packet
    QString codec = "mixed";   // h264, h265, or mixed (odd channels H.265)
    bool ulaw = false;         // G.711 u-law instead of A-law
    QString media_dir;         // empty: "media" beside the program
    QSet<recorder_fault> faults;
    uint32_t fault_frame = 10;   // frame number of the frame faults (once per stream)
    int close_after_ms = 1000;   // peer_close: time after the login
    int close_sessions = 0;      // peer_close: only sessions 1 to N are closed (0: every one)
    int fault_sessions = 0;      // silence, peer_close: only sessions 1 to N (0: every one)
    bool journal = false;        // print every message received on stdout
    bool sub_as_main = false;    // the sub stream sends the main stream's pictures
    int progress_delay_ms = 0;   // Command 11 answered this late, with the position of its arrival
    bool echo_message_id = true; // replies echo the request's "MessageId"
    // What journal() and frames() keep for a reader in the same process, the
    // oldest half dropped when full; 0: nothing (the program, where nobody
    // reads them: --journal prints each one as it comes).
    int kept_events = 1 << 15;
    int kept_frames = 1 << 18;

    bool has(recorder_fault f) const { return faults.contains(f); }
    // A session fault for session id (1-based): silence or peer_close.
    bool hits_session(recorder_fault f, int id) const
    {
        if (!has(f))
            return false;
        const int limit = f == recorder_fault::peer_close && fault_sessions == 0 ? close_sessions
                                                                                 : fault_sessions;
        return limit == 0 || id <= limit;
    }

    // Parses the program's arguments (the first is the program), ignoring
    // the "--api-" options of the HTTP/JSON API side.
    bool parse(const QStringList &args, QString *error, bool *help);
    static QString help_text();
    static bool fault_from_name(const QString &name, recorder_fault &fault);
};

inline uint qHash(recorder_fault f, uint seed = 0)
{
    return ::qHash(int(f), seed);
}
