// The stand-in's talk and live streams: the back channel and what it keeps,
// H.264/H.265 read by FFmpeg, the Pxh variant, metadata and the multicast form.
#include "rtsp_peer.h"

#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Plays an RTSP client against a recorder and checks both directions of a session: what the SDP
// offers, what the replies agree to, what media arrives and what sent sound turns into on disk.
// Most tests build a stand_in from option strings, check started() and point an rtsp_client at its
// port. Requests written out by hand go DESCRIBE, SETUP for a track, then PLAY, with the session
// id from the first SETUP reply repeated afterwards. The ffprobe, GStreamer and multicast tests
// run external programs instead and judge their exit code and printed text.
const QByteArray kBackChannel = "Require: www.onvif.org/ver20/backchannel";

// Builds a 12-byte RTP header and puts the payload straight after it. The marker bit stays clear,
// because byte 1 holds nothing but payload type 0. Sequence number and timestamp go out most
// significant byte first, so seq 124 becomes 00 7C.
QByteArray rtp_pcmu(uint16_t seq, uint32_t ts, const QByteArray &payload)
{
    QByteArray p(12, '\0');
    // 0x80 is RTP version 2 with no padding, no extension and no contributing sources; that is why
    // the payload may begin at byte 12.
    p[0] = char(0x80);
    p[1] = 0; // PCMU
    p[2] = char(seq >> 8);
    p[3] = char(seq & 0xFF);
    // The shifts run 24, 16, 8, 0. A timestamp of 7680 (0x1E00) is written as 00 00 1E 00.
    for (int i = 0; i < 4; ++i)
        p[4 + i] = char((ts >> (24 - 8 * i)) & 0xFF);
    // The same SSRC goes into each packet, so a receiver sees one continuous source.
    p[8] = 0x12;
    p[9] = 0x34;
    p[10] = 0x56;
    p[11] = 0x78;
    return p + payload;
}

// Frames an RTP packet for sending on the RTSP TCP connection: a dollar sign, the channel, a
// 16-bit big-endian length, the packet. The length leaves out these four bytes: 12 + 320 = 332 is
// written as 01 4C. A packet above 65535 bytes would not fit the length field.
QByteArray interleaved(int channel, const QByteArray &packet)
{
    QByteArray b(4, '\0');
    b[0] = '$';
    b[1] = char(channel);
    b[2] = char(packet.size() >> 8);
    b[3] = char(packet.size() & 0xFF);
    return b + packet;
}

// One DESCRIBE variant: whether the Require header is sent, how many media sections must come
// back, and whether one of them is marked sendonly.
struct talk_case
{
    const char *name;
    bool back_channel;
    int tracks;
    bool sendonly;
};

class RecorderRtspTalk : public ::testing::TestWithParam<talk_case>
{
};

TEST_P(RecorderRtspTalk, DescribeOffersTheBackChannelOnlyWhenAsked)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    QList<QByteArray> h{"Accept: application/sdp"};
    if (GetParam().back_channel)
        h << kBackChannel;
    const rtsp_reply r = client.request("DESCRIBE", s.url("/audioback/ch_01/type_g711u"), h);
    ASSERT_EQ(r.status, 200);
    // The leading CRLF ties the match to the start of a line, so m= inside another attribute is
    // not counted. With the Require there are video, camera sound and the back channel; without it
    // the first two.
    EXPECT_EQ(r.body.count("\r\nm="), GetParam().tracks);
    EXPECT_TRUE(r.body.contains("\r\nm=video 0 RTP/AVP 96\r\n"));
    EXPECT_TRUE(r.body.contains("\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"));
    EXPECT_EQ(r.body.contains("\r\na=sendonly\r\n"), GetParam().sendonly);
    // In ONVIF's SDP sendonly is seen from the client: it marks the track the client sends on.
    // Both audio sections are PCMU, hence two rtpmap lines.
    if (GetParam().sendonly) {
        // The back channel is the last audio section.
        const int last = r.body.lastIndexOf("\r\nm=audio");
        EXPECT_TRUE(r.body.mid(last).contains("a=sendonly"));
        EXPECT_EQ(r.body.count("a=rtpmap:0 PCMU/8000"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Talk, RecorderRtspTalk,
                         ::testing::Values(talk_case{"WithRequire", true, 3, true},
                                           talk_case{"WithoutRequire", false, 2, false}),
                         [](const ::testing::TestParamInfo<talk_case> &i) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs them unique within the suite, so keep spaces and dashes
                             // out of the name field.
                             return std::string(i.param.name);
                         });

// The talk as the client runs it: DESCRIBE with the back-channel Require,
// the back channel on interleaved 6-7, camera sound coming, and the G.711
// sent kept as the samples FFmpeg decodes from the same bytes.
TEST(RecorderRtspTalk, BackChannelAudioIsKeptDecoded)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/audioback/ch_03/type_g711u");
    ASSERT_EQ(client.request("DESCRIBE", url, {kBackChannel}).status, 200);
    const rtsp_reply v = client.request("SETUP", url + "/trackID=0",
                                        {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"});
    ASSERT_EQ(v.status, 200);
    // The first SETUP goes out without a Session header and its reply supplies the id. The later
    // SETUPs and the PLAY repeat it so that they join this session.
    const QByteArray session = "Session: " + v.session();
    ASSERT_EQ(client
                  .request("SETUP", url + "/trackID=1",
                           {"Transport: RTP/AVP/TCP;unicast;interleaved=2-3", session})
                  .status,
              200);
    // 6-7 skips the pair 4-5 that would come next after 2-3, so the reply has to follow the
    // client's choice and not a running count.
    const rtsp_reply b = client.request(
        "SETUP", url + "/trackID=2", {"Transport: RTP/AVP/TCP;unicast;interleaved=6-7", session});
    ASSERT_EQ(b.status, 200);
    EXPECT_TRUE(b.header("transport").contains("interleaved=6-7"));
    ASSERT_EQ(client.request("PLAY", url, {session}).status, 200);

    QByteArray sent;
    // 25 blocks of 320 samples make 8000 bytes, one second of G.711 at 8 kHz. They are sent back
    // to back without pacing.
    for (int i = 0; i < 25; ++i) {
        QByteArray block(320, '\0');
        // Multiplication binds before the mask, so this is (sample index * 7) mod 256. As 7 is
        // odd, 256 samples in a row run through every u-law code once. Block 0 starts at 0 and
        // block 1 at 192, so swapped neighbours would show in the comparison.
        for (int k = 0; k < 320; ++k)
            block[k] = char((i * 320 + k) * 7 & 0xFF);
        sent += block;
        client.send(interleaved(6, rtp_pcmu(uint16_t(100 + i), uint32_t(320 * i), block)));
    }
    // Camera sound arrives meanwhile: 320-byte PCMU packets 320 samples apart.
    ASSERT_TRUE(client.read_until(
        [&] {
            // The count starts again from zero on each call because packets() still holds the
            // earlier packets; a counter kept outside would count them twice.
            int audio = 0;
            for (const rtp_packet_in &p : client.packets())
                audio += p.channel == 2 ? 1 : 0;
            return audio >= 10;
        },
        10000));
    uint32_t last_ts = 0;
    bool first = true;
    for (const rtp_packet_in &p : client.packets()) {
        if (p.channel != 2)
            continue;
        EXPECT_EQ(p.payload_type(), 0);
        EXPECT_EQ(p.payload().size(), 320);
        // The first packet has nothing to be compared with. Later differences are unsigned and
        // survive a wrap: from 4294967200 to 224 is still 320.
        if (!first) {
            EXPECT_EQ(p.timestamp() - last_ts, 320u);
        }
        last_ts = p.timestamp();
        first = false;
    }
    const QString kept = s.talk_dir() + "/talk-1-ch03.s16";
    // One u-law byte decodes to one 16-bit sample, so 8000 bytes sent must grow to 16000 kept. The
    // file is written while the test runs, and QFile::size() gives 0 as long as it does not exist,
    // so polling the size covers both waits.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return QFile(kept).size() == qint64(sent.size()) * 2; }, 10000));

    const QString raw = s.dir() + "/sent.ulaw";
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sent);
    // Closing flushes the buffered bytes; ffmpeg opens the file by name and could otherwise read a
    // short one. Raw u-law has no header, which is why format, rate and channel count are spelled
    // out for it.
    f.close();
    const test_support::run_result r =
        test_support::run("ffmpeg", {"-v", "error", "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i",
                                     raw, "-f", "s16le", s.dir() + "/sent.s16"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(test_support::read_file(kept), test_support::read_file(s.dir() + "/sent.s16"));
    // The payloads as they came, and one index line per packet.
    const QString base = s.talk_dir() + "/talk-1-ch03";
    EXPECT_EQ(test_support::read_file(base + ".g711"), sent);
    // trimmed() removes the last newline; without it split() would add an empty 26th entry.
    const QList<QByteArray> index = test_support::read_file(base + ".txt").trimmed().split('\n');
    ASSERT_EQ(index.size(), 25);
    EXPECT_EQ(index[0], "seq=100 ts=0 pt=0 len=320");
    // The last packet has i = 24: sequence 100 + 24 = 124, timestamp 24 * 320 = 7680.
    EXPECT_EQ(index[24], "seq=124 ts=7680 pt=0 len=320");
}

TEST(RecorderRtspTalk, BackChannelOverUdpIsKeptToo)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/audioback/ch_05/type_g711u");
    ASSERT_EQ(client.request("DESCRIBE", url, {kBackChannel}).status, 200);
    // Port 0 lets the system pick a free port. That port is announced in the SETUP and the
    // datagrams leave from the same socket, so their source address matches client_port. The
    // second port of the pair is named but not bound here.
    QUdpSocket mine;
    ASSERT_TRUE(mine.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray port = QByteArray::number(mine.localPort());
    const rtsp_reply b = client.request("SETUP", url + "/trackID=2",
                                        {"Transport: RTP/AVP;unicast;client_port=" + port + "-" +
                                         QByteArray::number(port.toInt() + 1)});
    ASSERT_EQ(b.status, 200);
    const QRegularExpression server("server_port=(\\d+)-");
    // Without a match captured(1) is empty and toInt() gives 0, which the assertion below catches.
    const int server_port =
        server.match(QString::fromLatin1(b.header("transport"))).captured(1).toInt();
    ASSERT_GT(server_port, 0);
    ASSERT_EQ(client.request("PLAY", url, {"Session: " + b.session()}).status, 200);
    const QByteArray block(320, char(0xFF)); // u-law silence: samples of 0
    for (int i = 0; i < 5; ++i)
        mine.writeDatagram(rtp_pcmu(uint16_t(i), uint32_t(320 * i), block), QHostAddress::LocalHost,
                           uint16_t(server_port));
    const QString kept = s.talk_dir() + "/talk-1-ch05.s16";
    // Five blocks of 320 bytes are 1600 samples, or 3200 bytes once decoded.
    ASSERT_TRUE(test_support::wait_until([&] { return QFile(kept).size() == 3200; }, 10000));
    EXPECT_EQ(test_support::read_file(kept), QByteArray(3200, '\0'));
}

struct describe_size_case
{
    const char *name;
    QByteArray path;
    QByteArray require;
};

class RecorderRtspDescribeSize : public ::testing::TestWithParam<describe_size_case>
{
};

// Clients read at most 2048 bytes of a reply's head and body and 30 SDP lines.
TEST_P(RecorderRtspDescribeSize, ReplyFitsWhatClientsRead)
{
    // The paths below ask for channel 196, so that many channels must exist; its three digits also
    // make the URLs repeated in the reply longer.
    stand_in s({"--channels", "196"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    QList<QByteArray> h;
    // An empty require leaves the header out instead of sending a blank one.
    if (!GetParam().require.isEmpty())
        h << "Require: " + GetParam().require;
    const rtsp_reply r = client.request("DESCRIBE", s.url(GetParam().path), h);
    ASSERT_EQ(r.status, 200);
    // The head is measured again from the parsed headers: name, colon and space, value, CRLF. The
    // 40 added below covers what this loop does not count; a plain "RTSP/1.0 200 OK" line and the
    // closing blank line take 19 bytes.
    int head = 0;
    for (auto it = r.headers.begin(); it != r.headers.end(); ++it)
        head += it.key().size() + 2 + it.value().size() + 2;
    EXPECT_LT(head + 40 + r.body.size(), 2048);
    EXPECT_LE(r.body.count("\r\n"), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RecorderRtspDescribeSize,
    ::testing::Values(
        describe_size_case{"Recording",
                           "/recording_comb?ch=196&stream=1&start=20260610120000"
                           "&stop=20260610235959&rec_inquiry_type=2147450872&playback_mode=1",
                           "onvif-replay"},
        describe_size_case{"Talk", "/audioback/ch_196/type_g711u",
                           "www.onvif.org/ver20/backchannel"},
        describe_size_case{"LiveEverything", "/live/ch_196?video=pxh&meta=1&multicast=1", ""},
        describe_size_case{"LiveH265", "/live/ch_196?video=h265&meta=1&multicast=1", ""}),
    [](const ::testing::TestParamInfo<describe_size_case> &i) {
        return std::string(i.param.name);
    });

// The codec and audio fields hold ffprobe's own names, so H.265 is "hevc". The width tells the two
// picture sizes apart: 640 for the main stream, 320 for the /sub paths.
struct ffprobe_case
{
    const char *name;
    const char *path;
    const char *transport;
    const char *codec;
    int width;
    const char *audio;
};

class RecorderRtspLiveFfprobe : public ::testing::TestWithParam<ffprobe_case>
{
};

TEST_P(RecorderRtspLiveFfprobe, FfmpegReadsTheStream)
{
    const ffprobe_case &c = GetParam();
    stand_in s({"--codec", "mixed", "--audio", "ulaw"});
    ASSERT_TRUE(s.started());
    // A live stream does not end by itself, so the read interval stops ffprobe after three
    // seconds. Counting frames makes it decode them and print nb_read_frames, which the loop below
    // needs.
    const test_support::run_result r = test_support::run(
        "ffprobe",
        {"-v", "error", "-rtsp_transport", c.transport, "-show_streams", "-count_frames",
         "-read_intervals", "%+3", QString::fromLatin1(s.url(c.path))},
        30000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString() << s.diagnostics();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QString("codec_name=%1\n").arg(c.codec))) << r.out.toStdString();
    // The newline in front keeps coded_width= from matching, and the one behind keeps 640 from
    // matching a longer number.
    EXPECT_TRUE(out.contains(QString("\nwidth=%1\n").arg(c.width)));
    EXPECT_TRUE(out.contains(QString("codec_name=%1\n").arg(c.audio)));
    // Some frames of each stream were decoded (counted) in the 3 s read.
    const QRegularExpression counts("nb_read_frames=(\\d+)");
    auto it = counts.globalMatch(out);
    int streams = 0;
    while (it.hasNext()) {
        EXPECT_GE(it.next().captured(1).toInt(), 10);
        ++streams;
    }
    // Without this the loop would also pass on output with no counts at all. A stream whose count
    // is printed as N/A does not match the digits and is missed here too.
    EXPECT_EQ(streams, 2);
}

// With --codec mixed these rows expect H.264 on channels 1 and 3 and H.265 on channel 2, unless
// the URL picks a video form. ALawChosen shows the URL's audio=pcma winning over the --audio ulaw
// option.
INSTANTIATE_TEST_SUITE_P(
    Live, RecorderRtspLiveFfprobe,
    ::testing::Values(
        ffprobe_case{"H264Tcp", "/live/ch_01", "tcp", "h264", 640, "pcm_mulaw"},
        ffprobe_case{"H264Udp", "/live/ch_01", "udp", "h264", 640, "pcm_mulaw"},
        ffprobe_case{"H265Tcp", "/live/ch_02", "tcp", "hevc", 640, "pcm_mulaw"},
        ffprobe_case{"H265Udp", "/live/ch_02/sub", "udp", "hevc", 320, "pcm_mulaw"},
        ffprobe_case{"JpegTcp", "/live/ch_01?video=jpeg", "tcp", "mjpeg", 640, "pcm_mulaw"},
        ffprobe_case{"JpegSubUdp", "/live/ch_01/sub?video=jpeg", "udp", "mjpeg", 320, "pcm_mulaw"},
        ffprobe_case{"ALawChosen", "/live/ch_03?audio=pcma", "tcp", "h264", 640, "pcm_alaw"},
        ffprobe_case{"TalkStream", "/audioback/ch_01/type_g711u", "tcp", "h264", 640, "pcm_mulaw"}),
    [](const ::testing::TestParamInfo<ffprobe_case> &i) { return std::string(i.param.name); });

// The decode text is pasted into the pipeline and may hold several elements joined by " ! ". The
// Pxh row ends in a parser, so there 50 parsed buffers reach the sink, not decoded pictures.
struct gst_case
{
    const char *name;
    const char *auth;
    const char *path;
    const char *protocols;
    const char *decode; // depayloader and decoder
};

class RecorderRtspLiveGstreamer : public ::testing::TestWithParam<gst_case>
{
};

// At its end of stream gst-launch takes the pipeline to NULL, and the RTSP
// source's state changes queue PAUSE and then TEARDOWN for its own thread:
// when the TEARDOWN comes while the PAUSE is still being written, the source
// interrupts its own PAUSE (the recorder never sees it, then gets the
// TEARDOWN on the same connection) and gst-launch exits 1. That happens
// after the stream played out and is GStreamer's; any other error is ours.
bool only_its_pause_was_cut_short(const test_support::run_result &r)
{
    // Both outputs are searched as one text, since an error may be printed on either.
    const QByteArray all = r.out + r.err;
    int errors = 0;
    for (int at = all.indexOf("ERROR: "); at >= 0;) {
        const int next = all.indexOf("ERROR: ", at + 1);
        // An error, its debug lines and its message, up to the next error.
        const QByteArray block =
            all.mid(at, std::min(next < 0 ? int(all.size()) : next, at + 800) - at);
        // Moving on before the checks lets the loop end at -1. The block above is cut at 800 bytes
        // or at the next error, whichever comes first, so text printed much later cannot excuse
        // this error.
        at = next;
        if (!block.contains("gst_rtspsrc_pause") && !block.contains("gst_rtspsrc_try_send"))
            return false;
        if (!block.contains("Could not send message."))
            return false;
        ++errors;
    }
    // A non-zero exit with no "ERROR: " line gives false, so an unexplained failure still fails
    // the test.
    return errors > 0;
}

// GStreamer's RTSP source logs in and decodes 50 pictures; the pipeline then
// ends by itself. Over TCP: a datagram lost on a busy machine would make a
// decoder error end the pipeline (FFmpeg's rows above cover UDP).
TEST_P(RecorderRtspLiveGstreamer, GstreamerDecodesTheStream)
{
    const gst_case &c = GetParam();
    stand_in s({"--rtsp-auth", c.auth, "--codec", "mixed"});
    ASSERT_TRUE(s.started());
    // The text is split at single spaces and handed over without a shell, so the exclamation marks
    // need no quoting. A double space would produce an empty argument, and no value may contain a
    // space.
    const QString pipeline =
        QString("rtspsrc location=%1 user-id=admin user-pw=admin protocols=%2 ! %3 ! "
                "fakesink num-buffers=50")
            .arg(QString::fromLatin1(s.url(c.path)), c.protocols, c.decode);
    const test_support::run_result r =
        test_support::run("gst-launch-1.0", pipeline.split(' '), 30000);
    ASSERT_TRUE(r.finished) << s.diagnostics();
    // The 50 pictures reached the sink: the end of stream came before any error.
    EXPECT_TRUE(r.out.contains("Got EOS from element"))
        << r.err.toStdString() << r.out.toStdString() << s.diagnostics();
    // Exit 0 needs no more proof. Otherwise the output must show the known PAUSE error alone, and
    // the recorder's request log must hold the TEARDOWN that goes with it.
    if (r.exit_code != 0) {
        EXPECT_TRUE(only_its_pause_was_cut_short(r))
            << "exit " << r.exit_code << "\n"
            << r.err.toStdString() << r.out.toStdString() << s.diagnostics();
        EXPECT_TRUE(test_support::read_file(s.requests_path()).contains("TEARDOWN "))
            << s.diagnostics();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Live, RecorderRtspLiveGstreamer,
    ::testing::Values(
        gst_case{"H264TcpDigest", "digest", "/live/ch_01", "tcp", "rtph264depay ! avdec_h264"},
        gst_case{"H265TcpBasic", "basic", "/live/ch_02", "tcp", "rtph265depay ! avdec_h265"},
        gst_case{"JpegTcp", "none", "/live/ch_03?video=jpeg", "tcp", "rtpjpegdepay ! jpegdec"},
        gst_case{"PxhAsH264Tcp", "none", "/live/ch_01?video=pxh", "tcp",
                 "rtph264depay ! h264parse"}),
    [](const ::testing::TestParamInfo<gst_case> &i) { return std::string(i.param.name); });

// Reads a little-endian word: 4D 3C 2B 1A gives 0x1A2B3C4D. The uint8_t casts stop a negative char
// from spreading its sign, and the top byte is widened before its shift because 0x80 << 24 does
// not fit an int. The caller makes sure that four bytes exist at the offset.
uint32_t le32(const QByteArray &b, int at)
{
    return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8) | (uint8_t(b[at + 2]) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}

TEST(RecorderRtspPxh, SdpCarriesTheExtras)
{
    stand_in s({"--codec", "h264"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const rtsp_reply r = client.request("DESCRIBE", s.url("/live/ch_01?video=pxh"));
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("\r\na=x-dimensions: 640 360\r\n"));
    EXPECT_TRUE(r.body.contains("\r\na=x-framerate: 25\r\n"));
    // Captures the two base64 parameter sets and the hexadecimal config. The pattern accepts
    // lowercase hex, the form toHex() produces for the comparison below.
    const QRegularExpression fmtp("a=fmtp:96 [^\\r]*sprop-parameter-sets=([A-Za-z0-9+/=]+),"
                                  "([A-Za-z0-9+/=]+);config=([0-9a-f]+);");
    const QRegularExpressionMatch m = fmtp.match(QString::fromLatin1(r.body));
    ASSERT_TRUE(m.hasMatch()) << r.body.toStdString();
    // The config is the SPS in hexadecimal.
    EXPECT_EQ(QByteArray::fromBase64(m.captured(1).toLatin1()).toHex(), m.captured(3).toLatin1());
}

// Each picture is one NAL unit (single or FU-A) whose data ends with the
// trailer: magic, a word, the frame number and its group's key frame number.
TEST(RecorderRtspPxh, PicturesEndWithTheTrailer)
{
    stand_in s({"--codec", "h264"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    // The loop below does not look at the channel, so sound has to be off or its packets would be
    // mixed into the pictures.
    ASSERT_EQ(client.start(s.url("/live/ch_01?video=pxh&audio=none")).status, 200);
    // Both variables live outside the predicate because a picture can be split between two of its
    // calls. The packet list is emptied at the end of each call, so no packet is joined twice.
    QVector<QByteArray> pictures;
    QByteArray current;
    ASSERT_TRUE(client.read_until(
        [&] {
            QVector<rtp_packet_in> &p = client.packets();
            for (const rtp_packet_in &pk : p) {
                const QByteArray pl = pk.payload();
                if ((uint8_t(pl[0]) & 0x1F) == 28) {
                    // The start bit opens a fragmented unit, whose real header is rebuilt from the
                    // top three bits of the first byte and the type in the second: 7C 85 gives
                    // 0x65. Both bytes are then skipped in every fragment.
                    if (uint8_t(pl[1]) & 0x80)
                        current =
                            QByteArray(1, char((uint8_t(pl[0]) & 0xE0) | (uint8_t(pl[1]) & 0x1F)));
                    current += pl.mid(2);
                } else {
                    current = pl;
                }
                if (pk.marker()) {
                    pictures << current;
                    current.clear();
                }
            }
            p.clear();
            return pictures.size() >= 30;
        },
        10000));
    uint32_t key_no = 0;
    for (int i = 0; i < pictures.size(); ++i) {
        const QByteArray &pic = pictures[i];
        // 16 bytes of trailer and at least one byte of picture; this keeps the reads below inside
        // the array.
        ASSERT_GE(pic.size(), 17);
        const int t = pic.size() - 16;
        EXPECT_EQ(le32(pic, t), 0x1A2B3C4Du);
        const uint32_t number = le32(pic, t + 8);
        // Numbers start at 1 and follow arrival order, so a lost or repeated picture fails here.
        EXPECT_EQ(number, uint32_t(i + 1));
        // A group is 25 pictures: index 25 is number 26, and the pictures after it carry 26 as
        // their key number. Waiting for 30 pictures makes sure the second group is reached.
        if (i % 25 == 0) {
            key_no = number;
            // The explicit length matters: the literal begins with a zero byte, so without it the
            // array would be empty and contains() would be true for any picture. Types 7 and 9 are
            // a parameter set and an access unit delimiter at the very front.
            EXPECT_TRUE(pic.contains(QByteArray("\x00\x00\x01\x67", 4)) ||
                        (uint8_t(pic[0]) & 0x1F) == 7 || (uint8_t(pic[0]) & 0x1F) == 9);
        }
        EXPECT_EQ(le32(pic, t + 12), key_no);
    }
}

TEST(RecorderRtspLive, MetadataTrackSendsOnvifDocuments)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_01?meta=1");
    const rtsp_reply d = client.request("DESCRIBE", url);
    ASSERT_EQ(d.status, 200);
    EXPECT_TRUE(d.body.contains("\r\nm=application 0 RTP/AVP 107\r\n"
                                "a=rtpmap:107 vnd.onvif.metadata/90000\r\n"));
    ASSERT_EQ(client.start(url, {}, {}, 3).status, 200);
    QByteArray doc;
    ASSERT_TRUE(client.read_until(
        [&] {
            for (const rtp_packet_in &p : client.packets()) {
                if (p.channel != 4)
                    continue;
                EXPECT_EQ(p.payload_type(), 107);
                doc += p.payload();
                if (p.marker())
                    return true;
            }
            // The next call walks the packet list from its start again, so a half-joined document
            // must be dropped or its pieces would appear twice.
            doc.clear();
            return false;
        },
        10000));
    EXPECT_TRUE(doc.startsWith("<?xml"));
    EXPECT_TRUE(doc.contains("<tt:MetadataStream"));
    EXPECT_TRUE(doc.endsWith("</tt:MetadataStream>"));
}

TEST(RecorderRtspLive, MulticastFormIsAnsweredWithGroupAndPorts)
{
    stand_in s({"--rtsp-multicast-group", "239.255.7.9"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_02?multicast=1");
    const rtsp_reply d = client.request("DESCRIBE", url);
    ASSERT_EQ(d.status, 200);
    // The video and audio sections each carry their own connection line. The /1 is the multicast
    // TTL.
    EXPECT_EQ(d.body.count("\r\nc=IN IP4 239.255.7.9/1\r\n"), 2);
    const QRegularExpression video("\r\nm=video (\\d+) RTP/AVP");
    const QRegularExpressionMatch m = video.match(QString::fromLatin1(d.body));
    ASSERT_TRUE(m.hasMatch());
    const int port = m.captured(1).toInt();
    EXPECT_GT(port, 0);
    // RTP takes an even port and RTCP the odd one above it, the pair asked for in the SETUP. The
    // test ends there without PLAY, so no media has to arrive.
    EXPECT_EQ(port % 2, 0);
    const QByteArray pair = QByteArray::number(port) + "-" + QByteArray::number(port + 1);
    const rtsp_reply r = client.request("SETUP", url + "/trackID=0",
                                        {"Transport: RTP/AVP;multicast;client_port=" + pair});
    ASSERT_EQ(r.status, 200);
    const QByteArray t = r.header("transport");
    EXPECT_TRUE(t.startsWith("RTP/AVP;multicast;")) << t.toStdString();
    EXPECT_TRUE(t.contains(";client_port=" + pair + ";"));
    const QRegularExpression server("server_port=(\\d+)-(\\d+)");
    const QRegularExpressionMatch sm = server.match(QString::fromLatin1(t));
    ASSERT_TRUE(sm.hasMatch());
    EXPECT_EQ(sm.captured(1).toInt() % 2, 0);
    EXPECT_EQ(sm.captured(2).toInt(), sm.captured(1).toInt() + 1);
}

// Multicast needs a route for the groups: inside a network namespace of its
// own (unshare -rn) the loopback device gets one, and FFmpeg receives there.
TEST(RecorderRtspLive, FfmpegReceivesTheMulticastForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Waits up to 150 * 0.1 s for the line that names the chosen port and keeps what follows its
    // last colon. ffprobe's exit code is saved at once, because kill and wait replace $?. With
    // ffprobe's 20 s limit the waits add up to about 35 s, inside the 40 s given to the whole run.
    const QString script = R"(
        ip link set lo up && ip route add 224.0.0.0/4 dev lo || exit 77
        # Bounded, so it ends even when this shell is killed.
        timeout 30 "$1" --port 0 --rtsp-port 0 --api-port=0 > "$2/out.txt" 2>&1 &
        pid=$!
        for i in $(seq 150); do grep -q "RTSP on" "$2/out.txt" && break; sleep 0.1; done
        port=$(grep "RTSP on" "$2/out.txt" | sed 's/.*://')
        timeout 20 ffprobe -v error -rtsp_transport udp_multicast -show_streams -count_frames             -read_intervals %+2 "rtsp://127.0.0.1:$port/live/ch_01?multicast=1"
        rc=$?
        kill $pid
        wait $pid
        exit $rc)";
    // The "sh" after the script becomes $0, which makes the recorder program $1 and the temporary
    // directory $2.
    const test_support::run_result r = test_support::run(
        "unshare",
        {"-rn", "sh", "-c", script, "sh", test_support::program_path("lumi_recorder"), dir.path()},
        40000);
    // 77 is the script's own code for a loopback device or route that could not be set up. A
    // message from unshare means the namespace itself was refused. Both skip the test; other
    // failures still count.
    if (r.exit_code == 77 || (r.exit_code != 0 && r.err.contains("unshare")))
        GTEST_SKIP() << "no network namespace here: " << r.err.toStdString();
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("codec_name=h264\n")) << r.out.toStdString();
    const QRegularExpression counts("nb_read_frames=(\\d+)");
    auto it = counts.globalMatch(QString::fromUtf8(r.out));
    int streams = 0;
    while (it.hasNext()) {
        EXPECT_GE(it.next().captured(1).toInt(), 10);
        ++streams;
    }
    EXPECT_EQ(streams, 2);
}

TEST(RecorderRtspLive, UnicastUdpIsAnsweredWithServerPorts)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_01");
    ASSERT_EQ(client.request("DESCRIBE", url).status, 200);
    const rtsp_reply r = client.request("SETUP", url + "/trackID=0",
                                        {"Transport: RTP/AVP;unicast;client_port=6970-6971"});
    ASSERT_EQ(r.status, 200);
    // The reply must repeat the client's pair and put the server's ports right after it. Nothing
    // is bound to 6970 here, as no PLAY follows.
    EXPECT_TRUE(r.header("transport").contains(";client_port=6970-6971;server_port="));
}

} // namespace
