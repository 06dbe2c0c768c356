#!/usr/bin/python3
"""How clients end when their X server goes away under the live view.

Rounds of: a private Xvfb, the fake browser, N clients (each in a folder of
its own) logged in to the stand-in recorder and playing its live streams for
a few seconds; then the X server is killed (SIGKILL) or terminated (SIGTERM),
half the rounds each. Prints every client's exit code or signal, whether it
wrote a crash dump, removed its socket, and its last log line, then a
summary. Run by hand:

    bench/display_loss.py BUILD_DIR [--rounds 8] [--clients 3] [--client PROGRAM]
"""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


def wait_for(cond, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


def request(path, obj, timeout=5.0):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    try:
        s.connect(path)
        s.sendall(json.dumps(obj).encode())
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
        return json.loads(reply or b"{}")
    except (OSError, ValueError):
        return {}
    finally:
        s.close()


class Client:
    def __init__(self, program, display, work):
        self.dir = tempfile.mkdtemp(dir=work)
        os.makedirs(self.dir + "/bin")
        os.makedirs(self.dir + "/tmp")
        self.program = self.dir + "/bin/LumiscopeClient"
        shutil.copy(program, self.program)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=self.dir, TMPDIR=self.dir + "/tmp")
        os.chmod(self.dir, 0o700)
        self.proc = subprocess.Popen([self.program, '{"Browser":0,"Title":"Loss page"}'],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = b""
        while not out.rstrip().endswith(b"}"):
            chunk = self.proc.stdout.read1(4096)
            if not chunk:
                break
            out += chunk
        self.report = json.loads(out or b"{}")
        self.socket = self.dir + "/tmp/" + self.report.get("LocalServerName", "none")

    def log(self):
        text = b""
        for f in sorted(glob.glob(self.dir + "/bin/log/C*.log")):
            with open(f, "rb") as fh:
                text += fh.read()
        return text

    def start_live(self, ports):
        login = {"UserName": "admin", "Password": "admin", "DeviceIp": "127.0.0.1",
                 "FlinkPort": ports["flink"], "HttpPort": ports["api"], "ChnNum": 4,
                 "LiveNum": 4}
        request(self.socket, {"Command": 3, "Data": login})
        rights = [{"PlayAuth": True, "CaptureAuth": True, "PtzAuth": True}] * 4
        request(self.socket, {"Command": 210, "Data": {"ChnList": rights}})
        request(self.socket, {"Command": 302, "Data": {"X": 0, "Y": 0, "W": 640, "H": 360}})
        request(self.socket, {"Command": 301, "Data": {"Visible": True}})
        request(self.socket, {"Command": 100, "Module": 0})


def remove_server_files(display, pid):
    """A killed server leaves its lock file and socket behind."""
    num = display[1:]
    lock = "/tmp/.X%s-lock" % num
    try:
        with open(lock) as fh:
            if fh.read().strip() != str(pid):
                return
    except OSError:
        return
    for leftover in (lock, "/tmp/.X11-unix/X" + num):
        try:
            os.remove(leftover)
        except OSError:
            pass


def run_round(r, sig, args, build, program, work, ports):
    rows = []
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    env = dict(os.environ, DISPLAY=display)
    browser = subprocess.Popen(
        [build + "/tools/fake-browser", "--class", "Chrome_WidgetWin_1", "--title",
         "Loss page - Chromium", "--geometry", "900x700+0+0", "--child-class",
         "Chrome_RenderWidgetHostHWND"], env=env, stdin=subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    browser.stdout.readline()
    clients = [Client(program, display, work) for _ in range(args.clients)]
    try:
        for c in clients:
            c.start_live(ports)
        for c in clients:
            wait_for(lambda: b"]:Live start." in c.log(), 10)
        time.sleep(args.play_seconds)
        killed_at = time.monotonic()
        os.kill(xvfb.pid, sig)
        for c in clients:
            try:
                c.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                c.proc.kill()
                c.proc.wait()
            ended_ms = (time.monotonic() - killed_at) * 1000
            code = c.proc.returncode
            lines = c.log().split(b"\n")
            last = lines[-2] if len(lines) >= 2 else b""
            rows.append({
                "round": r + 1, "signal": sig.name,
                "exit": code if code >= 0 else "signal %d" % -code,
                "dump": bool(glob.glob(c.dir + "/bin/log/*.dmp")),
                "socket_left": os.path.exists(c.socket),
                "ended_ms": round(ended_ms),
                "last_line_bytes": len(last),
                "last_line": last[:90].decode("utf-8", "replace").rstrip("\r"),
            })
            print(json.dumps(rows[-1], ensure_ascii=False), flush=True)
    finally:
        for c in clients:
            if c.proc.poll() is None:
                c.proc.kill()
                c.proc.wait()
        if xvfb.poll() is None:
            xvfb.kill()
        xvfb.wait()
        browser.kill()
        browser.wait()
        remove_server_files(display, xvfb.pid)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=8)
    ap.add_argument("--clients", type=int, default=3)
    ap.add_argument("--client", default=None)
    ap.add_argument("--play-seconds", type=float, default=3.0)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.abspath(args.client or build + "/stage/bin/LumiscopeClient")
    work = tempfile.mkdtemp(prefix="display-loss-")
    recorder = subprocess.Popen(
        [build + "/tools/lumi_recorder", "--port", "0", "--channels", "4",
         "--media-dir", build + "/tools/media"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    results = []
    try:
        ports = {}
        for _ in range(10):
            line = recorder.stdout.readline().decode()
            m = re.search(r"stream protocol on [\d.]+:(\d+)", line)
            if m:
                ports["flink"] = int(m.group(1))
            m = re.search(r"recorder api port (\d+)", line)
            if m:
                ports["api"] = int(m.group(1))
            if len(ports) == 2 or not line:
                break
        if len(ports) != 2:
            print("no recorder:", line)
            return 1
        for r in range(args.rounds):
            sig = signal.SIGKILL if r < args.rounds // 2 else signal.SIGTERM
            results += run_round(r, sig, args, build, program, work, ports)
    finally:
        recorder.kill()
        recorder.wait()
        shutil.rmtree(work, ignore_errors=True)
    codes = {}
    for row in results:
        codes[str(row["exit"])] = codes.get(str(row["exit"]), 0) + 1
    print("clients:", len(results), "exit codes:", codes,
          "dumps:", sum(r["dump"] for r in results),
          "sockets left:", sum(r["socket_left"] for r in results),
          "ended within ms: %d-%d" % (min(r["ended_ms"] for r in results),
                                       max(r["ended_ms"] for r in results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
