"""Colours and orders that several picture families share."""

from . import hands

# one bright colour per hand, used wherever the hands appear outside the play screen
HAND_COLOURS = {"Rock": "#ff6a3d", "Paper": "#2f9bff", "Scissor": "#ffc21a", "Lizard": "#2ec46a", "Spock": "#a45cff"}

# the order around the rules pentagon: each hand beats the next one and the one three places on
CYCLE = ("Scissor", "Paper", "Rock", "Lizard", "Spock")

# the ten rules as (winner, loser, phrase)
RULES = (
    ("Scissor", "Paper", "SCISSORS cut PAPER"),
    ("Paper", "Rock", "PAPER covers ROCK"),
    ("Rock", "Lizard", "ROCK crushes LIZARD"),
    ("Lizard", "Spock", "LIZARD poisons SPOCK"),
    ("Spock", "Scissor", "SPOCK smashes SCISSORS"),
    ("Scissor", "Lizard", "SCISSORS decapitate LIZARD"),
    ("Lizard", "Paper", "LIZARD eats PAPER"),
    ("Paper", "Spock", "PAPER disproves SPOCK"),
    ("Spock", "Rock", "SPOCK vaporizes ROCK"),
    ("Rock", "Scissor", "ROCK breaks SCISSORS"),
)

# the plain look of a hand on menus, help pages and achievements
FLAT = hands.HandStyle(line="#1b1030", fill="#ffe0c2", line_width=5, detail_width=3.5)

BACKDROP = "#0b0820"
