"""The three help pages: the rules, how a round scores, achievements and trips with online play."""

from . import emblem, layout, themedata
from .palette import CYCLE, HAND_COLOURS, RULES
from .render import Picture
from .svg import centred_text, circle, document, fmt, group, linear_gradient, nested, rect, text
from .trips import THEMES

W = H = 1000
WORD_OF = {"Rock": "ROCK", "Paper": "PAPER", "Scissor": "SCISSORS", "Lizard": "LIZARD", "Spock": "SPOCK"}


def _page(number, heading, body, defs=""):
    """A page: a dark card with a bright heading; the help screen draws the page dots itself."""
    defs += linear_gradient("pg", [(0, "#1c0f4a"), (1, "#0a0622")]) + linear_gradient(
        "hd", [(0, "#fff27a"), (1, "#ffae2e")]
    )
    frame = rect(12, 12, W - 24, H - 24, 40, fill="url(#pg)", stroke="#7a6cff", stroke_width=5)
    frame += rect(30, 28, W - 60, 6, 3, fill="#ffffff", opacity=0.15)
    head = centred_text(500, 82, heading, 54, fill="url(#hd)")
    return document(W, H, frame + head + body, defs)


def _phrase(x, y, winner, loser, phrase, size):
    """A rule with the winner's word in its colour: "ROCK crushes LIZARD"."""
    w_word, verb_and_rest = phrase.split(" ", 1)
    verb, l_word = verb_and_rest.rsplit(" ", 1)
    return (
        f'<text x="{fmt(x)}" y="{fmt(y)}" font-family="Audiowide" font-size="{fmt(size)}" fill="#ffffff">'
        f'<tspan fill="{HAND_COLOURS[winner]}">{w_word}</tspan> {verb} '
        f'<tspan fill="#ffffff">{l_word}</tspan></text>'
    )


def rules_page():
    # the top hand stays clear of the heading, the bottom two of the caption
    defs, pent = emblem.pentagon_of_hands(500, 352, 180, 56, "help", pointing_up=True, arrow_width=7)
    body = pent
    body += rect(40, 602, 920, 330, 24, fill="#000000", opacity=0.35)
    for i, (winner, loser, phrase) in enumerate(RULES):
        col, row = divmod(i, 5)
        x = 62 + col * 462
        y = 652 + row * 62
        body += circle(x + 8, y - 9, 9, fill=HAND_COLOURS[winner])
        body += _phrase(x + 28, y, winner, loser, phrase, 23)
    body += centred_text(500, 582, "Each arrow points from the winner to the loser", 22, fill="#c8c0ff")
    return _page(1, "THE RULES", body, defs)


def _lines(x, y, rows, size, spacing, fill="#ffffff", anchor="start"):
    return "".join(text(x, y + i * spacing, s, size, fill=fill, anchor=anchor) for i, s in enumerate(rows))


def scoring_page():
    body = _lines(70, 160, ["Pick one of the five hands. Your opponent", "picks too, and the phrase says who won."], 27, 40)
    # the score of a won round
    body += rect(60, 240, 880, 200, 26, fill="#000000", opacity=0.35, stroke="#39f3e0", stroke_width=3)
    body += text(90, 290, "A WON ROUND SCORES", 26, fill="#39f3e0", anchor="start")
    body += centred_text(500, 350, "LEVEL × SM", 64, fill="#ffffff")
    body += text(90, 418, "SM is your score multiplier.", 22, fill="#c8c0ff", anchor="start")
    body += text(910, 418, "Online: twice as much!", 24, fill="#ffe14d", anchor="end")
    # experience and levels
    body += text(70, 500, "EXPERIENCE", 26, fill="#ff5fb8", anchor="start")
    body += _lines(70, 542, ["Every won round gives experience:", "your lead in the match, at least 1.", "Win at 3 - 1 and you get 3."], 24, 36)
    body += text(70, 700, "LEVELS", 26, fill="#2ee87a", anchor="start")
    body += _lines(70, 742, ["You leave level L at", "2 × L² experience."], 24, 36)
    # a staircase of the first five level thresholds
    base_y, x0 = 900, 560
    for i, need in enumerate((2, 8, 18, 32, 50)):
        h = need * 5.2
        x = x0 + i * 76
        c = ["#39f3e0", "#2f9bff", "#7a6cff", "#ff5fb8", "#ffae2e"][i]
        body += rect(x, base_y - h, 58, h, 8, fill=c)
        body += centred_text(x + 29, base_y - h - 22, str(need), 22)
        body += centred_text(x + 29, base_y + 28, f"L{i + 1}", 20, fill="#c8c0ff")
    return _page(2, "SCORING", body)


def trips_page():
    body = _lines(70, 160, ["Achievements raise your score multiplier", "and open new trips for the play screen:"], 27, 40)
    rows = [(t, e["name"], e["unlock_hint"]) for t, e in themedata.THEMES.items()]
    trips = ""
    for i, (t, name, how) in enumerate(rows):
        y = 230 + i * 112
        trips += rect(60, y, 880, 96, 22, fill="#000000", opacity=0.35)
        pic = THEMES[t].hand_picture(CYCLE[i % len(CYCLE)], layout.HAND_SIZE[t])
        trips += nested(pic, 74, y + 6, 84, 84, f"tp{t}")
        trips += text(180, y + 42, f"TRIP {t}  {name}", 28, fill="#ffffff", anchor="start")
        trips += text(180, y + 80, how, 23, fill="#ffe14d", anchor="start")
    # the rows fit above the online box; more of them than fit at full size are drawn smaller
    height = len(rows) * 112 - 16
    room = 700 - 14 - 230
    if height > room:
        k = room / height
        trips = group(trips, transform=f"translate(500 230) scale({k:.4f}) translate(-500 -230)")
    body += trips
    body += rect(60, 700, 880, 220, 26, fill="#000000", opacity=0.35, stroke="#ff5fb8", stroke_width=3)
    body += text(90, 748, "ONLINE", 28, fill="#ff5fb8", anchor="start")
    body += _lines(90, 792, ["Tap ONLINE on the play screen to meet a", "player. 30 seconds per turn, and every", "won round scores double."], 24, 38)
    return _page(3, "TRIPS & ONLINE", body)


def page_dot(lit):
    """One of the page dots under the help pages: lit for the page in view."""
    fill = "#ffffff" if lit else "#4a4380"
    return document(24, 24, circle(12, 12, 10, fill=fill, stroke="#000000", stroke_width=1.5, stroke_opacity=0.4))


def pictures():
    return [
        Picture("helpDotOn", 24, 24, page_dot(True)),
        Picture("helpDotOff", 24, 24, page_dot(False)),
        Picture("help01", W, H, rules_page()),
        Picture("help02", W, H, scoring_page()),
        Picture("help03", W, H, trips_page()),
    ]
