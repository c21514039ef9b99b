"""speech-dispatcher for tests: its only output module writes each text it is given to a file,
one line an utterance, so that no sound card is needed and what would be heard can be read."""
import os
import subprocess
import time


def wait_for(condition, timeout=15.0, what="condition"):
    """Polls `condition` until it returns something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for %s" % what)


def start_dispatcher(spoken, log_dir, with_rate=False, seconds=0.0, screen_reader=False, then="",
                     with_settings=False):
    """Starts speech-dispatcher in XDG_RUNTIME_DIR writing to `spoken`: each line the text, or
    with `with_rate` the rate asked for, a space, then the text, or with `with_settings` the
    rate, pitch, volume and voice, each followed by a space, then the text. Each utterance takes `seconds`
    to "say", and runs the shell command `then` after it is written (a sound played in its
    place, say). `screen_reader` adds the symbol rules a screen reader relies on. Sets
    SPEECHD_ADDRESS for the programs started after it; returns the process."""
    runtime = os.environ["XDG_RUNTIME_DIR"]
    config = os.path.join(runtime, "speechd")
    os.makedirs(os.path.join(config, "modules"), exist_ok=True)
    open(spoken, "w").close()
    symbols = ('SymbolsPreproc "char"\nSymbolsPreprocFile "symbols.dic"\nSymbolsPreprocFile "orca.dic"\n'
               'SymbolsPreprocFile "orca-chars.dic"\n' if screen_reader else "")
    with open(os.path.join(config, "speechd.conf"), "w") as f:
        f.write('LogLevel 3\nLogDir "%s"\nDefaultLanguage "en"\nAudioOutputMethod "libao"\n%s'
                'AddModule "capture" "sd_generic" "capture.conf"\nDefaultModule capture\n' % (log_dir, symbols))
    # The module runs a shell command with the text in $DATA; dotconf unescapes \\ and \', so
    # the shell sees: printf '%s\n' '<text>' >> "<file>". One unit separator as the only
    # delimiter keeps an utterance on one line.
    if with_settings:
        command = r"""printf '%s %s %s %s %s\\n' \'$RATE\' \'$PITCH\' \'$VOLUME\' \'$VOICE\' \'$DATA\' >> \"SPOKEN\"""".replace("SPOKEN", spoken)
    elif with_rate:
        command = r"""printf '%s %s\\n' \'$RATE\' \'$DATA\' >> \"SPOKEN\"""".replace("SPOKEN", spoken)
    else:
        command = r"""printf '%s\\n' \'$DATA\' >> \"SPOKEN\"""".replace("SPOKEN", spoken)
    if seconds:
        command += "; sleep %s" % seconds
    if then:
        command += "; " + then
    with open(os.path.join(config, "modules", "capture.conf"), "w") as f:
        f.write('Debug 0\nGenericExecuteSynth "%s"\n' % command +
                'GenericDelimiters "\x1f"\nGenericMaxChunkLength 100000\nGenericRateForceInteger 1\n'
                'AddVoice "en" "MALE1" "en"\nAddVoice "en" "FEMALE1" "en-second"\nAddVoice "fr" "MALE1" "fr"\n'
                'GenericLanguage "en" "en" "utf-8"\nGenericLanguage "fr" "fr" "utf-8"\n')
    with open(os.path.join(os.environ["HOME"], ".libao"), "w") as f:
        f.write("default_driver=null\n")  # no sound card needed
    socket = os.path.join(runtime, "speechd.sock")
    os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + socket
    # It ends by itself a minute after its last client, should a failed suite leave it behind.
    process = subprocess.Popen(["speech-dispatcher", "-s", "-t", "60", "-C", config, "-S", socket],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(socket), 10, "speech-dispatcher's socket")
    return process


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
