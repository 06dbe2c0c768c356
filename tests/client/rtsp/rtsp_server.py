#!/usr/bin/python3
"""GStreamer's RTSP server on a system-chosen port, serving an H.264 or H.265
elementary stream at /stream, for the RTSP client tests.

Prints "PORT <n>" once it listens and one line "REQUEST <METHOD>" for each
request it handled, so a test can see what reached the server."""
import argparse
import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--media", help="clip to serve (not needed with --encode-slices)")
    ap.add_argument("--codec", choices=["h264", "h265"], default="h264")
    ap.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--backchannel", action="store_true",
                    help="ONVIF server with a PCMU back channel")
    ap.add_argument("--port", default="0", help="port to listen on (0: system-chosen)")
    ap.add_argument("--aggregate", action="store_true",
                    help="payloader aggregation (STAP-A / AP)")
    ap.add_argument("--encode-slices", type=int, default=0,
                    help="encode H.264 in the server with x264, this many slices a picture")
    ap.add_argument("--pictures", type=int, default=50, help="with --encode-slices")
    ap.add_argument("--bframes", type=int, default=0, help="with --encode-slices")
    ap.add_argument("--repeat-sets", action="store_true",
                    help="with --encode-slices: the payloader sends the parameter sets in front "
                         "of every key picture's slices (config-interval=-1)")
    args = ap.parse_args()
    if not args.media and not args.encode_slices:
        ap.error("--media or --encode-slices is needed")

    Gst.init(None)
    # An elementary stream read from a file carries no timestamps; the same
    # bitstream in Matroska at 25 frames/s does, and plays at its pace.
    tmp = tempfile.TemporaryDirectory()
    clip = os.path.join(tmp.name, "clip.mkv")
    if args.encode_slices:
        pass  # encoded live below
    elif args.media.endswith(".mkv"):
        clip = args.media  # already timed (B frames need it)
    else:
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                        "-framerate", "25", "-i", args.media, "-c", "copy", clip], check=True)
    pay = "rtph264pay" if args.codec == "h264" else "rtph265pay"
    parse = "h264parse" if args.codec == "h264" else "h265parse"
    agg = " aggregate-mode=zero-latency" if args.aggregate else ""
    # The clips carry their parameter sets in band; the payloader adds none,
    # so the packets hold exactly the clip's NAL units.
    video = (f"filesrc location={clip} ! matroskademux ! {parse} ! "
             f"{pay} name=pay0 pt=96 config-interval=0{agg}")
    if args.encode_slices:
        # Each client gets its own pipeline, so its stream begins with the
        # first picture: delimiter, parameter sets, x264's SEI and the slices.
        x264 = f"option-string=slices={args.encode_slices}"
        interval = -1 if args.repeat_sets else 0
        video = (f"videotestsrc is-live=true num-buffers={args.pictures} ! "
                 "video/x-raw,width=320,height=240,framerate=25/1 ! "
                 f"x264enc {x264} key-int-max=25 bframes={args.bframes} ! "
                 f"rtph264pay name=pay0 pt=96 config-interval={interval}{agg}")
    if args.backchannel:
        server = GstRtspServer.RTSPOnvifServer.new()
        factory = GstRtspServer.RTSPOnvifMediaFactory.new()
        factory.set_launch(
            f"( {video} audiotestsrc is-live=true ! mulawenc ! rtppcmupay name=pay1 )")
        factory.set_backchannel_launch(
            "( capsfilter caps=\"application/x-rtp, media=audio, payload=0, "
            "clock-rate=8000, encoding-name=PCMU\" name=depay_backchannel ! "
            "rtppcmudepay ! fakesink async=false )")
        factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia)
    else:
        server = GstRtspServer.RTSPServer.new()
        factory = GstRtspServer.RTSPMediaFactory.new()
        factory.set_launch(f"( {video} )")
    server.set_service(args.port)

    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth.new()
        token = GstRtspServer.RTSPToken.new()
        token.set_string("media.factory.role", "user")
        if args.auth == "basic":
            basic = GstRtspServer.RTSPAuth.make_basic(args.user, args.password)
            auth.add_basic(basic, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        else:
            auth.add_digest(args.user, args.password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        server.set_auth(auth)
        factory.add_role_from_structure(Gst.Structure.new_from_string(
            "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))

    server.get_mount_points().add_factory("/stream", factory)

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
