"""The play screen's pictures are drawn to the boxes the game lays them out in: every box of the
asset generator's layout (art/layout.py) must be the game's layout row of the same element
(src/game/Fixo.cpp), theme by theme, and the themes must be the game's."""

import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
SOURCES = os.path.join(ASSETS, "..", "src", "game")
sys.path.insert(0, ASSETS)

from art import layout  # noqa: E402

NUMBER = r"(-?[\d.]+)"
ROW = re.compile(r'(?:plain|text)\("_?bg0(\d)(\w+)", ' + ", ".join([NUMBER] * 4))


def read(name):
    with open(os.path.join(SOURCES, name), encoding="utf-8") as f:
        return f.read()


def game_rows():
    """{(theme, element): (x, y, width, height)} of the game's layout table."""
    body = read("Fixo.cpp").split("Fixo::layoutViewPlay", 1)[1].split("}};", 1)[0]
    return {(int(theme), element): tuple(float(v) for v in values)
            for theme, element, *values in ROW.findall(body)}


def game_theme_count():
    found = re.search(r"THEME_COUNT = (\d+);", read("Fixo.h"))
    return int(found.group(1))


class LayoutRowsTest(unittest.TestCase):
    def test_the_themes_are_the_games(self):
        count = game_theme_count()
        self.assertEqual(sorted(layout._ROWS), list(range(1, count + 1)))
        self.assertEqual(sorted({theme for theme, _ in game_rows()}), list(range(1, count + 1)))

    def test_every_box_is_the_games_row(self):
        rows = game_rows()
        for theme in layout._ROWS:
            for element in layout.ELEMENTS:
                with self.subTest(theme=theme, element=element):
                    self.assertIn((theme, element), rows)
                    expected = rows[(theme, element)]
                    self.assertEqual(tuple(float(v) for v in layout.box(theme, element)), expected)

    def test_the_hand_pictures_are_the_games_size(self):
        rows = game_rows()
        for theme in layout._ROWS:
            for word in ("Rock", "Paper", "Scissor", "Lizard", "Spock"):
                element = "Hand" + word
                with self.subTest(theme=theme, element=element):
                    _, _, width, height = rows[(theme, element)]
                    self.assertEqual(layout.size(theme, element), (width, height))


if __name__ == "__main__":
    unittest.main()
