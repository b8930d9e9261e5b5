"""The rules emblem teaches the rules the game plays by: its arrows, the help page's phrase list
and the game's win table (src/game/Fixo.cpp and Fixo.h) must name the same ten pairs."""

import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
SOURCES = os.path.join(ASSETS, "..", "src", "game")
sys.path.insert(0, ASSETS)

from art import emblem  # noqa: E402
from art.palette import CYCLE, RULES  # noqa: E402


def read(name):
    with open(os.path.join(SOURCES, name), encoding="utf-8") as f:
        return f.read()


def game_words():
    """Hand code -> picture word, from the hands table of Fixo.h."""
    rows = re.findall(r'\{HAND_\w+, (\d+), "(\w+)"\}', read("Fixo.h"))
    return {int(code): word for code, word in rows}


def game_win_table():
    """(winner word, loser word, phrase) of every row of the game's win table."""
    body = read("Fixo.cpp").split("Fixo::winTable", 1)[1].split("}};", 1)[0]
    words = game_words()
    return [(words[int(w)], words[int(l)], phrase) for w, l, phrase in re.findall(r'\{(\d+), (\d+), "([^"]+)"\}', body)]


class EmblemRulesTest(unittest.TestCase):
    def test_the_game_table_is_read(self):
        table = game_win_table()
        self.assertEqual(len(table), 10)
        self.assertIn(("Rock", "Scissor", "ROCK breaks SCISSORS"), table)

    def test_the_generator_rules_are_the_game_rules(self):
        self.assertEqual(sorted(RULES), sorted(game_win_table()))

    def test_every_arrow_points_from_a_winner_to_its_loser(self):
        drawn = sorted((CYCLE[i], CYCLE[j]) for i, j in emblem.rule_arrow_pairs())
        self.assertEqual(drawn, sorted((w, l) for w, l, _ in game_win_table()))

    def test_each_hand_has_two_arrows_out_and_two_in(self):
        pairs = emblem.rule_arrow_pairs()
        for corner in range(5):
            self.assertEqual(sum(1 for i, _ in pairs if i == corner), 2, CYCLE[corner])
            self.assertEqual(sum(1 for _, j in pairs if j == corner), 2, CYCLE[corner])

    def test_the_drawing_has_one_arrow_per_rule(self):
        points = emblem.pentagon_points(500, 500, 300)
        svg = emblem.rule_arrows(points, 50, lambda hand: "#ffffff", 6, 18)
        self.assertEqual(svg.count("<path"), 10)
        self.assertEqual(svg.count("<polygon"), 10)


if __name__ == "__main__":
    unittest.main()
