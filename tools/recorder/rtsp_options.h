#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Faults the RTSP side can be told to commit, for the client's edge cases.
enum class rtsp_fault {
    wrong_cseq,    // every reply carries the request's CSeq + 1
    no_session,    // SETUP replies carry no Session header
    other_session, // every SETUP reply after the first names another session id
    odd_ports,     // SETUP replies name odd channels or ports, one above the asked ones
    silence,       // nothing is sent after the PLAY reply
    close,         // a PLAY closes the connection without a reply
};

// The RTSP side's settings, from the program's "--rtsp-" arguments (and the
// user and password of the "--api-" side, so one login serves both).
struct rtsp_options
{
    bool enabled = false;       // --rtsp-port was given
    QString host = "127.0.0.1"; // the stream side's --host
    int port = 0;               // 0: a system-chosen port
    QString auth = "none";      // none, basic or digest
    bool refuse_digest = false; // every Digest answer is refused
    QString user = "admin";
    QString password = "admin";
    QString realm = "Lumi Recorder";
    QStringList public_methods; // the "Public:" list; requests of other methods get 405
    int timeout_s = 60;         // the Session header's ";timeout=" (0: none)
    bool expire = false;        // a session without input for its timeout is closed
    QString media_dir;          // where the clips are (set by the program)
    QSet<rtsp_fault> faults;
    QString requests_file;   // every request received, appended verbatim
    QString journal_file;    // one line per recorder frame sent on a recording stream
    QString frame_dump_file; // the bytes of every recording frame sent, back to back
    QString talk_dir;        // decoded back-channel samples, one file per session
    QString multicast_group = "239.255.42.42";
    int size_change_s = -1;  // recording: main pictures become sub-sized at the key frame
                             // at or after this many seconds into the range
    int codec_change_s = -1; // recording: H.264 channels turn H.265 the same way
    int drop_after_ms = -1;  // any stream: the connection is closed this long after PLAY
    int drop_channel = 0;    // drop_after_ms: only streams of this channel (0: every one)
    int logo_every = 0;      // recording: a logo frame after every Nth video frame
    QString audio = "";      // alaw, ulaw or mixed; empty: the stream side's --audio

    bool has(rtsp_fault f) const { return faults.contains(f); }

    // Reads the "--rtsp-" arguments; the stream side's own options are left
    // to it. stream_ulaw is the stream side's --audio choice.
    bool parse(const QStringList &args, QString *error);
    static QString help_text();
    // The arguments without the "--rtsp-" options and their values.
    static QStringList without_rtsp_args(const QStringList &args);
    static QStringList all_methods();
};

inline uint qHash(rtsp_fault f, uint seed = 0)
{
    return ::qHash(int(f), seed);
}
