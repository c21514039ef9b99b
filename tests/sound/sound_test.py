#!/usr/bin/python3
"""What a reader hears: the installed player run under a virtual display with a private sound
server (PulseAudio, or PipeWire with its PulseAudio server) whose only sink is a null sink; what
reaches that sink is recorded from its monitor and checked: which sections sounded, in which
order and for how long, and every silence between them.

    sound_test.py pulseaudio|pipewire TONE_BOOK CD_IMAGE

A sound server that does not start fails the suite: it is never skipped."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

from speechd_capture import wait_for

SERVER = sys.argv[1]
TONE_BOOK = sys.argv[2]
CD_IMAGE = sys.argv[3]
del sys.argv[1:4]
PREFIX = os.environ["ORVALLE_PREFIX"]
ARTIFACTS = os.environ["ORVALLE_ARTIFACTS"]
SAMPLE_BOOK = os.path.join(PREFIX, "share", "orvalle-daisy", "sample-book")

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


def tones(data, rate, candidates):
    """The tones heard, in order, as [frequency, seconds]: each 20 ms of sound is given the
    nearest of `candidates` by its zero crossings; runs of one tone are joined, and a silence
    ends a run (a tone heard on after a pause is a run of its own)."""
    step = rate // 50
    heard = []
    after_silence = True
    for i in range(0, len(data) - step + 1, step):
        chunk = data[i:i + step]
        if (sum(x * x for x in chunk) / step) ** 0.5 < SILENT:
            after_silence = True
            continue
        crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
        frequency = min(candidates, key=lambda f: abs(f - crossings * 50 / 2))
        if heard and heard[-1][0] == frequency and not after_silence:
            heard[-1][1] += 0.02
        else:
            heard.append([frequency, 0.02])
        after_silence = False
    # A frame that straddles two tones, or the speed filter's first moment, may be taken for
    # another tone: runs of less than 60 ms go.
    return [[f, round(s, 2)] for f, s in heard if s > 0.05]


class SoundServer:
    """A private PulseAudio or PipeWire whose default sink is the null sink "rec"."""

    def __init__(self, kind, folder):
        self.processes = []
        self.log = open(os.path.join(ARTIFACTS, "server-%s.log" % kind), "w")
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
            self._start("pipewire-pulse")
            wait_for(self._answers, what="pipewire-pulse")
            subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=rec"], check=True,
                           capture_output=True)
            # The session manager takes a moment to see the new sink.
            wait_for(lambda: subprocess.run(["pactl", "set-default-sink", "rec"], capture_output=True).returncode == 0,
                     what="the null sink made the default")
        else:
            self._start("pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                        "-L", "module-native-protocol-unix", "-L", "module-null-sink sink_name=rec",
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
    """What reaches the null sink, from now until stop()."""

    def __init__(self, name):
        self.path = os.path.join(ARTIFACTS, "%s-%s.wav" % (SERVER, name))
        self.process = subprocess.Popen(["parec", "-d", "rec.monitor", "--file-format=wav", "--format=s16le",
                                         "--rate=%d" % RATE, "--channels=1", "--latency-msec=%d" % RECORDING_LATENCY_MS[SERVER],
                                         self.path])
        time.sleep(0.3)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(10)
        return samples(self.path)[0]


class Player:
    """The installed OrvalleDaisy on a disc, under the virtual display, heard through the sink."""

    def __init__(self, *arguments):
        env = dict(os.environ, QUILLO_CD_DRIVES="")
        for name in ("QT_QPA_PLATFORM", "QUILLO_AUDIO_SINK", "QUILLO_DISC_ARGUMENTS"):
            env.pop(name, None)
        # A virtual display may refuse a connection for a moment under load: the player is then
        # started again once it answers; any other early exit fails the test.
        for attempt in range(3):
            wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0,
                     what="the virtual display")
            self.errors = tempfile.NamedTemporaryFile(prefix="player-", suffix=".log", dir=ARTIFACTS, delete=False)
            self.process = subprocess.Popen([os.path.join(PREFIX, "bin", "OrvalleDaisy"), *arguments], env=env,
                                            stdout=subprocess.PIPE, stderr=self.errors, text=True)
            self.errors.close()
            try:
                self.window = wait_for(self._window, what="the player's window")
                return
            except AssertionError:
                with open(self.errors.name, encoding="utf-8", errors="replace") as log:
                    refused = "could not connect to display" in log.read()
                self.quit()
                if not refused or attempt == 2:
                    raise
                time.sleep(2)

    def _window(self):
        if self.process.poll() is not None:
            raise AssertionError("the player exited with %s" % self.process.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "Orvalle"], capture_output=True, text=True).stdout.split()
        return found[-1] if found else None

    def keys(self, *keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.2)

    def wait_status(self, text, timeout=30):
        """Reads the printed status lines (--print-status) until one is `text`."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            seen.append(line.strip())
            if line.strip() == text:
                return seen
        raise AssertionError("no status %r; the player said %r" % (text, seen))

    def finish(self):
        """Waits for the player to leave by itself (--quit-at-end); returns its exit status."""
        try:
            return self.process.wait(60)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()

    def quit(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(20)
        self.process.stdout.close()


class Heard(unittest.TestCase):
    server = None
    # The tones of the book "mp3-files": sections 1 to 3 are 2 s each of a.mp3, 4 to 6 of b.mp3.
    TONES = [330, 550, 770, 990, 1210, 1430]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="sound-")
        cls.server = SoundServer(SERVER, cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def listen(self, name, *arguments, keys=(), until_status=None, seconds=None):
        """Starts the player, types `keys`, and records until it leaves at the end
        (--quit-at-end), or for `seconds`."""
        player = Player("--print-status", "--quit-at-end", *arguments)
        recording = Recording(name)
        try:
            if keys:
                player.keys(*keys)
            if seconds is not None:
                time.sleep(seconds)
                player.quit()
            else:
                self.assertEqual(player.finish(), 0, "the player's exit status")
        finally:
            player.quit()
            heard = recording.stop()
        return heard

    def assertNoSilence(self, heard, allowed_ms=ADDED_SILENCE_MS):
        found = [s for s in silences(loudness(heard, RATE)) if s[1] > allowed_ms]
        self.assertEqual(found, [], "silences (start, length in ms) between the first sound and the last")

    def assertTones(self, heard, expected, seconds):
        got = tones(heard, RATE, self.TONES)
        self.assertEqual([f for f, _ in got], expected, "the tones heard, in order: %s" % got)
        # The first and the last may be cut by the recording's start and the player's exit.
        for frequency, length in got[1:-1]:
            self.assertAlmostEqual(length, seconds, delta=0.05, msg="how long %d Hz sounded: %s" % (frequency, got))

    def test_sections_across_two_files_in_order_without_a_gap(self):
        # Enter on section 2: 2 and 3 from a.mp3, then b.mp3 from its start.
        heard = self.listen("two-files", os.path.join(TONE_BOOK, "mp3-files"),
                            keys=("alt+t", "End") + ("Up",) * 4 + ("Return",))
        self.assertTones(heard, [550, 770, 990, 1210, 1430], 2.0)
        self.assertNoSilence(heard)

    def test_twice_the_speed_across_a_change_of_file(self):
        heard = self.listen("speed", os.path.join(TONE_BOOK, "mp3-files"),
                            keys=("alt+t", "End") + ("Up",) * 3 + ("ctrl+Up",) * 10 + ("Return",))
        # The pitch is kept: the same tones, each for half the time.
        self.assertTones(heard, [770, 990, 1210, 1430], 1.0)
        self.assertNoSilence(heard)

    def test_pause_and_resume_lose_nothing(self):
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "mp3-files"))
        recording = Recording("pause")
        try:
            player.keys("alt+t", "End", "Up", "Return")
            player.wait_status("Playing - Five")
            time.sleep(1.0)
            player.keys("space")
            player.wait_status("Paused - Five")
            time.sleep(1.0)
            player.keys("space")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        got = tones(heard, RATE, self.TONES)
        # Section 5 sounds in two parts with the pause between them, then section 6.
        self.assertEqual([f for f, _ in got], [1210, 1210, 1430], got)
        levels = loudness(heard, RATE)
        pauses = [s for s in silences(levels) if s[1] > ADDED_SILENCE_MS]
        self.assertEqual(len(pauses), 1, "one silence, the pause: %s" % pauses)
        self.assertGreater(pauses[0][1], 500, pauses)
        # Nothing played before the pause is played again or lost: the two sections sound for
        # their 4 s, measured on the 10 ms grid (a grain at each of the four edges: the first
        # sound, the pause's two ends, the last sound).
        loud = [i for i, level in enumerate(levels) if level >= SILENT]
        sounding = (loud[-1] + 1 - loud[0]) * 10 - pauses[0][1]
        self.assertAlmostEqual(sounding, 4000, delta=4 * GRAIN_MS, msg="ms of sound: %s" % got)

    def test_a_narrated_book_with_a_file_a_section_has_only_its_own_silences(self):
        # The sample book: three sections spoken into an MP3 file each, played whole.
        heard = loudness(self.listen("narrated", "--play", SAMPLE_BOOK), RATE)
        own = []
        for name in ("s01", "s02", "s03"):
            # Decoded as the player decodes it, with the decoder's own lead-in.
            decoded = os.path.join(self.folder, name + ".wav")
            subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + os.path.join(SAMPLE_BOOK, name + ".mp3"),
                            "!", "decodebin", "!", "audioconvert", "!", "audioresample", "!",
                            "audio/x-raw,rate=%d,channels=1,format=S16LE" % RATE, "!", "wavenc", "!",
                            "filesink", "location=" + decoded], check=True)
            data, rate = samples(decoded)
            # As loud as the player plays it: at its volume of 50.
            own.append([level * 0.5 for level in loudness(data, rate)])
        files = own[0] + own[1] + own[2]
        first_sound = next(i for i, level in enumerate(files) if level >= SILENT) * 10
        changes = [len(own[0]) * 10 - first_sound, (len(own[0]) + len(own[1])) * 10 - first_sound]

        def silence_at(found, at):
            return max([length for start, length in found if start - 50 <= at <= start + length + 50], default=0)
        heard_silences, own_silences = silences(heard), silences(files)
        for change in changes:
            self.assertLessEqual(silence_at(heard_silences, change),
                                 silence_at(own_silences, change) + ADDED_SILENCE_MS + GRAIN_MS,
                                 "the silence at the change of file %d ms after the first sound" % change)
        # Nothing added and nothing lost anywhere: the book lasts as long as its files.
        loud = [i for i, level in enumerate(heard) if level >= SILENT]
        own_loud = [i for i, level in enumerate(files) if level >= SILENT]
        self.assertAlmostEqual((loud[-1] - loud[0]) * 10, (own_loud[-1] - own_loud[0]) * 10,
                               delta=2 * ADDED_SILENCE_MS + GRAIN_MS, msg="from the first sound to the last, ms")

    def test_a_cd_images_tracks_in_a_row(self):
        heard = self.listen("cd", "--play", CD_IMAGE)
        got = tones(heard, RATE, [220, 440, 660])
        self.assertEqual([f for f, _ in got], [220, 440, 660], got)
        self.assertAlmostEqual(got[1][1], 1.0, delta=0.05, msg=got)
        self.assertNoSilence(heard)


if __name__ == "__main__":
    unittest.main(verbosity=2)
