"""What reaches a sound server's sink, recorded and measured: a private PulseAudio or PipeWire
(with its PulseAudio server) whose default sink is the null sink "rec", a recording of its monitor,
and the loudness, silences and tones in it. The sound suite and the benchmark share it."""
import os
import signal
import struct
import subprocess
import time
import wave

from speechd_capture import wait_for

RATE = 16000            # the recording: 16 kHz mono
FRAME = RATE // 100     # loudness every 10 ms
SILENT = 0.01           # RMS below this is silence
# What the recorder asks of each server. pipewire-pulse's monitor, read every 10 ms, drops
# pieces of what the sink plays now and then (clicks inside a steady tone, nowhere near a change
# of file); PulseAudio's, read every 50 ms, records 140-180 ms less around a pause (the sink's
# buffer taken back when the stream is corked; PipeWire at 50 ms records it all): each is
# recorded the way it records whole.
RECORDING_LATENCY_MS = {"pulseaudio": 10, "pipewire": 50}
# The most silence a change of file may add to the files' own, and the recording's grain.
ADDED_SILENCE_MS = 20
GRAIN_MS = 10


def samples(path):
    """A WAV file's first channel as floats, and its rate."""
    with wave.open(path) as w:
        channels, rate, count = w.getnchannels(), w.getframerate(), w.getnframes()
        data = struct.unpack("<%dh" % (count * channels), w.readframes(count))[::channels]
    return [x / 32768.0 for x in data], rate


def loudness(data, rate):
    """RMS of each 10 ms."""
    step = rate // 100
    return [(sum(x * x for x in data[i:i + step]) / step) ** 0.5 for i in range(0, len(data) - step + 1, step)]


def silences(levels):
    """(start_ms, length_ms) of each silence between the first sound and the last, the start
    counted from the first sound."""
    loud = [i for i, level in enumerate(levels) if level >= SILENT]
    found, run = [], None
    for i in range(loud[0], loud[-1] + 1) if loud else []:
        if levels[i] < SILENT:
            run = i if run is None else run
        elif run is not None:
            found.append(((run - loud[0]) * 10, (i - run) * 10))
            run = None
    return found


def dropouts(data, rate):
    """Seconds from the first sound at which 5 ms between the first sound and the last are
    silent: a break too short for the loudness every 10 ms, heard as a click in a voice."""
    step = rate // 200
    levels = [(sum(x * x for x in data[i:i + step]) / step) ** 0.5 for i in range(0, len(data) - step + 1, step)]
    loud = [i for i, level in enumerate(levels) if level >= SILENT]
    return [round((i - loud[0]) * 0.005, 3) for i in range(loud[0], loud[-1]) if levels[i] < SILENT] if loud else []


def tones(data, rate, candidates):
    """The tones heard, in order, as [frequency, seconds]: each 20 ms of sound is given the
    nearest of `candidates` by its zero crossings; runs of one tone are joined, and a silence
    ends a run (a tone heard on after a pause is a run of its own). A frame that straddles a
    change of tone sounds between the two (or, near the change, like either): it joins neither,
    and the change is put in the middle of such frames, so that a run is as long as its tone
    sounded and not a frame or two longer or shorter by where the frames fell."""
    step = rate // 50
    runs = []  # [frequency, first clear frame, last clear frame, after a silence]
    after_silence = True
    unclear = 0
    for n, i in enumerate(range(0, len(data) - step + 1, step)):
        chunk = data[i:i + step]
        if (sum(x * x for x in chunk) / step) ** 0.5 < SILENT:
            after_silence = True
            unclear = 0
            continue
        crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
        heard = crossings * 50 / 2
        frequency = min(candidates, key=lambda f: abs(f - heard))
        # A tone of f Hz crosses zero 2f/50 times in 20 ms, give or take one: a frame a
        # crossing further from it holds something else as well.
        if abs(frequency - heard) > 25:
            unclear += 1
            continue
        if runs and runs[-1][0] == frequency and not after_silence:
            runs[-1][2] = n
        else:
            runs.append([frequency, n, n, after_silence])
        after_silence = False
        unclear = 0
    seconds = []
    for k, (frequency, first, last, fresh) in enumerate(runs):
        start = first if fresh or k == 0 else (runs[k - 1][2] + 1 + first) / 2
        end = last + 1 if k + 1 == len(runs) or runs[k + 1][3] else (last + 1 + runs[k + 1][1]) / 2
        seconds.append([frequency, (end - start) * 0.02])
    # The speed filter's first moment may be taken for another tone: runs of less than 60 ms go.
    return [[f, round(s, 2)] for f, s in seconds if s > 0.05]


class SoundServer:
    """A private PulseAudio or PipeWire whose default sink is the null sink "rec"; a second one,
    "other", is the output called "Headset"."""

    def __init__(self, kind, log):
        self.processes = []
        self.log = open(log, "w")
        try:
            self._start_server(kind)
        except Exception:
            self.stop()
            raise

    def _start_server(self, kind):
        if kind == "pipewire":
            # On the session bus of the suite's private session.
            self._start("pipewire")
            wait_for(lambda: os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0")),
                     what="pipewire")
            self._start("wireplumber")
            # A client that asks before the server has made its folder makes the folder itself
            # (libpulse does), and pipewire-pulse may then refuse to start: nothing asks it
            # before its socket is there, and one that left at its start is started again.
            socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "pulse", "native")
            for attempt in range(3):
                self._start("pipewire-pulse")
                server = self.processes[-1]
                wait_for(lambda: os.path.exists(socket) or server.poll() is not None, what="pipewire-pulse")
                if server.poll() is None:
                    break
            wait_for(self._answers, what="pipewire-pulse")
            subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=rec"], check=True,
                           capture_output=True)
            subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=other",
                            "sink_properties=device.description=Headset"], check=True, capture_output=True)
            # The session manager takes a moment to see the new sink.
            wait_for(lambda: subprocess.run(["pactl", "set-default-sink", "rec"], capture_output=True).returncode == 0,
                     what="the null sink made the default")
        else:
            self._start("pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                        "-L", "module-native-protocol-unix", "-L", "module-null-sink sink_name=rec",
                        "-L", "module-null-sink sink_name=other sink_properties=device.description=Headset",
                        "-L", "module-always-sink")
            wait_for(self._answers, what="pulseaudio")
        wait_for(lambda: "rec" in subprocess.run(["pactl", "get-default-sink"], capture_output=True,
                                                 text=True).stdout, what="the null sink as default")
        # A silent stream keeps the null sink running, so that silence is recorded as silence.
        self._start("sh", "-c", "exec pacat -d rec --raw --format=s16le --rate=16000 --channels=1 </dev/zero")

    def _start(self, *command):
        self.processes.append(subprocess.Popen(command, stdout=self.log, stderr=self.log))

    def _answers(self):
        return subprocess.run(["pactl", "info"], capture_output=True).returncode == 0

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.log.close()


class Recording:
    """What reaches the null sink `sink` of a `server` ("pulseaudio" or "pipewire"), from now
    until stop(), into the WAV file `path`: mixed down to one channel, or, `channels=2`, the
    first of the sink's own two, at the level it was played (a mix down adds 3 dB)."""

    def __init__(self, server, path, sink="rec", channels=1):
        self.path = path
        self.channels = channels
        self.process = subprocess.Popen(["parec", "-d", sink + ".monitor", "--file-format=wav", "--format=s16le",
                                         "--rate=%d" % RATE, "--channels=%d" % channels, "--latency-msec=%d" % RECORDING_LATENCY_MS[server],
                                         self.path])
        time.sleep(0.3)

    def so_far(self):
        """What has been recorded until now (the WAV file is written as it goes)."""
        with open(self.path, "rb") as f:
            head = f.read(4096)
            start = head.find(b"data")
            if start < 0:
                return []
            f.seek(start + 8)
            raw = f.read()
        raw = raw[:len(raw) // (2 * self.channels) * 2 * self.channels]
        return [x / 32768.0 for x in struct.unpack("<%dh" % (len(raw) // 2), raw)][::self.channels]

    def wait_for_tone(self, frequency, candidates, timeout=60, lasting=0.0):
        """Waits until the last tone heard is `frequency`, one of `candidates`, and has sounded
        for `lasting` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            heard = tones(self.so_far()[-RATE:], RATE, candidates)
            if heard and heard[-1][0] == frequency and heard[-1][1] >= lasting:
                return
            time.sleep(0.05)
        raise AssertionError("%d Hz was not heard" % frequency)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(10)
        return samples(self.path)[0]


def decoded_loudness(audio, wav, volume=1.0):
    """The loudness of an audio file decoded as the player decodes it, lead-in and tail
    included, at the player's `volume` (1.0 whole); decoded into the WAV file `wav`."""
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + audio, "!", "decodebin", "!", "audioconvert",
                    "!", "audioresample", "!", "audio/x-raw,rate=%d,channels=1,format=S16LE" % RATE, "!", "wavenc",
                    "!", "filesink", "location=" + wav], check=True)
    data, rate = samples(wav)
    return [level * volume for level in loudness(data, rate)]


def silence_at(found, at):
    """The longest of the silences `found` (start, length in ms) that lies within 50 ms of `at`."""
    return max([length for start, length in found if start - 50 <= at <= start + length + 50], default=0)
