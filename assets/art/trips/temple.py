"""Theme 3, jungle temple: carved stone frames, leaves, warm gold and green."""

import math
import random

from .. import hands, icons, layout
from ..svg import (
    blur_filter,
    centred_text,
    circle,
    darker,
    document,
    fmt,
    group,
    lighter,
    line,
    linear_gradient,
    path,
    radial_gradient,
    rect,
)

# the theme this module draws, by its entry in assets/themes.toml
THEME = layout.number_of(__name__.rsplit(".", 1)[-1])
GOLD = "#f2c230"
JADE = "#2fbf71"
STONE = "#8a7a66"
DARK = "#2a1a08"


def _gold_defs(gid="gold"):
    return linear_gradient(gid, [(0, "#fff0a0"), (0.35, GOLD), (0.75, "#c98a12"), (1, "#8a5a08")], x1=0, y1=0, x2=0.3, y2=1)


def hand_style(hand=None):
    return hands.HandStyle(line=DARK, fill="url(#gold)", line_width=6, detail_width=4, detail="#6a4208")


def leaf(x, y, length, width, angle, colour):
    """A pointed leaf growing from (x, y) towards angle (0 = up), with its midrib."""
    L, W = length, width
    blade = path(
        f"M 0 0 C {fmt(W)} {fmt(-L * 0.25)}, {fmt(W * 0.8)} {fmt(-L * 0.75)}, 0 {fmt(-L)} "
        f"C {fmt(-W * 0.8)} {fmt(-L * 0.75)}, {fmt(-W)} {fmt(-L * 0.25)}, 0 0 Z",
        fill=colour,
        stroke=darker(colour, 0.45),
        stroke_width=2.5,
    )
    rib = path(f"M 0 0 L 0 {fmt(-L * 0.92)}", stroke=darker(colour, 0.4), stroke_width=2.5, fill="none")
    veins = "".join(
        path(
            f"M 0 {fmt(-L * t)} L {fmt(s * W * 0.55)} {fmt(-L * (t + 0.12))}",
            stroke=darker(colour, 0.35),
            stroke_width=1.6,
            fill="none",
        )
        for t in (0.25, 0.45, 0.65)
        for s in (-1, 1)
    )
    return group(blade + rib + veins, transform=f"translate({fmt(x)} {fmt(y)}) rotate({fmt(angle)})")


def _vine(points, rnd, colours, size=1.0):
    """A hanging vine with leaves along it."""
    d = "M " + " L ".join(f"{fmt(x)} {fmt(y)}" for x, y in points)
    out = [path(d, fill="none", stroke="#3d5a1a", stroke_width=6 * size, stroke_linecap="round", stroke_linejoin="round")]
    for i in range(len(points) - 1):
        (x0, y0), (x1, y1) = points[i], points[i + 1]
        for t in (0.3, 0.8):
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            side = rnd.choice((-1, 1))
            out.append(leaf(x, y, rnd.uniform(50, 80) * size, rnd.uniform(16, 24) * size, side * rnd.uniform(50, 120), rnd.choice(colours)))
    return "".join(out)


def _flower(x, y, r, colour):
    petals = "".join(
        circle(x + r * 0.6 * math.cos(a), y + r * 0.6 * math.sin(a), r * 0.5, fill=colour, stroke=darker(colour, 0.4), stroke_width=1.5)
        for a in (i * 2 * math.pi / 5 for i in range(5))
    )
    return petals + circle(x, y, r * 0.32, fill="#ffe14d")


def _wall(rnd):
    out = []
    y, row = 0, 0
    while y < 1280:
        h = 64
        x = -rnd.uniform(0, 60) if row % 2 else -rnd.uniform(60, 120)
        while x < 1000:
            w = rnd.uniform(110, 190)
            tone = rnd.uniform(-0.12, 0.12)
            c = lighter(STONE, tone) if tone > 0 else darker(STONE, -tone)
            out.append(rect(x + 2, y + 2, w - 4, h - 4, 6, fill=c))
            out.append(rect(x + 6, y + 5, w - 12, 4, 2, fill="#ffffff", opacity=0.12))
            x += w
        y += h
        row += 1
    return "".join(out)


def _sun_stone(cx, cy, r):
    """The round carved altar that the hand buttons stand on."""
    out = [circle(cx, cy, r + 14, fill="#3a2a14")]
    out.append(circle(cx, cy, r, fill="url(#altar)"))
    out.append(circle(cx, cy, r - 16, fill="none", stroke=GOLD, stroke_width=6))
    out.append(circle(cx, cy, r - 44, fill="none", stroke="#5a4220", stroke_width=3))
    for i in range(40):
        a = 2 * math.pi * i / 40
        out.append(line(cx + (r - 40) * math.cos(a), cy + (r - 40) * math.sin(a), cx + (r - 22) * math.cos(a),
                        cy + (r - 22) * math.sin(a), stroke="#4a3418", stroke_width=4))
    for i in range(10):
        a = 2 * math.pi * (i + 0.5) / 10 - math.pi / 2
        x, y = cx + (r - 90) * math.cos(a), cy + (r - 90) * math.sin(a)
        out.append(circle(x, y, 10, fill=JADE, stroke="#1a4a2a", stroke_width=3))
    out.append(circle(cx, cy, 86, fill="#2c1d0a", stroke=GOLD, stroke_width=5))
    return "".join(out)


def background():
    rnd = random.Random(31)
    defs = (
        linear_gradient("light", [(0, "#ffd36a", 0.55), (0.5, "#ff9a2a", 0.12), (1, "#000000", 0.55)])
        + radial_gradient("door", [(0, "#0b2a1a"), (0.7, "#061a10"), (1, "#020a06")], cx=0.5, cy=0.6, r=0.7)
        + radial_gradient("altar", [(0, "#b8a078"), (0.7, "#8f7a58"), (1, "#5d4c32")])
        + linear_gradient("lintel", [(0, "#1a1008"), (1, "#2e1e0c")])
        + blur_filter("soft", 18)
        + _gold_defs()
    )
    body = [rect(0, 0, 1000, 1280, fill="#6a5a48"), _wall(rnd)]
    body.append(rect(0, 0, 1000, 1280, fill="url(#light)"))
    # the dark doorway behind the spinning hands
    door = "M 240 700 L 240 420 Q 240 250 500 235 Q 760 250 760 420 L 760 700 Z"
    body.append(path(door, fill="#3a2a14", transform="translate(0 0) scale(1)", stroke="#3a2a14", stroke_width=40))
    body.append(path(door, fill="url(#door)", stroke=GOLD, stroke_width=6))
    body.append(path("M 270 700 L 270 425 Q 270 282 500 268 Q 730 282 730 425 L 730 700", fill="none", stroke="#8a6a20", stroke_width=3))
    # torches either side of the doorway
    for x in (195, 805):
        body.append(rect(x - 10, 400, 20, 90, 4, fill="#4a2c10", stroke=DARK, stroke_width=3))
        body.append(circle(x, 380, 40, fill="#ff7a1a", opacity=0.55, filter="url(#soft)"))
        body.append(path(f"M {x - 18} 400 Q {x - 22} 370 {x} 340 Q {x + 22} 370 {x + 18} 400 Z", fill="#ff8a1a"))
        body.append(path(f"M {x - 9} 400 Q {x - 10} 380 {x} 362 Q {x + 10} 380 {x + 9} 400 Z", fill="#ffe14d"))
    # the altar with the hand buttons
    centres = [(x + w / 2, y + h / 2) for x, y, w, h in (layout.box(THEME, e) for e in
               ("BtScissor", "BtLizard", "BtSpock", "BtRock", "BtPaper"))]
    cx = sum(p[0] for p in centres) / 5
    cy = sum(p[1] for p in centres) / 5
    body.append(_sun_stone(cx, cy + 6, 300))
    # the carved band under the result phrase
    x, y, w, h = layout.box(THEME, "Result")
    body.append(rect(x - 24, y - 10, w + 48, h + 20, 10, fill="#1d1208", stroke=GOLD, stroke_width=5))
    body.append(rect(x - 16, y - 4, w + 32, h + 8, 6, fill="none", stroke="#7a5a18", stroke_width=2))
    # the carved lintel under the names and scores
    body.append(rect(0, 0, 1000, 272, fill="url(#lintel)", opacity=0.93))
    body.append(rect(0, 268, 1000, 10, fill=GOLD))
    body.append(rect(0, 278, 1000, 6, fill="#5a3a08"))
    for i in range(26):
        body.append(rect(8 + i * 39, 246, 24, 16, 3, fill="#5a3a10", stroke="#8a6a20", stroke_width=2))
    x, y, w, h = layout.box(THEME, "Exp")
    body.append(rect(x - 6, y - 6, w + 12, h + 12, 8, fill="#0a0602", stroke=GOLD, stroke_width=3))
    for e in ("WinsP1", "WinsP2"):
        x, y, w, h = layout.box(THEME, e)
        body.append(rect(x + 10, y, w - 20, h, 8, fill="#0e0804", stroke="#a07a20", stroke_width=2.5))
    x, y, w, h = layout.box(THEME, "PvpTimer")
    body.append(rect(x - 6, y - 6, w + 12, h + 12, 8, fill="#0e0804", stroke=GOLD, stroke_width=2.5))
    # leaves over the corners and down the sides
    greens = ("#2f8f3a", "#3fae4a", "#1f6f30", "#5cc15a", "#2a9a6a")
    body.append(_vine([(30, 0), (60, 160), (40, 330), (70, 520), (40, 720), (70, 900)], rnd, greens))
    body.append(_vine([(970, 0), (940, 180), (965, 360), (930, 560), (960, 760), (935, 960)], rnd, greens))
    body.append(_vine([(180, 0), (200, 120), (170, 250)], rnd, greens, 0.8))
    body.append(_vine([(820, 0), (800, 130), (830, 240)], rnd, greens, 0.8))
    for x, y, a in ((0, 1280, 30), (40, 1280, 10), (1000, 1280, -30), (960, 1280, -12), (0, 1200, 60), (1000, 1200, -60)):
        body.append(leaf(x, y, 260, 70, a, rnd.choice(greens)))
    for x, y, c in ((60, 300, "#ff4f7a"), (945, 430, "#ff7a2a"), (50, 820, "#ff5fa8"), (950, 880, "#ff4f4f"), (120, 1180, "#ffb02a"), (880, 1190, "#ff4f7a")):
        body.append(_flower(x, y, 18, c))
    return document(1000, 1280, "".join(body), defs)


def exp_bar(w, h):
    defs = linear_gradient("e", [(0, "#1f9a5a"), (0.5, "#7ad64a"), (1, GOLD)], x1=0, y1=0, x2=1, y2=0)
    body = rect(0, 0, w, h, 4, fill="url(#e)") + rect(4, 2, w - 8, h * 0.3, 2, fill="#ffffff", opacity=0.45)
    body += "".join(rect(x, 0, 3, h, 0, fill="#0a3a1a", opacity=0.35) for x in range(40, int(w), 40))
    return document(w, h, body, defs)


def _medallion(size, uid, ring=GOLD):
    c = size / 2
    defs = radial_gradient(f"s{uid}", [(0, "#9a8868"), (0.75, "#6f5e44"), (1, "#4a3c28")], cx=0.45, cy=0.4)
    body = circle(c, c, c * 0.96, fill="#2a1c0c")
    body += circle(c, c, c * 0.9, fill=f"url(#s{uid})")
    body += circle(c, c, c * 0.86, fill="none", stroke=ring, stroke_width=size * 0.03)
    for i in range(24):
        a = 2 * math.pi * i / 24
        body += line(c + c * 0.76 * math.cos(a), c + c * 0.76 * math.sin(a), c + c * 0.82 * math.cos(a),
                     c + c * 0.82 * math.sin(a), stroke="#3a2a14", stroke_width=size * 0.012)
    return defs, body


def _stone_block(w, h, uid):
    """A square carved block: dark rim, a bevel lit from the top, a gold inlay."""
    defs = linear_gradient(f"f{uid}", [(0, "#a8967a"), (1, "#6a5a42")])
    body = rect(1, 1, w - 2, h - 2, 14, fill="#2a1c0c")
    body += rect(5, 5, w - 10, h - 10, 11, fill="#c8b898")
    body += rect(9, 10, w - 16, h - 16, 9, fill="#4a3a24")
    body += rect(9, 9, w - 18, h - 19, 9, fill=f"url(#f{uid})")
    body += rect(16, 16, w - 32, h - 32, 6, fill="none", stroke=GOLD, stroke_width=3)
    return defs, body


def hand_picture(hand, size):
    defs, body = _medallion(size, "h")
    hd, hb = hands.placed(hand, hand_style(), "h", size * 0.14, size * 0.14, size * 0.72)
    return document(size, size, body + hb, defs + hd + _gold_defs())


def placeholder(player, size):
    defs, body = _medallion(size, "p", JADE if player == 1 else "#e0603a")
    shadow = icons.question(size / 2 + 3, size / 2 + 4, size * 0.5, "#2a1c0c")
    body += shadow + icons.question(size / 2, size / 2, size * 0.5, "url(#gold)")
    return document(size, size, body, defs + _gold_defs())


def hand_button(hand, w, h):
    defs, body = _stone_block(w, h, "b")
    s = min(w, h) * 0.72
    hd, hb = hands.placed(hand, hand_style(), "b", (w - s) / 2, (h - s) / 2, s)
    return document(w, h, body + hb, defs + hd + _gold_defs())


def _tablet(w, h, uid):
    defs = linear_gradient(f"t{uid}", [(0, "#b4a282"), (1, "#75654a")])
    body = rect(2, 2, w - 4, h - 4, 18, fill="#2a1c0c")
    body += rect(7, 7, w - 14, h - 14, 14, fill="#cbbb9a")
    body += rect(11, 12, w - 20, h - 21, 12, fill=f"url(#t{uid})")
    body += rect(20, 20, w - 40, h - 40, 8, fill="none", stroke=GOLD, stroke_width=3.5)
    return defs, body


def _carved(x, y, s, size):
    return centred_text(x + 2, y + 3, s, size, fill="#2a1c0c") + centred_text(x, y, s, size, fill="url(#gold)")


def exit_button(w, h):
    defs, body = _tablet(w, h, "x")
    body += icons.exit_door(w * 0.23 + 2, h / 2 + 3, h * 0.46, "#2a1c0c", h * 0.06)
    body += icons.exit_door(w * 0.23, h / 2, h * 0.46, GOLD, h * 0.06)
    body += _carved(w * 0.6, h / 2, "EXIT", h * 0.34)
    return document(w, h, body, defs + _gold_defs())


def pvp_button(w, h):
    defs, body = _tablet(w, h, "v")
    body += icons.two_players(w * 0.2, h / 2, h * 0.44, JADE, "#e0603a", GOLD)
    body += _carved(w * 0.62, h / 2, "ONLINE", h * 0.21)
    return document(w, h, body, defs + _gold_defs())


# --- the rivals mode: the card over the play screen, its buttons and the plate under a rival's line


def rival_panel(w, h):
    defs = linear_gradient("tp", [(0, "#b4a282"), (1, "#6a5a42")]) + linear_gradient("ti", [(0, "#3a2a14"), (1, "#1e1206")])
    defs += _gold_defs()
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
            body += leaf(cx, cy, 70 + rnd.uniform(-10, 10), 24, angle + (k - 1) * 28, rnd.choice((JADE, "#1f8a4e", "#5fd08a")))
    return document(w, h, body, defs)


# the accent of each of the card's buttons (carved stone has none), and the colour of its arrows
RIVAL_ACCENTS = {"play": "", "rematch": "", "home": "", "arrow": ""}
RIVAL_ARROW = "url(#gold)"


def rival_face(w, h, uid, accent):
    """(defs, body) of a button face of the card."""
    defs, body = _tablet(w, h, uid)
    return defs + _gold_defs(), body


def rival_label(w, h, s, size):
    return _carved(w / 2, h / 2, s, size)
