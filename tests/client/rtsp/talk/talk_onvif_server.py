#!/usr/bin/python3
"""GStreamer's ONVIF RTSP server on a system-chosen port, serving the talk URL
of channels 1 to 16 (/audioback/ch_NN/type_g711u): H.264 video, PCMU camera sound
(a tone) and a PCMU back channel (PCMA with --law pcma, L16 with --law l16), whose decoded samples (S16LE, 8000 Hz,
mono) are written to --out.

Prints "PORT <n>" once it listens, one line "REQUEST <METHOD>" for each
request it handled, and "BACKCHANNEL <bytes>" once a second while back-channel
samples arrive. With --count-audio it prints "AUDIO <n>" as the camera sound's
n-th RTP packet (40 ms) of the session leaves its payloader, before it is sent."""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def count_audio(media):
    """Counts the camera sound packets of this media, one session's."""
    sent = [0]

    def on_packets(_pad, info):
        if info.type & Gst.PadProbeType.BUFFER_LIST:
            sent[0] += info.get_buffer_list().length()
        else:
            sent[0] += 1
        say(f"AUDIO {sent[0]}")
        return Gst.PadProbeReturn.OK

    pay = media.get_element().get_by_name("pay1")
    pay.get_static_pad("src").add_probe(
        Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, on_packets)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--tone", type=float, default=440.0, help="camera tone in Hz")
    ap.add_argument("--law", choices=("pcmu", "pcma", "l16"), default="pcmu",
                    help="coding of the back channel")
    ap.add_argument("--count-audio", action="store_true",
                    help="print a line for each camera sound packet")
    args = ap.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPOnvifServer.new()
    factory = GstRtspServer.RTSPOnvifMediaFactory.new()
    # 40 ms per camera sound packet: 320 G.711 bytes, as a camera sends.
    factory.set_launch(
        "( videotestsrc is-live=true ! video/x-raw,width=320,height=180,framerate=25/1 ! "
        "x264enc tune=zerolatency key-int-max=25 speed-preset=ultrafast ! "
        "rtph264pay name=pay0 pt=96 config-interval=1 "
        f"audiotestsrc is-live=true freq={args.tone} ! audio/x-raw,rate=8000,channels=1 ! "
        "mulawenc ! rtppcmupay name=pay1 min-ptime=40000000 max-ptime=40000000 )")
    # The back channel's sink must not wait for preroll, or nothing arrives.
    payload, name, decode = {
        "pcmu": (0, "PCMU", "rtppcmudepay ! mulawdec"),
        "pcma": (8, "PCMA", "rtppcmadepay ! alawdec"),
        "l16": (97, "L16", "rtpL16depay ! audioconvert"),
    }[args.law]
    extra = ", channels=1" if args.law == "l16" else ""
    factory.set_backchannel_launch(
        f"( capsfilter caps=\"application/x-rtp, media=audio, payload={payload}, "
        f"clock-rate=8000, encoding-name={name}{extra}\" name=depay_backchannel ! "
        f"{decode} ! identity name=counter ! "
        f"filesink location={args.out} async=false sync=false buffer-mode=unbuffered )")
    factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia)
    if args.count_audio:
        factory.connect("media-configure", lambda _f, media: count_audio(media))
    factory.set_shared(False)
    server.set_service("0")
    for channel in range(1, 17):
        server.get_mount_points().add_factory(f"/audioback/ch_{channel:02d}/type_g711u", factory)

    def on_client(_server, client):
        for method in ("options", "describe", "setup", "play", "teardown", "get-parameter",
                       "set-parameter", "pause"):
            client.connect(f"{method}-request",
                           lambda _c, _ctx, m=method: say("REQUEST " + m.upper().replace("-", "_")))

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        say("ERROR attach")
        return 1
    say(f"PORT {server.get_bound_port()}")
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
