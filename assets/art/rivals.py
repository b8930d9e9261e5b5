"""The rivals mode: for each theme the card over the play screen (the rival picker and the result)
with its buttons, the marks of the rounds on the result card, and the help page that explains it.
Each theme's module draws its card, button faces and line plate; this one lays them out."""

from . import portraits, themedata
from .render import Picture
from .svg import circle, darker, document, line, nested, polyline, rect, text
from .trips import THEMES

PANEL_W, PANEL_H = 800, 820
ARROW_W, ARROW_H = 90, 120
PLAY_W, PLAY_H = 320, 110
WIDE_W, WIDE_H = 300, 110
MARK = 36

# the four rivals with their lines, as the game tells them
RIVALS = (
    ("Vix", "Vix loves rock", "Play PAPER or SPOCK: both beat rock."),
    ("Quen", "Quen plays a winning hand again", "After she wins, beat the hand she won with."),
    ("Dorv", "Dorv plays what beats your last hand", "Play the hand that beats both of those."),
    ("Yalm", "Yalm counters your favourite hand", "Beat both answers to your favourite."),
)


# --- the card's buttons in each theme's style --------------------------------------------------------


def _arrow(w, h, pointing_right, colour, shadow="#000000"):
    cx, cy = w / 2, h / 2
    s = min(w, h) * 0.28
    d = 1 if pointing_right else -1
    pts = [(cx - d * s * 0.55, cy - s), (cx + d * s * 0.75, cy), (cx - d * s * 0.55, cy + s)]
    width = s * 0.55
    return (
        polyline([(x + 1.5, y + 2.5) for x, y in pts], fill="none", stroke=shadow, stroke_opacity=0.35, stroke_width=width,
                 stroke_linecap="round", stroke_linejoin="round")
        + polyline(pts, fill="none", stroke=colour, stroke_width=width, stroke_linecap="round", stroke_linejoin="round")
    )


def labelled_button(theme, w, h, s, size, role):
    m = THEMES[theme]
    defs, body = m.rival_face(w, h, role[:2], m.RIVAL_ACCENTS[role])
    return document(w, h, body + m.rival_label(w, h, s, size), defs)


def arrow_button(theme, pointing_right):
    w, h = ARROW_W, ARROW_H
    m = THEMES[theme]
    defs, body = m.rival_face(w, h, "ar", m.RIVAL_ACCENTS["arrow"])
    return document(w, h, body + _arrow(w, h, pointing_right, m.RIVAL_ARROW), defs)


# --- the marks of the rounds on the result card --------------------------------------------------


def round_mark(kind):
    c = MARK / 2
    colour = {"Won": "#2ee87a", "Lost": "#ff4d6d", "Drawn": "#8a8fae"}[kind]
    body = circle(c, c, c - 1.5, fill=darker(colour, 0.45)) + circle(c, c, c - 4, fill=colour)
    if kind == "Won":
        body += polyline([(10, 19), (15.5, 24.5), (26, 12)], fill="none", stroke="#ffffff", stroke_width=4.5, stroke_linecap="round", stroke_linejoin="round")
    elif kind == "Lost":
        body += line(12, 12, 24, 24, stroke="#ffffff", stroke_width=4.5, stroke_linecap="round")
        body += line(24, 12, 12, 24, stroke="#ffffff", stroke_width=4.5, stroke_linecap="round")
    else:
        body += line(11, c, 25, c, stroke="#ffffff", stroke_width=4.5, stroke_linecap="round")
    return document(MARK, MARK, body)


# --- the help page ------------------------------------------------------------------------------------


def help_page():
    from .helppages import _page  # the shared look of the help pages

    body = text(70, 150, "Switch RIVALS on beside PLAY on the home", 26, anchor="start")
    body += text(70, 188, "screen, then choose a rival. First to five", 26, anchor="start")
    body += text(70, 226, "rounds wins. Every rival has a habit:", 26, anchor="start")
    portrait = {"Vix": portraits.vix, "Quen": portraits.quen, "Dorv": portraits.dorv, "Yalm": portraits.yalm}
    for i, (name, habit, answer) in enumerate(RIVALS):
        y = 262 + i * 132
        body += rect(60, y, 880, 116, 22, fill="#000000", opacity=0.35)
        body += nested(portrait[name](), 74, y + 8, 100, 100, f"rv{i}")
        body += text(196, y + 48, habit, 28, fill="#ffe14d", anchor="start")
        body += text(196, y + 90, answer, 23, fill="#c8c0ff", anchor="start")
    body += rect(60, 800, 880, 150, 26, fill="#000000", opacity=0.35, stroke="#39f3e0", stroke_width=3)
    body += text(90, 846, "TWO HANDS BEAT EVERY HAND,", 24, fill="#39f3e0", anchor="start")
    body += text(90, 884, "AND ONE HAND BEATS THEM BOTH:", 24, fill="#39f3e0", anchor="start")
    body += text(90, 924, "rock loses to paper and spock; lizard beats both.", 22, anchor="start")
    return _page(4, "RIVALS", body)


def pictures():
    out = [Picture("help04", 1000, 1000, help_page())]
    for kind in ("Won", "Lost", "Drawn"):
        out.append(Picture("rivalRound" + kind, MARK, MARK, round_mark(kind)))
    for t, m in THEMES.items():
        p = f"bg0{t}"
        out.append(Picture(p + "RivalPanel", PANEL_W, PANEL_H, m.rival_panel(PANEL_W, PANEL_H)))
        # a plate under the rival's line where the theme's background is not dark enough there
        line_place = themedata.THEMES[t]["rival_line"]
        if line_place["plated"]:
            w, h = line_place["box"][2:]
            out.append(Picture(p + "RivalLine", w, h, m.rival_line_plate(w, h)))
        out.append(Picture(p + "BtRivalPrev", ARROW_W, ARROW_H, arrow_button(t, False)))
        out.append(Picture(p + "BtRivalNext", ARROW_W, ARROW_H, arrow_button(t, True)))
        out.append(Picture(p + "BtRivalPlay", PLAY_W, PLAY_H, labelled_button(t, PLAY_W, PLAY_H, "PLAY", 52, "play")))
        out.append(Picture(p + "BtRematch", WIDE_W, WIDE_H, labelled_button(t, WIDE_W, WIDE_H, "REMATCH", 40, "rematch")))
        out.append(Picture(p + "BtRivalHome", WIDE_W, WIDE_H, labelled_button(t, WIDE_W, WIDE_H, "HOME", 46, "home")))
    return out
