"""Theme 4, paper sketch: notebook paper, pencil outlines, marker colours."""

import math
import random

from .. import hands, icons, layout
from ..svg import (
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
    polygon,
    rect,
    star_points,
    wobble_filter,
)

# the theme this module draws, by its entry in assets/themes.toml
THEME = layout.number_of(__name__.rsplit(".", 1)[-1])
PENCIL = "#34343c"
PAPER = "#fbf8ee"
MARKER = {"Rock": "#ff5a5f", "Paper": "#3fa7ff", "Scissor": "#ffc21a", "Lizard": "#38c76a", "Spock": "#a66bff"}
NOTE = {"Rock": "#ffb3b0", "Paper": "#a9dcff", "Scissor": "#fff07a", "Lizard": "#b4f0a8", "Spock": "#dcc4ff"}


def hand_style(hand=None):
    return hands.HandStyle(
        line=PENCIL,
        fill="#ffffff",
        line_width=4.5,
        detail_width=3.5,
        wobble=3.0,
        fills=dict(MARKER),
        fill_offset=(4, 3),
    )


def _scribble(x, y, w, h, colour, rnd, width=14, opacity=0.85):
    """A zig-zag marker fill over a box, like a quick colouring."""
    pts = []
    n = max(3, int(w / (width * 0.7)))
    for i in range(n + 1):
        px = x + w * i / n
        pts.append((px + rnd.uniform(-2, 2), y + (h if i % 2 else 0) + rnd.uniform(-3, 3)))
    d = "M " + " L ".join(f"{fmt(a)} {fmt(b)}" for a, b in pts)
    return path(d, fill="none", stroke=colour, stroke_width=width, stroke_linecap="round", stroke_linejoin="round", opacity=opacity)


def _doodles(rnd):
    """Marker doodles in the margins: stars, spirals, hearts, zig-zags, lightning."""
    out = []
    spots = [(70, 380), (60, 560), (70, 760), (60, 960), (930, 380), (935, 560), (930, 760), (935, 960),
             (200, 1230), (800, 1230), (860, 1040), (140, 1060), (250, 380), (760, 380), (300, 970), (700, 980)]
    colours = ["#ff4f6d", "#2f9bff", "#ffb31a", "#2ec46a", "#a45cff", "#ff7a2a", "#19c6c6", "#ff5fc0"]
    kinds = ["star", "spiral", "heart", "zig", "bolt", "circle", "smile", "star"]
    for i, (x, y) in enumerate(spots):
        c = colours[i % len(colours)]
        k = kinds[(i * 3) % len(kinds)]
        s = rnd.uniform(34, 52)
        a = rnd.uniform(-20, 20)
        st = dict(fill="none", stroke=c, stroke_width=7, stroke_linecap="round", stroke_linejoin="round")
        if k == "star":
            g = polygon(star_points(0, 0, s, s * 0.45), fill=lighter(c, 0.35), stroke=c, stroke_width=6, stroke_linejoin="round")
        elif k == "spiral":
            pts = []
            for j in range(60):
                t = j / 59 * 4 * math.pi
                r = s * j / 59
                pts.append((r * math.cos(t), r * math.sin(t)))
            g = path("M " + " L ".join(f"{fmt(p)} {fmt(q)}" for p, q in pts), **st)
        elif k == "heart":
            g = path(
                f"M 0 {fmt(s * 0.7)} C {fmt(-s * 1.2)} {fmt(-s * 0.1)}, {fmt(-s * 0.5)} {fmt(-s * 0.9)}, 0 {fmt(-s * 0.3)} "
                f"C {fmt(s * 0.5)} {fmt(-s * 0.9)}, {fmt(s * 1.2)} {fmt(-s * 0.1)}, 0 {fmt(s * 0.7)} Z",
                fill=lighter(c, 0.3),
                stroke=c,
                stroke_width=6,
            )
        elif k == "zig":
            g = path(" ".join(f"{'M' if j == 0 else 'L'} {fmt(-s + j * s / 3)} {fmt(s * 0.3 if j % 2 else -s * 0.3)}" for j in range(7)), **st)
        elif k == "bolt":
            g = polygon([(0.2 * s, -s), (-0.45 * s, 0.1 * s), (0, 0.1 * s), (-0.2 * s, s), (0.45 * s, -0.15 * s), (0, -0.15 * s)],
                        fill=lighter(c, 0.2), stroke=darker(c, 0.2), stroke_width=5, stroke_linejoin="round")
        elif k == "circle":
            g = circle(0, 0, s * 0.8, **st) + circle(0, 0, s * 0.45, fill=c, opacity=0.6)
        else:
            g = circle(0, 0, s * 0.8, fill=lighter(c, 0.5), stroke=c, stroke_width=6)
            g += circle(-s * 0.28, -s * 0.15, s * 0.09, fill=c) + circle(s * 0.28, -s * 0.15, s * 0.09, fill=c)
            g += path(f"M {fmt(-s * 0.4)} {fmt(s * 0.15)} Q 0 {fmt(s * 0.55)} {fmt(s * 0.4)} {fmt(s * 0.15)}", **st)
        out.append(group(g, transform=f"translate({fmt(x)} {fmt(y)}) rotate({fmt(a)})"))
    return "".join(out)


def _tape(x, y, w, angle, colour="#f2e6a6"):
    return rect(-w / 2, -14, w, 28, 2, fill=colour, opacity=0.78, transform=f"translate({fmt(x)} {fmt(y)}) rotate({fmt(angle)})")


def background():
    rnd = random.Random(44)
    defs = wobble_filter("wob", 4, 0.03, 9) + (
        '<filter id="grain" x="0" y="0" width="1" height="1">'
        '<feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="1" seed="2"/>'
        '<feColorMatrix type="matrix" values="0 0 0 0 0.45  0 0 0 0 0.4  0 0 0 0 0.3  0 0 0 0.09 0"/>'
        "</filter>"
    )
    body = [rect(0, 0, 1000, 1280, fill=PAPER), rect(0, 0, 1000, 1280, filter="url(#grain)")]
    body.append(group("".join(line(0, y, 1000, y) for y in range(60, 1280, 42)), stroke="#9cc3e6", stroke_width=2))
    body.append(line(118, 0, 118, 1280, stroke="#ff8a8a", stroke_width=3))
    body.append(line(124, 0, 124, 1280, stroke="#ff8a8a", stroke_width=1.5))
    for y in (200, 640, 1080):
        body.append(circle(46, y, 17, fill="#e6e0d0") + circle(46, y, 17, fill="none", stroke="#c8bfa8", stroke_width=2))
    body.append(group(_doodles(rnd), filter="url(#wob)"))
    # the dark card under the names, scores and wins
    card = rect(150, 92, 700, 232, 8, fill="#23232d", transform="rotate(-0.8 500 208)")
    body.append(rect(156, 100, 700, 232, 8, fill="#000000", opacity=0.18, transform="rotate(-0.8 500 208)"))
    body.append(card)
    body.append(_tape(175, 100, 110, -32) + _tape(825, 100, 110, 30) + _tape(500, 318, 130, 2))
    x, y, w, h = layout.box(THEME, "Exp")
    body.append(rect(x - 5, y - 5, w + 10, h + 10, 6, fill="#0c0c12", stroke="#f5f5f5", stroke_width=2.5, filter="url(#wob)"))
    for e, c in (("WinsP1", "#ff5a5f"), ("WinsP2", "#3fa7ff")):
        x, y, w, h = layout.box(THEME, e)
        body.append(rect(x + 14, y, w - 28, h, 8, fill="none", stroke=c, stroke_width=4, filter="url(#wob)"))
    # a dark marker label under the result phrase and a dark blob under the countdown
    x, y, w, h = layout.box(THEME, "Result")
    body.append(rect(x - 10, y - 4, w + 20, h + 8, 10, fill="#23232d", filter="url(#wob)", transform=f"rotate(1 {fmt(x + w / 2)} {fmt(y + h / 2)})"))
    body.append(_tape(x + 8, y - 2, 70, -20) + _tape(x + w - 8, y - 2, 70, 20))
    x, y, w, h = layout.box(THEME, "PvpTimer")
    body.append(circle(x + w / 2, y + h / 2, 40, fill="#23232d", filter="url(#wob)"))
    # the rules pentagon, pencilled between the hand buttons
    centres = [(x + w / 2, y + h / 2) for x, y, w, h in (layout.box(THEME, e) for e in ("BtSpock", "BtScissor", "BtRock", "BtLizard", "BtPaper"))]
    body.append(polygon(centres, fill="none", stroke="#8a8a96", stroke_width=3, stroke_dasharray="10 8", filter="url(#wob)"))
    return document(1000, 1280, "".join(body), defs)


def exp_bar(w, h):
    rnd = random.Random(3)
    defs = linear_gradient("e", [(0, "#38c76a"), (0.5, "#ffe14d"), (1, "#ff8a2a")], x1=0, y1=0, x2=1, y2=0) + wobble_filter("w", 2, 0.05)
    body = rect(1, 1, w - 2, h - 2, 3, fill="url(#e)", filter="url(#w)")
    body += "".join(line(x, 2, x - 8, h - 2, stroke="#ffffff", stroke_width=2, opacity=0.4) for x in range(12, int(w), 14))
    return document(w, h, body, defs)


def _sticker(size, colour, uid):
    c = size / 2
    defs = wobble_filter(f"w{uid}", 3, 0.04, 5)
    body = circle(c + 3, c + 4, c * 0.9, fill="#000000", opacity=0.15)
    body += circle(c, c, c * 0.9, fill="#ffffff")
    body += circle(c, c, c * 0.9, fill="none", stroke=colour, stroke_width=size * 0.06, filter=f"url(#w{uid})")
    body += circle(c, c, c * 0.78, fill="none", stroke=PENCIL, stroke_width=2, opacity=0.6, filter=f"url(#w{uid})")
    return defs, body


def hand_picture(hand, size):
    defs, body = _sticker(size, MARKER[hand], "h")
    hd, hb = hands.placed(hand, hand_style(), "h", size * 0.15, size * 0.15, size * 0.7)
    return document(size, size, body + hb, defs + hd)


def placeholder(player, size):
    colour = "#ff5a5f" if player == 1 else "#3fa7ff"
    defs, body = _sticker(size, colour, "p")
    defs += wobble_filter("q", 3, 0.04, 8)
    body += icons.question(size / 2, size / 2, size * 0.5, PENCIL, filter="url(#q)")
    return document(size, size, body, defs)


def _note(w, h, colour, uid, angle=0):
    """A sticky note: a darker edge, a lighter glued strip at the top, a curled shadow."""
    defs = wobble_filter(f"n{uid}", 1.5, 0.05, 4)
    body = rect(4, 6, w - 6, h - 8, 4, fill="#000000", opacity=0.18)
    body += rect(1, 1, w - 5, h - 6, 4, fill=darker(colour, 0.3))
    body += rect(4, 4, w - 11, h - 12, 3, fill=colour)
    body += rect(4, 4, w - 11, max(8, h * 0.12), 3, fill=lighter(colour, 0.45))
    return defs, body


def hand_button(hand, w, h):
    defs, body = _note(w, h, NOTE[hand], "b")
    s = min(w - 10, h - 14) * 0.98
    hd, hb = hands.placed(hand, hand_style(), "b", (w - 5 - s) / 2, (h - 6 - s) / 2 + h * 0.04, s)
    return document(w, h, body + hb, defs + hd)


def _card(w, h, colour, uid):
    defs, body = _note(w, h, colour, uid)
    body += "".join(line(8, y, w - 12, y, stroke="#9cc3e6", stroke_width=1.5) for y in range(int(h * 0.35), int(h) - 10, 14))
    return defs, body


def exit_button(w, h):
    defs, body = _card(w, h, "#ffffff", "x")
    defs += wobble_filter("xi", 2.5, 0.05, 2)
    body += group(icons.exit_door(w * 0.24, h * 0.47, h * 0.36, "#ff4f4f", h * 0.06), filter="url(#xi)")
    body += centred_text(w * 0.66, h * 0.47, "EXIT", h * 0.22, fill=PENCIL)
    return document(w, h, body, defs)


def pvp_button(w, h):
    defs, body = _card(w, h, "#ffffff", "v")
    body += icons.two_players(w / 2, h * 0.36, h * 0.44, "#ff5a5f", "#3fa7ff", "#ffc21a")
    body += centred_text(w / 2, h * 0.76, "ONLINE", h * 0.19, fill=PENCIL)
    return document(w, h, body, defs)


# --- the rivals mode: the card over the play screen, its buttons and the plate under a rival's line


def rival_panel(w, h):
    defs = wobble_filter("kw", 3, 0.03, 5) + wobble_filter("kv", 2, 0.05, 9)
    body = rect(14, 18, w - 20, h - 22, 10, fill="#000000", opacity=0.18)
    body += rect(6, 6, w - 18, h - 18, 10, fill=PAPER)
    body += "".join(line(20, y, w - 30, y, stroke="#9cc3e6", stroke_width=1.5) for y in range(40, h - 20, 28))
    body += line(70, 10, 70, h - 16, stroke="#ff8a8a", stroke_width=2)
    # the dark marker field that carries the white texts, drawn with a wobbly edge
    body += group(rect(44, 44, w - 100, h - 100, 24, fill="#23305e"), filter="url(#kw)")
    body += group(rect(44, 44, w - 100, h - 100, 24, fill="none", stroke=PENCIL, stroke_width=4), filter="url(#kv)")
    for x, y, a in ((60, 20, -20), (w - 150, 20, 15), (70, h - 50, 12), (w - 160, h - 50, -18)):
        body += rect(x, y, 100, 30, 2, fill="#f2e6a6", opacity=0.85, transform=f"rotate({a} {x + 50} {y + 15})")
    return document(w, h, body, defs)


# the accent of each of the card's buttons, and the colour of its arrows
RIVAL_ACCENTS = {"play": NOTE["Lizard"], "rematch": NOTE["Paper"], "home": NOTE["Rock"], "arrow": NOTE["Scissor"]}
RIVAL_ARROW = PENCIL


def rival_face(w, h, uid, accent):
    """(defs, body) of a button face of the card."""
    return _note(w, h, accent, uid)


def rival_label(w, h, s, size):
    return centred_text(w / 2, h / 2 + 2, s, size, fill=PENCIL)


def rival_line_plate(w, h):
    defs = wobble_filter("lw", 2, 0.05, 3)
    body = rect(6, 8, w - 8, h - 10, 8, fill="#000000", opacity=0.15)
    body += group(rect(3, 3, w - 10, h - 10, 8, fill="#263238"), filter="url(#lw)")
    body += rect(w / 2 - 50, -4, 100, 16, 2, fill="#d9b8ff", opacity=0.8)
    return document(w, h, body, defs)
