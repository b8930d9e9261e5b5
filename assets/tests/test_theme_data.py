"""The theme data file keeps its rules: a broken entry stops both generators with a message that
names it, and a theme added to the data reaches every table the build generates for the game."""

import copy
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
sys.path.insert(0, ASSETS)

import cpp_tables  # noqa: E402
from art import themedata  # noqa: E402
from art.themedata import DataError  # noqa: E402


def raw():
    """The data file as parsed, before its themes are numbered."""
    import tomllib

    with open(themedata.PATH, "rb") as f:
        return tomllib.load(f)


def with_one_more_theme(data):
    """The data with a copy of the last theme added, unlocked by a new achievement."""
    data["achievement"].append(dict(data["achievement"][0], id="ADDED", title="Added", bonus=0))
    data["theme"].append(dict(copy.deepcopy(data["theme"][-1]), art="added", unlocked_by="ADDED"))
    return data


class ThemeDataTest(unittest.TestCase):
    def test_the_data_file_keeps_its_rules(self):
        themedata.check(raw())

    def test_a_broken_entry_is_named(self):
        def drop_box(d):
            del d["theme"][1]["layout"]["BtPvp"]

        def short_text_box(d):
            d["theme"][2]["layout"]["Result"] = d["theme"][2]["layout"]["Result"][:4]

        def unknown_unlock(d):
            d["theme"][3]["unlocked_by"] = "NOBODY"

        def first_theme_locked(d):
            d["theme"][0]["unlocked_by"] = "LOGIN"
            d["theme"][0]["lock_label"] = "SIGN IN"

        def no_lock_label(d):
            d["theme"][1]["lock_label"] = ""

        def shared_art(d):
            d["theme"][3]["art"] = d["theme"][0]["art"]

        def twice_unlocked(d):
            d["theme"][3]["unlocked_by"] = d["theme"][2]["unlocked_by"]

        def duplicate_id(d):
            d["achievement"][5]["id"] = d["achievement"][4]["id"]

        def bad_tier(d):
            d["achievement"][0]["tier"] = 5

        def colour_missing(d):
            del d["theme"][0]["outcome"]["band"]

        def unlisted_element(d):
            d["theme"][0]["layout"]["BtShop"] = [0, 0, 10, 10]

        cases = [
            (drop_box, "theme 2 (space): layout BtPvp"),
            (short_text_box, "theme 3 (temple): layout Result must be x, y, width, height and a font size"),
            (unknown_unlock, "theme 4 (sketch): unlocked_by names no achievement: NOBODY"),
            (first_theme_locked, "theme 1 (neon): the first theme is always open"),
            (no_lock_label, "theme 2 (space): a theme that an achievement unlocks has a lock label"),
            (shared_art, "theme 4: its art module neon is another theme's"),
            (twice_unlocked, "an achievement unlocks two themes"),
            (duplicate_id, "achievement 6 (ROCK): the id is used twice"),
            (bad_tier, "achievement 1 (LOGIN): the tier must be 1 to 4"),
            (colour_missing, "theme 1 (neon): outcome holds the colours"),
            (unlisted_element, "theme 1 (neon): layout names an element that is not listed: BtShop"),
        ]
        for breaks, message in cases:
            with self.subTest(breaks.__name__):
                data = raw()
                breaks(data)
                with self.assertRaises(DataError) as caught:
                    themedata.check(data)
                self.assertIn(message, str(caught.exception))

    def test_an_added_theme_reaches_every_generated_table(self):
        data = themedata.check(with_one_more_theme(raw()))
        n = len(data["themes"])
        size = data["themes"][n]["hand_size"]
        header = cpp_tables.header(data)
        source = cpp_tables.source(data)
        self.assertIn(f"static constexpr int THEME_COUNT = {n};", header)
        self.assertIn(f"static constexpr int ACHIV_COUNT = {len(data['achievements'])};", header)
        self.assertIn(f"static constexpr int ACHIV_ADDED = {len(data['achievements']) - 1};", header)
        rows = [line for line in source.splitlines() if line.strip().startswith(("plain(", "text("))]
        self.assertEqual(len(rows), n * len(data["elements"]))
        self.assertIn(f'text("_bg0{n}Result", ', source)
        self.assertIn(f'plain("bg0{n}HandSpock", 0, 0, {size}, {size}),', source)
        # the new achievement's row unlocks the new theme
        self.assertIn(f'{{"imagem.png", "Added", "Signin on Facebook \\n + 0.1 to SM", 1, 0, {n}}},', source)
        self.assertEqual(source.count(f"    // Theme {n}"), 2)


if __name__ == "__main__":
    unittest.main()
