"""The generated sounds are mixed with headroom: every effect has one loudness, and an effect at
its peak over the music at its peak stays below full scale at the gains the game's mixer plays
them at (platform/runtime/SdlAudio.h). Reads the sounds of the application folder in ZOR_APP_DIR."""

import glob
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
sys.path.insert(0, ASSETS)

from art.render import measure  # noqa: E402

APP = os.environ.get("ZOR_APP_DIR", os.path.join(ASSETS, "..", "build", "app"))


def mixer_gain(name):
    with open(os.path.join(ASSETS, "..", "platform", "runtime", "SdlAudio.h"), encoding="utf-8") as f:
        return float(re.search(rf"{name} = ([0-9.]+)f", f.read()).group(1))


def levels(pattern):
    files = sorted(glob.glob(os.path.join(APP, pattern)))
    if not files:
        raise unittest.SkipTest(f"no generated sounds in {APP} (build zor_assets)")
    return {os.path.basename(f): measure(f, f) for f in files}


class SoundLevelsTest(unittest.TestCase):
    def test_every_effect_has_one_loudness(self):
        effects = levels("a/e/*.mp3")
        self.assertEqual(len(effects), 6)
        loudness = [rms for rms, _ in effects.values()]
        self.assertLessEqual(max(loudness) - min(loudness), 1.5, effects)

    def test_an_effect_over_the_music_does_not_clip(self):
        effect_peak = max(peak for _, peak in levels("a/e/*.mp3").values())
        music_peak = max(peak for _, peak in levels("a/m*/*.mp3").values())
        together = mixer_gain("EFFECT_GAIN") * 10 ** (effect_peak / 20) + mixer_gain("MUSIC_GAIN") * 10 ** (music_peak / 20)
        self.assertLess(together, 1.0, (effect_peak, music_peak))


if __name__ == "__main__":
    unittest.main()
