#!/usr/bin/env python3
"""Start, play and stop a recording many times through a decoder library's exports and report
the runs whose position stands still, with a stack dump of every thread (gdb) for each.

    scripts/playback_stall_stress.py --library build/decoder/toskdecoder/libTOSKDecoder.so \
        --recording d1.rec --runs 25 [--server] [--load 2] [--dumps DIR]

The library is TOSKDecoder (QEL_ exports, four panes) or QelDecoder (a sync group of the one
file). --server plays into a private PulseAudio server with a null sink nobody records (started
in a temporary folder and ended afterwards); without it the sound output is the null sink.
--load starts that many busy processes for the duration. Panes are plain handles without
windows. Exit status 1 when a run stalled.
"""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

PANES = [0x51010, 0x51020, 0x51030, 0x51040]


class Tosk:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.QEL_InitDecoder.argtypes = [ctypes.c_wchar_p]
        self.lib.QEL_OpenFile.argtypes = [ctypes.c_wchar_p, ctypes.c_void_p] + [ctypes.c_void_p] * 4

    def start(self, recording):
        if not self.lib.QEL_InitDecoder(None):
            raise RuntimeError("QEL_InitDecoder failed")
        if not self.lib.QEL_OpenFile(recording, None, *PANES):
            raise RuntimeError("QEL_OpenFile failed")
        self.lib.QEL_Play()

    def position(self):
        return self.lib.QEL_GetPlayPos()

    def stop(self):
        self.lib.QEL_Stop()
        self.lib.QEL_CloseFile()
        self.lib.QEL_ReleaseDecoder()


class Qel:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.QELNET_SyncGroup_AddFile.argtypes = [
            ctypes.c_int, ctypes.c_wchar_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        self.margins = (ctypes.c_int * 4)(0, 0, 0, 0)
        self.group = 0

    def start(self, recording):
        if not self.lib.QELNET_Decoder_Init():
            raise RuntimeError("QELNET_Decoder_Init failed")
        self.group = self.lib.QELNET_SyncGroup_Create()
        if self.lib.QELNET_SyncGroup_AddFile(self.group, recording, PANES[0],
                                             ctypes.addressof(self.margins), None) != 1:
            raise RuntimeError("QELNET_SyncGroup_AddFile failed")
        self.lib.QELNET_SyncGroup_Play(self.group)
        self.lib.QELNET_SyncGroup_SetActive(self.group, 1)

    def position(self):
        return self.lib.QELNET_SyncGroup_GetPos(self.group)

    def stop(self):
        self.lib.QELNET_SyncGroup_Stop(self.group)
        self.lib.QELNET_SyncGroup_Destroy(self.group)
        self.lib.QELNET_Decoder_Cleanup()


def start_server(folder):
    socket = os.path.join(folder, "pa.sock")
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--disable-shm=yes", "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket,
         "-L", "module-null-sink sink_name=stress format=s16le rate=8000 channels=1"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(socket):
            break
        time.sleep(0.01)
    os.environ.update(XDG_RUNTIME_DIR=folder, HOME=folder, PULSE_SERVER="unix:" + socket,
                      QEL_SOUND_OUTPUT="server")
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--recording", required=True)
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--seconds", type=float, default=3.0, help="play time of each run")
    parser.add_argument("--stall", type=float, default=1.6,
                        help="seconds without a position change that count as a stall")
    parser.add_argument("--server", action="store_true")
    parser.add_argument("--load", type=int, default=0)
    parser.add_argument("--dumps", default=None, help="folder for the stack dumps")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="stall-stress-")
    dumps = args.dumps or folder
    server = start_server(folder) if args.server else None
    if not args.server:
        os.environ.setdefault("QEL_SOUND_OUTPUT", "null")
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
    player = Tosk(args.library) if "TOSK" in os.path.basename(args.library) else Qel(args.library)
    stalls = 0
    try:
        for run in range(args.runs):
            player.start(os.path.abspath(args.recording))
            begin = time.monotonic()
            last, since = -1, begin
            while time.monotonic() - begin < args.seconds:
                position = player.position()
                if position != last:
                    last, since = position, time.monotonic()
                if time.monotonic() - since > args.stall:
                    stalls += 1
                    dump = os.path.join(dumps, "stall-%d.txt" % run)
                    with open(dump, "w") as out:
                        subprocess.run(["gdb", "-p", str(os.getpid()), "-batch", "-ex",
                                        "thread apply all bt 16"], stdout=out,
                                       stderr=subprocess.DEVNULL)
                    print("run %d: position stands still at %d s; threads in %s" % (run, last, dump))
                    break
                time.sleep(0.05)
            player.stop()
    finally:
        for p in load:
            p.kill()
            p.wait()
        if server:
            server.terminate()
            server.wait()
        if args.dumps or stalls == 0:
            shutil.rmtree(folder, ignore_errors=True)
    print("%d of %d runs stalled" % (stalls, args.runs))
    return 1 if stalls else 0


if __name__ == "__main__":
    sys.exit(main())
