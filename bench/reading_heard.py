#!/usr/bin/env python3
"""What the sound server plays, measured: a private PulseAudio or PipeWire (with its PulseAudio
server) whose only sink is a null sink, its monitor recorded while `reading_sound --heard` reads
the benchmark's books through the default sink. Run inside a private session (its own runtime
folder and D-Bus), as bench/run.py does:

    reading_heard.py SERVER BUILD_DIR TONES_FOLDER WORK_FOLDER

TONES_FOLDER holds the books bench/run.py makes: file-a-section/ (ten one-second tones, a file
each), one-file/ (twenty twenty-second clips 30 s apart in one ten-minute file) and
spoken-between/ (a phrase without a recording before each of five one-second tones); the
narrated sample book is read too. Prints one JSON object of figures in milliseconds."""
import json
import os
import statistics
import subprocess
import sys

from heard import RATE, SILENT, Recording, SoundServer, decoded_loudness, loudness, silence_at, silences
from speechd_capture import start_dispatcher, stop

SERVER, BUILD, TONES, WORK = sys.argv[1:5]
READING_SOUND = os.path.join(BUILD, "bin", "reading_sound")
# The sample book: three sections spoken into an MP3 file each.
NARRATED = os.path.join(BUILD, "share", "orvalle-daisy", "sample-book")
SPEECH_HZ = 1500  # the sound played in place of speech; every recorded tone is lower


def record(name, what, book):
    recording = Recording(SERVER, os.path.join(WORK, "%s-%s.wav" % (SERVER, name)))
    try:
        subprocess.run([READING_SOUND, "--heard", what, book], check=True, timeout=300,
                       env=dict(os.environ, QUILLO_CD_DRIVES="", QUILLO_AUDIO_SINK=""))
    finally:
        data = recording.stop()
    return data


def spread(values):
    values = sorted(values)
    if not values:  # nothing of the kind was heard
        return {"median": None, "worst": None, "count": 0}
    return {"median": statistics.median(values), "worst": values[-1], "count": len(values)}


def change_of_file(name, book, audio_files):
    """Silence added at each change of file beyond the files' own lead-in and tail, reading
    `book` (its sections' files `audio_files`, in order) through."""
    heard = silences(loudness(record(name, "read", book), RATE))
    own = [decoded_loudness(audio, os.path.join(WORK, "own-%d.wav" % n)) for n, audio in enumerate(audio_files)]
    files = [level for levels in own for level in levels]
    first_sound = next(i for i, level in enumerate(files) if level >= SILENT) * 10
    own_silences = silences(files)
    added, at = [], 0
    for levels in own[:-1]:
        at += len(levels) * 10
        change = at - first_sound
        added.append(max(0, silence_at(heard, change) - silence_at(own_silences, change)))
    return spread(added)


def commands(name, what, count):
    """The silence each of `count` commands leaves in a steady tone (none heard counts 0)."""
    found = [length for _, length in silences(loudness(record(name, what, os.path.join(TONES, "one-file")), RATE))]
    return spread(found + [0] * max(0, count - len(found)))


def speech_and_back():
    """The silence from a recorded phrase to the next one said by speech, and back."""
    data = record("spoken-between", "read", os.path.join(TONES, "spoken-between"))
    levels = loudness(data, RATE)
    runs, start = [], None
    for i, level in enumerate(levels + [0]):
        if level >= SILENT and start is None:
            start = i
        elif level < SILENT and start is not None:
            if i - start >= 5:  # a run of at least 50 ms
                chunk = data[start * RATE // 100:i * RATE // 100]
                crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
                runs.append((start * 10, i * 10, crossings * 100 / (i - start) / 2 > (SPEECH_HZ + 1000) / 2))
            start = None
    to_speech = [b[0] - a[1] for a, b in zip(runs, runs[1:]) if not a[2] and b[2]]
    back = [b[0] - a[1] for a, b in zip(runs, runs[1:]) if a[2] and not b[2]]
    lead_in = next(i for i, level in enumerate(
        decoded_loudness(os.path.join(TONES, "spoken-between", "t1.mp3"), os.path.join(WORK, "lead.wav")))
        if level >= SILENT) * 10
    return {"to speech": spread(to_speech), "back to the recording": spread(back), "files' own lead-in": lead_in}


def main():
    os.makedirs(WORK, exist_ok=True)
    server = SoundServer(SERVER, os.path.join(WORK, "server-%s.log" % SERVER))
    try:
        speech_wav = os.path.join(WORK, "speech.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", "-b", "16", speech_wav, "synth", "0.5", "sine",
                        str(SPEECH_HZ), "vol", "0.3"], check=True)
        dispatcher = start_dispatcher(os.path.join(WORK, "spoken.txt"), WORK, then="paplay " + speech_wav)
        try:
            tones = os.path.join(TONES, "file-a-section")
            figures = {"change of file": change_of_file("file-a-section", tones,
                                                        [os.path.join(tones, "t%d.mp3" % n) for n in range(1, 11)]),
                       "change of file, narrated": change_of_file("narrated", NARRATED,
                                                                  [os.path.join(NARRATED, "s%02d.mp3" % n)
                                                                   for n in range(1, 4)]),
                       "far jump in a file": commands("jumps", "jumps", 6),
                       "next phrase in a file": commands("phrases", "phrases", 19),
                       "speech": speech_and_back()}
        finally:
            stop(dispatcher)
    finally:
        server.stop()
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
