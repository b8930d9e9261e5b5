"""The music: four looping playlist tracks and a calmer home track, all in A minor / C major.

A small step sequencer: every layer (pad, bass, arpeggio, lead, drums) is one sox call that chains
one synth segment per note or rest (segments separated by ":" are played one after another), all
lengths in whole samples so that the layers stay in step. The layers are mixed, given room and
fades, and encoded by lame.
"""

from dataclasses import dataclass

from .render import Sound

RATE = 44100

# chord = (name, root as a MIDI note, intervals above the root)
MINOR, MAJOR, MIN7, MAJ7 = (0, 3, 7), (0, 4, 7), (0, 3, 7, 10), (0, 4, 7, 11)
CHORDS = {
    "Am": (57, MINOR), "F": (53, MAJOR), "C": (48, MAJOR), "G": (55, MAJOR), "Em": (52, MINOR), "Dm": (50, MINOR),
    "Am7": (57, MIN7), "Fmaj7": (53, MAJ7), "Cmaj7": (48, MAJ7), "G6": (55, (0, 4, 7, 9)),
}


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12.0)


@dataclass
class Track:
    """How one piece is played: tempo, chords, the arrangement and the instruments' patterns."""

    name: str
    bpm: float
    chords: tuple
    sections: tuple  # (bars, set of layers)
    pad_wave: str = "triangle"
    arp_wave: str = "pluck"
    bass_pattern: str = "R.R.F.RO"  # per eighth: R root, F fifth, O octave, . rest
    arp_pattern: tuple = (0, 1, 2, 3, 2, 1, 0, 1)  # chord-tone indexes per eighth
    lead: tuple = ()  # (chord-tone index or None, eighths) over two bars
    kick: str = "x...x..."
    hat: str = ".x.x.x.x"
    snare: str = "..x...x."
    tom: str = ""
    pad_volume: float = 0.22
    swing_hat: float = 0.25


TRACKS = (
    Track("t1", 112, ("Am", "F", "C", "G"),
          ((4, {"pad", "arp"}), (8, {"pad", "bass", "arp", "kick", "hat"}), (8, {"pad", "bass", "arp", "lead", "kick", "hat", "snare"}),
           (4, {"pad", "lead"}), (8, {"pad", "bass", "arp", "lead", "kick", "hat", "snare"}), (4, {"pad", "arp"})),
          pad_wave="sawtooth", arp_wave="square",
          lead=((4, 2), (3, 1), (2, 1), (1, 2), (2, 2), (4, 3), (None, 1), (3, 2), (2, 2))),
    Track("t2", 96, ("Am", "Em", "F", "C"),
          ((4, {"pad"}), (8, {"pad", "arp", "bass", "kick"}), (8, {"pad", "arp", "bass", "lead", "kick", "hat"}),
           (4, {"pad", "arp"}), (4, {"pad"})),
          pad_wave="sine", arp_wave="sine", bass_pattern="R...F...", arp_pattern=(0, 2, 4, 2, 1, 3, 4, 3),
          kick="x.......", hat="..x...x.", snare="", pad_volume=0.3,
          lead=((4, 4), (3, 2), (2, 2), (1, 4), (None, 2), (2, 2))),
    Track("t3", 104, ("Dm", "C", "Am", "G"),
          ((4, {"pad", "tom"}), (8, {"pad", "bass", "arp", "tom", "hat"}), (8, {"pad", "bass", "arp", "lead", "tom", "hat", "kick"}),
           (4, {"pad", "arp"}), (4, {"pad", "bass", "arp", "lead", "tom", "hat", "kick"}), (4, {"pad", "tom"})),
          pad_wave="triangle", arp_wave="pluck", bass_pattern="R..R..F.", arp_pattern=(0, 1, 2, 1, 3, 2, 1, 2),
          kick="x.....x.", hat="xxxxxxxx", snare="", tom="x..x..x.",
          lead=((2, 1), (3, 1), (4, 2), (3, 1), (2, 1), (1, 2), (2, 3), (None, 1), (1, 2), (0, 2))),
    Track("t4", 120, ("C", "G", "Am", "F"),
          ((4, {"pad", "arp"}), (8, {"pad", "bass", "arp", "kick", "hat"}), (8, {"pad", "bass", "arp", "lead", "kick", "hat", "snare"}),
           (4, {"pad", "lead", "hat"}), (8, {"pad", "bass", "arp", "lead", "kick", "hat", "snare"}), (4, {"pad", "arp"})),
          pad_wave="square", arp_wave="pluck", bass_pattern="R.OR.FO.", arp_pattern=(0, 2, 1, 3, 0, 2, 1, 3),
          kick="x..x..x.", pad_volume=0.12,
          lead=((2, 1), (2, 1), (3, 1), (4, 1), (3, 2), (2, 2), (1, 1), (2, 1), (3, 2), (None, 2), (0, 2))),
    Track("m0", 84, ("Fmaj7", "Cmaj7", "Am7", "G6"),
          ((4, {"pad"}), (8, {"pad", "arp"}), (8, {"pad", "arp", "bass", "lead"}), (4, {"pad", "arp"})),
          pad_wave="sine", arp_wave="pluck", bass_pattern="R.......", arp_pattern=(0, 1, 2, 3, 4, 3, 2, 1),
          pad_volume=0.3, lead=((3, 4), (2, 4), (4, 6), (None, 2))),
)

PLAYLIST = ("t1", "t2", "t3", "t4")


def _rest(n):
    return ["synth", f"{n}s", "sine", "0", "vol", "0"]


def _note(n, wave, freq, volume, release=0.6, attack=40, extra=()):
    """One note of n samples: a short attack and a release over the given share of its length."""
    rel = max(1, int(n * release))
    return ["synth", f"{n}s", wave, f"{freq:.3f}", "fade", "q", f"{attack}s", f"{n}s", f"{rel}s", "vol", f"{volume}"] + list(extra)


def _chain(segments):
    out = []
    for i, seg in enumerate(segments):
        if i:
            out.append(":")
        out.extend(seg)
    return out


def _tones(chord, octave_shift=0, count=5):
    """Chord tones climbing from the root, as MIDI notes."""
    root, ivs = CHORDS[chord]
    tones = []
    k = 0
    while len(tones) < count:
        tones.append(root + 12 * octave_shift + ivs[k % len(ivs)] + 12 * (k // len(ivs)))
        k += 1
    return tones


class Sequencer:
    """Turns a track into per-layer sox segment lists."""

    def __init__(self, track):
        self.t = track
        self.eighth = round(RATE * 30.0 / track.bpm)
        self.bar = self.eighth * 8
        self.bars = []  # (chord, active layers) per bar
        for count, layers in track.sections:
            for i in range(count):
                self.bars.append((track.chords[i % len(track.chords)], layers))

    @property
    def samples(self):
        return self.bar * len(self.bars)

    def uses(self, layer):
        return any(layer in layers for _, layers in self.bars)

    def pad(self):
        segs = []
        for chord, layers in self.bars:
            if "pad" not in layers:
                segs.append(_rest(self.bar))
                continue
            notes = _tones(chord, 0, 4)
            seg = ["synth", f"{self.bar}s"]
            for i, m in enumerate(notes):
                seg += [self.t.pad_wave] + (["mix"] if i else []) + [f"{hz(m):.3f}"]
            seg += ["fade", "h", f"{self.eighth}s", f"{self.bar}s", f"{self.eighth}s", "lowpass", "2400", "vol", f"{self.t.pad_volume}"]
            segs.append(seg)
        return segs

    def bass(self):
        segs = []
        for chord, layers in self.bars:
            root = CHORDS[chord][0] - 24 if CHORDS[chord][0] >= 52 else CHORDS[chord][0] - 12
            for step in self.t.bass_pattern:
                if "bass" not in layers or step == ".":
                    segs.append(_rest(self.eighth))
                    continue
                m = {"R": root, "F": root + 7, "O": root + 12}[step]
                segs.append(_note(self.eighth, "pluck", hz(m), 0.9, 0.5))
        return segs

    def arp(self):
        segs = []
        for chord, layers in self.bars:
            tones = _tones(chord, 1, 5)
            for idx in self.t.arp_pattern:
                if "arp" not in layers:
                    segs.append(_rest(self.eighth))
                    continue
                wave = self.t.arp_wave
                vol = 0.35 if wave in ("pluck", "sine") else 0.12
                segs.append(_note(self.eighth, wave, hz(tones[idx]), vol, 0.8, extra=("lowpass", "3500")))
        return segs

    def lead(self):
        """A two-bar phrase of chord tones, repeated over every pair of bars."""
        pattern = self.t.lead
        if sum(length for _, length in pattern) != 16 or len(self.bars) % 2:
            raise ValueError(f"track {self.t.name}: the lead must fill two bars and the bars come in pairs")
        segs = []
        for b in range(0, len(self.bars), 2):
            pair = self.bars[b : b + 2]
            active = "lead" in pair[0][1]
            pos = 0
            for idx, length in pattern:
                n = self.eighth * length
                chord = pair[pos // 8][0]
                pos += length
                if not active or idx is None:
                    segs.append(_rest(n))
                    continue
                tones = _tones(chord, 1, 6)
                segs.append(_note(n, "triangle", hz(tones[idx]), 0.3, 0.5, attack=200, extra=("tremolo", "5", "20")))
        return segs

    def _drum(self, layer, pattern, hit):
        segs = []
        for _, layers in self.bars:
            for step in pattern:
                if layer in layers and step == "x":
                    segs.append(hit(self.eighth))
                else:
                    segs.append(_rest(self.eighth))
        return segs

    def kick(self):
        def hit(n):
            k = min(n, int(RATE * 0.22))
            return ["synth", f"{k}s", "sine", "150:42", "fade", "q", "20s", f"{k}s", f"{k - 20}s", "vol", "0.95", "pad", "0", f"{n - k}s"]

        return self._drum("kick", self.t.kick, hit)

    def hat(self):
        def hit(n):
            h = int(RATE * 0.045)
            return ["synth", f"{h}s", "whitenoise", "vol", "0.25", "highpass", "7000", "fade", "q", "0", f"{h}s", f"{h}s", "pad", "0", f"{n - h}s"]

        return self._drum("hat", self.t.hat, hit)

    def snare(self):
        def hit(n):
            s = min(n, int(RATE * 0.18))
            return ["synth", f"{s}s", "whitenoise", "vol", "0.45", "highpass", "900", "lowpass", "6000", "fade", "q", "0", f"{s}s", f"{s}s",
                    "pad", "0", f"{n - s}s"]

        return self._drum("snare", self.t.snare, hit)

    def tom(self):
        def hit(n):
            s = min(n, int(RATE * 0.25))
            return ["synth", f"{s}s", "sine", "210:110", "fade", "q", "30s", f"{s}s", f"{s - 30}s", "vol", "0.7", "pad", "0", f"{n - s}s"]

        return self._drum("tom", self.t.tom, hit)


# layer -> mixing weight
WEIGHTS = {"pad": 0.8, "bass": 0.7, "arp": 0.55, "lead": 0.6, "kick": 0.8, "hat": 0.5, "snare": 0.5, "tom": 0.55}


def sound_for(track):
    seq = Sequencer(track)
    steps = []
    mix = ["sox", "-m"]
    for layer in WEIGHTS:
        if layer == "pad" or seq.uses(layer):
            segs = getattr(seq, layer)()
            steps.append(["sox", "-r", str(RATE), "-c", "1", "-n", f"{layer}.wav"] + _chain(segs))
            # every layer is cut or padded to the exact length so that the mix lines up
            steps.append(["sox", f"{layer}.wav", f"{layer}-fit.wav", "pad", "0", f"{seq.bar}s", "trim", "0", f"{seq.samples}s"])
            mix += ["-v", f"{WEIGHTS[layer]}", f"{layer}-fit.wav"]
    mix += ["mix.wav"]
    steps.append(mix)
    total = seq.samples
    steps.append(["sox", "mix.wav", "-c", "2", "master.wav", "reverb", "35", "50", "80", "100", "10", "-3",
                  "fade", "t", "1.5", f"{total}s", "3", "gain", "-n", "-1.5"])
    steps.append(["lame", "--quiet", "-b", "96", "-q", "2", "--resample", "44.1", "master.wav", "{OUT}"])
    return Sound(track.name, steps)


def music():
    """Every music track as a sound to make, the home track "m0" among them."""
    return [sound_for(t) for t in TRACKS]
