"""The rivals mode: for each theme the card over the play screen (the rival picker and the result)
with its buttons, the marks of the rounds on the result card, and the help page that explains it."""

import random

from . import buttons, layout, portraits
from .render import Picture
from .svg import (
    blur_filter,
    centred_text,
    circle,
    darker,
    document,
    fmt,
    glow_filter,
    group,
    lighter,
    line,
    linear_gradient,
    nested,
    path,
    polyline,
    radial_gradient,
    rect,
    text,
    wobble_filter,
)
from .trips import THEMES, neon, sketch, space, temple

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


# --- the card of each theme: its centre stays dark, since the card's texts are white ---------------


def _neon_panel(w, h):
    defs = linear_gradient("np", [(0, "#1a0f52"), (0.6, "#0b0630"), (1, "#05021a")]) + glow_filter("ng", 6)
    body = rect(6, 6, w - 12, h - 12, 44, fill="url(#np)", opacity=0.96)
    # the grid floor in the lower part of the card
    vx, vy = w / 2, h * 0.7
    grid = "".join(line(vx + i * 12, vy, vx + i * 110, h - 10) for i in range(-8, 9))
    y, step = vy + 4, 6.0
    while y < h - 10:
        grid += line(16, y, w - 16, y)
        step *= 1.35
        y += step
    body += group(grid, stroke=neon.MAGENTA, stroke_width=1.5, opacity=0.28)
    body += rect(6, 6, w - 12, h - 12, 44, fill="none", stroke=neon.CYAN, stroke_width=5, filter="url(#ng)")
    body += rect(20, 20, w - 40, h - 40, 32, fill="none", stroke=neon.MAGENTA, stroke_width=2.5, opacity=0.8, filter="url(#ng)")
    body += rect(70, 24, w - 140, 4, 2, fill="#ffffff", opacity=0.45)
    return document(w, h, body, defs)


def _space_panel(w, h):
    defs = (
        radial_gradient("sp", [(0, "#2a1a6a"), (0.65, "#120a3a"), (1, "#06031a")], cx=0.5, cy=0.4, r=0.75)
        + blur_filter("sn", 40, 0.6)
        + glow_filter("sg", 4)
    )
    body = rect(6, 6, w - 12, h - 12, 36, fill="url(#sp)", opacity=0.97)
    body += group(
        circle(w * 0.2, h * 0.8, 150, fill=space.VIOLET, opacity=0.35) + circle(w * 0.85, h * 0.2, 130, fill=space.TEAL, opacity=0.22),
        filter="url(#sn)",
    )
    rnd = random.Random(42)
    for _ in range(90):
        body += circle(rnd.uniform(30, w - 30), rnd.uniform(30, h - 30), rnd.choice((0.8, 1.2, 1.8)), fill="#ffffff", opacity=rnd.uniform(0.3, 0.9))
    body += rect(6, 6, w - 12, h - 12, 36, fill="none", stroke="#8892b8", stroke_width=8)
    body += rect(12, 12, w - 24, h - 24, 30, fill="none", stroke=space.TEAL, stroke_width=3, filter="url(#sg)")
    # rivets of a porthole frame
    for x in (40, w - 40):
        for y in (40, h - 40):
            body += circle(x, y, 7, fill="#c8d0ee", stroke="#3a3f66", stroke_width=2)
    return document(w, h, body, defs)


def _temple_panel(w, h):
    defs = linear_gradient("tp", [(0, "#b4a282"), (1, "#6a5a42")]) + linear_gradient("ti", [(0, "#3a2a14"), (1, "#1e1206")])
    defs += temple._gold_defs()
    body = rect(2, 2, w - 4, h - 4, 30, fill="#2a1c0c")
    body += rect(8, 8, w - 16, h - 16, 26, fill="#cbbb9a")
    body += rect(14, 16, w - 28, h - 30, 22, fill="url(#tp)")
    body += rect(44, 44, w - 88, h - 88, 14, fill="url(#ti)", opacity=0.96)
    body += rect(52, 52, w - 104, h - 104, 10, fill="none", stroke="url(#gold)", stroke_width=4)
    # carved notches along the stone frame
    for i in range(1, 12):
        x = w * i / 12
        body += rect(x - 3, 20, 6, 16, 2, fill="#4a3a24", opacity=0.6) + rect(x - 3, h - 36, 6, 16, 2, fill="#4a3a24", opacity=0.6)
    rnd = random.Random(7)
    for cx, cy, angle in ((40, 40, 45), (w - 40, 40, 135), (40, h - 40, -45), (w - 40, h - 40, -135)):
        for k in range(3):
            body += temple.leaf(cx, cy, 70 + rnd.uniform(-10, 10), 24, angle + (k - 1) * 28, rnd.choice((temple.JADE, "#1f8a4e", "#5fd08a")))
    return document(w, h, body, defs)


def _sketch_panel(w, h):
    defs = wobble_filter("kw", 3, 0.03, 5) + wobble_filter("kv", 2, 0.05, 9)
    body = rect(14, 18, w - 20, h - 22, 10, fill="#000000", opacity=0.18)
    body += rect(6, 6, w - 18, h - 18, 10, fill=sketch.PAPER)
    body += "".join(line(20, y, w - 30, y, stroke="#9cc3e6", stroke_width=1.5) for y in range(40, h - 20, 28))
    body += line(70, 10, 70, h - 16, stroke="#ff8a8a", stroke_width=2)
    # the dark marker field that carries the white texts, drawn with a wobbly edge
    body += group(rect(44, 44, w - 100, h - 100, 24, fill="#23305e"), filter="url(#kw)")
    body += group(rect(44, 44, w - 100, h - 100, 24, fill="none", stroke=sketch.PENCIL, stroke_width=4), filter="url(#kv)")
    for x, y, a in ((60, 20, -20), (w - 150, 20, 15), (70, h - 50, 12), (w - 160, h - 50, -18)):
        body += rect(x, y, 100, 30, 2, fill="#f2e6a6", opacity=0.85, transform=f"rotate({a} {x + 50} {y + 15})")
    return document(w, h, body, defs)


PANELS = {1: _neon_panel, 2: _space_panel, 3: _temple_panel, 4: _sketch_panel}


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


def _face(theme, w, h, uid, accent):
    """(defs, body) of a button face of the theme."""
    if theme == 1:
        return neon._button_frame(w, h, accent, uid)
    if theme == 2:
        defs, body = buttons.body(w, h, "#3a2a8a", uid, radius=min(h / 2, 30))
        defs += glow_filter(f"{uid}r", 2.5)
        body += rect(6, 6, w - 12, h - 12, min(h / 2, 30) - 6, fill="none", stroke=accent, stroke_width=3, filter=f"url(#{uid}r)")
        return defs, body
    if theme == 3:
        defs, body = temple._tablet(w, h, uid)
        return defs + temple._gold_defs(), body
    return sketch._note(w, h, accent, uid)


def _label(theme, w, h, s, size):
    if theme == 3:
        return temple._carved(w / 2, h / 2, s, size)
    if theme == 4:
        return centred_text(w / 2, h / 2 + 2, s, size, fill=sketch.PENCIL)
    return buttons.label(w, h, s, size)


ACCENTS = {
    1: {"play": "#4dff88", "rematch": neon.CYAN, "home": "#ff4d6d", "arrow": neon.MAGENTA},
    2: {"play": space.TEAL, "rematch": space.TEAL, "home": space.PINK, "arrow": space.VIOLET},
    3: {"play": "", "rematch": "", "home": "", "arrow": ""},
    4: {"play": sketch.NOTE["Lizard"], "rematch": sketch.NOTE["Paper"], "home": sketch.NOTE["Rock"], "arrow": sketch.NOTE["Scissor"]},
}


def labelled_button(theme, w, h, s, size, role):
    defs, body = _face(theme, w, h, role[:2], ACCENTS[theme][role])
    return document(w, h, body + _label(theme, w, h, s, size), defs)


def arrow_button(theme, pointing_right):
    w, h = ARROW_W, ARROW_H
    defs, body = _face(theme, w, h, "ar", ACCENTS[theme]["arrow"])
    colour = {1: "#ffffff", 2: "#ffffff", 3: "url(#gold)", 4: sketch.PENCIL}[theme]
    return document(w, h, body + _arrow(w, h, pointing_right, colour), defs)


# --- the plate under the rival's line on the play screen, where the theme is not dark enough -----

LINE_PLATES = {1: (660, 56), 2: (660, 56), 4: (700, 60)}


def line_plate(theme, w, h):
    if theme == 4:
        defs = wobble_filter("lw", 2, 0.05, 3)
        body = rect(6, 8, w - 8, h - 10, 8, fill="#000000", opacity=0.15)
        body += group(rect(3, 3, w - 10, h - 10, 8, fill="#263238"), filter="url(#lw)")
        body += rect(w / 2 - 50, -4, 100, 16, 2, fill="#d9b8ff", opacity=0.8)
        return document(w, h, body, defs)
    ring = neon.CYAN if theme == 1 else space.TEAL
    defs = glow_filter("lg", 2.5)
    body = rect(3, 3, w - 6, h - 6, (h - 6) / 2, fill="#05021a", opacity=0.72)
    body += rect(3, 3, w - 6, h - 6, (h - 6) / 2, fill="none", stroke=ring, stroke_width=2.5, opacity=0.9, filter="url(#lg)")
    return document(w, h, body, defs)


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
    for t in THEMES:
        p = f"bg0{t}"
        out.append(Picture(p + "RivalPanel", PANEL_W, PANEL_H, PANELS[t](PANEL_W, PANEL_H)))
        if t in LINE_PLATES:
            w, h = LINE_PLATES[t]
            out.append(Picture(p + "RivalLine", w, h, line_plate(t, w, h)))
        out.append(Picture(p + "BtRivalPrev", ARROW_W, ARROW_H, arrow_button(t, False)))
        out.append(Picture(p + "BtRivalNext", ARROW_W, ARROW_H, arrow_button(t, True)))
        out.append(Picture(p + "BtRivalPlay", PLAY_W, PLAY_H, labelled_button(t, PLAY_W, PLAY_H, "PLAY", 52, "play")))
        out.append(Picture(p + "BtRematch", WIDE_W, WIDE_H, labelled_button(t, WIDE_W, WIDE_H, "REMATCH", 40, "rematch")))
        out.append(Picture(p + "BtRivalHome", WIDE_W, WIDE_H, labelled_button(t, WIDE_W, WIDE_H, "HOME", 46, "home")))
    return out
