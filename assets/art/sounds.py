"""The short sound effects: the screen transition and one cue per winning hand."""

from .render import LEVEL, Sound

RATE = "44100"
# Every effect is brought to one loudness (RMS level) with room below full scale, so that no cue
# stands out and an effect over the music does not clip: at the mixer's gains (0.75 for effects,
# 0.5 for music, platform/runtime/SdlAudio.h) an effect peaking at -4.5 dBFS over music at full
# scale still adds up to less than full scale.
EFFECT_RMS_DB = -20.5
EFFECT_PEAK_DB = -4.5


def _synth(out, seconds, *effects):
    return ["sox", "-r", RATE, "-c", "1", "-n", out, "synth", f"{seconds}"] + list(effects)


def _finish(steps, inputs, weights=None):
    """Mixes the parts, makes them stereo, brings them to the effects' loudness and encodes."""
    if len(inputs) > 1:
        mix = ["sox", "-m"]
        for i, f in enumerate(inputs):
            mix += ["-v", f"{(weights or [1] * len(inputs))[i]}", f]
        steps.append(mix + ["mix.wav"])
    else:
        steps.append(["sox", inputs[0], "mix.wav"])
    steps.append(["sox", "mix.wav", "-c", "2", "stereo.wav"])
    steps.append([LEVEL, "stereo.wav", "final.wav", EFFECT_RMS_DB, EFFECT_PEAK_DB])
    steps.append(["lame", "--quiet", "-b", "128", "-q", "2", "final.wav", "{OUT}"])
    return steps


def transition():
    """A soft whoosh: pink noise whose band rises and falls."""
    steps = [
        _synth("a.wav", 0.3, "pinknoise", "vol", "0.5", "bend", "0,900,0.15", "bend", "0.15,-700,0.13",
               "highpass", "250", "lowpass", "4500", "fade", "q", "0.12", "0.3", "0.17"),
        _synth("b.wav", 0.3, "brownnoise", "vol", "0.5", "lowpass", "900", "fade", "q", "0.14", "0.3", "0.15"),
    ]
    return Sound("transition", _finish(steps, ["a.wav", "b.wav"], [0.8, 0.6]))


def thud():
    """Rock: a deep falling thump with a dull knock."""
    steps = [
        _synth("a.wav", 0.4, "sine", "120:36", "fade", "q", "0.003", "0.4", "0.36"),
        _synth("b.wav", 0.09, "brownnoise", "vol", "0.6", "lowpass", "500", "fade", "q", "0.001", "0.09", "0.085"),
    ]
    return Sound("100", _finish(steps, ["a.wav", "b.wav"], [1.0, 0.7]))


def rustle():
    """Paper: fluttering bright noise."""
    steps = [
        _synth("a.wav", 0.45, "whitenoise", "vol", "0.4", "highpass", "1800", "lowpass", "8000", "tremolo", "19", "85",
               "fade", "q", "0.02", "0.45", "0.3"),
        _synth("b.wav", 0.45, "pinknoise", "vol", "0.4", "highpass", "3000", "tremolo", "31", "70", "fade", "q", "0.08", "0.45", "0.25"),
    ]
    return Sound("101", _finish(steps, ["a.wav", "b.wav"], [0.8, 0.6]))


def snip():
    """Scissors: two quick metallic snips."""
    click = ["whitenoise", "vol", "0.5", "highpass", "3500", "fade", "q", "0", "0.035", "0.033"]
    steps = [
        ["sox", "-r", RATE, "-c", "1", "-n", "a.wav", "synth", "0.035"] + click
        + [":", "synth", "0.09", "sine", "0", "vol", "0", ":", "synth", "0.035"] + click + [":", "synth", "0.2", "sine", "0", "vol", "0"],
        ["sox", "-r", RATE, "-c", "1", "-n", "b.wav", "synth", "0.12", "sine", "4200", "sine", "mix", "6100", "fade", "q", "0", "0.12", "0.115",
         ":", "synth", "0.005", "sine", "0", "vol", "0", ":", "synth", "0.24", "sine", "3900", "sine", "mix", "5800", "fade", "q", "0", "0.24", "0.23"],
    ]
    return Sound("102", _finish(steps, ["a.wav", "b.wav"], [1.0, 0.25]))


def hiss():
    """Lizard: a hiss that swells and fades."""
    steps = [
        _synth("a.wav", 0.45, "whitenoise", "vol", "0.5", "highpass", "3800", "lowpass", "10000", "tremolo", "7", "25",
               "fade", "h", "0.12", "0.45", "0.24"),
    ]
    return Sound("103", _finish(steps, ["a.wav"]))


def chirp():
    """Spock: a rising synth chirp with a fifth above and a short echo."""
    steps = [
        _synth("a.wav", 0.28, "sine", "520:1760", "sine", "mix", "780:2640", "tremolo", "26", "40", "fade", "q", "0.01", "0.28", "0.15",
               "pad", "0", "0.14", "echo", "0.8", "0.7", "90", "0.35"),
    ]
    return Sound("104", _finish(steps, ["a.wav"]))


def effects():
    return [transition(), thud(), rustle(), snip(), hiss(), chirp()]
