"""Theme 2, deep space: a star field, a ringed planet, a violet and teal nebula."""

import math
import random

from .. import buttons, hands, icons, layout
from ..svg import (
    blur_filter,
    circle,
    document,
    ellipse,
    fmt,
    glow_filter,
    group,
    linear_gradient,
    path,
    radial_gradient,
    rect,
)

# the theme this module draws, by its entry in assets/themes.toml
THEME = layout.number_of(__name__.rsplit(".", 1)[-1])
TEAL = "#39f3e0"
VIOLET = "#9b5cff"
PINK = "#ff5fb8"


def _hand_fill_defs(gid="spf"):
    return linear_gradient(gid, [(0, "#5ff6e6"), (0.5, "#7a6cff"), (1, "#c04dff")], x1=0, y1=0, x2=0.4, y2=1)


def hand_style(hand=None):
    return hands.HandStyle(
        line="#f4f8ff", fill="url(#spf)", line_width=5.5, detail_width=4, detail="#1b0f4a", glow="#8ff3ff", glow_size=4
    )


def _stars(count, seed, x0=0, y0=0, w=1000, h=1280, bright=0):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        x, y = x0 + rnd.uniform(0, w), y0 + rnd.uniform(0, h)
        r = rnd.choice((0.7, 0.9, 1.2, 1.6, 2.0))
        c = rnd.choice(("#ffffff", "#cfe8ff", "#ffe9c9", "#d9ccff"))
        out.append(circle(x, y, r, fill=c, opacity=rnd.uniform(0.35, 1)))
    for _ in range(bright):
        x, y = x0 + rnd.uniform(0, w), y0 + rnd.uniform(0, h)
        s = rnd.uniform(7, 14)
        out.append(
            path(
                f"M {fmt(x - s)} {fmt(y)} L {fmt(x + s)} {fmt(y)} M {fmt(x)} {fmt(y - s)} L {fmt(x)} {fmt(y + s)}",
                stroke="#ffffff",
                stroke_width=1.3,
                opacity=0.8,
            )
        )
        out.append(circle(x, y, 2.4, fill="#ffffff"))
    return "".join(out)


def _nebula():
    blobs = [
        (170, 420, 300, 190, "#7b2cff", 0.55),
        (830, 360, 260, 220, "#00b9c7", 0.45),
        (760, 760, 320, 200, "#ff3fa4", 0.35),
        (220, 820, 300, 230, "#00d1b2", 0.4),
        (520, 1180, 420, 160, "#5b2cff", 0.5),
        (880, 1000, 200, 240, "#2d6bff", 0.45),
        (90, 1080, 200, 200, "#ff6a3d", 0.3),
    ]
    return "".join(ellipse(x, y, rx, ry, fill=c, opacity=o) for x, y, rx, ry, c, o in blobs)


def _planet(cx, cy, r):
    """A banded planet with a tilted ring whose back half passes behind it."""
    defs = (
        linear_gradient(
            "pl",
            [(0, "#ffd27a"), (0.25, "#ff9f5a"), (0.4, "#ffc27a"), (0.55, "#e0607e"), (0.7, "#ff9a6a"), (1, "#7a2a6e")],
            x1=0,
            y1=0,
            x2=0.2,
            y2=1,
        )
        + radial_gradient("plsh", [(0, "#000000", 0), (0.65, "#000000", 0.1), (1, "#06021a", 0.85)], cx=0.35, cy=0.3, r=0.75)
        + linear_gradient("ring", [(0, "#5ff6e6", 0.2), (0.5, "#d9f8ff", 0.95), (1, "#b07bff", 0.25)], x1=0, y1=0, x2=1, y2=0)
        + f'<clipPath id="front"><rect x="{fmt(cx - 2 * r)}" y="{fmt(cy)}" width="{fmt(4 * r)}" height="{fmt(2 * r)}"/></clipPath>'
    )
    tilt = f"rotate(-14 {fmt(cx)} {fmt(cy)})"
    ring = (
        ellipse(cx, cy, r * 1.95, r * 0.42, fill="none", stroke="url(#ring)", stroke_width=r * 0.14)
        + ellipse(cx, cy, r * 1.62, r * 0.33, fill="none", stroke="#e9fbff", stroke_width=r * 0.03, opacity=0.7)
    )
    back = group(ring, transform=tilt)
    ball = circle(cx, cy, r, fill="url(#pl)") + circle(cx, cy, r, fill="url(#plsh)")
    # clipped in the ring's own frame: the half nearer the viewer
    front = group(group(ring, clip_path="url(#front)"), transform=tilt)
    return defs, back + ball + front


def background():
    defs = (
        linear_gradient("deep", [(0, "#010208"), (0.3, "#070525"), (0.65, "#0b0736"), (1, "#030a1c")])
        + blur_filter("neb", 55, 0.8)
        + glow_filter("glow", 4)
        + radial_gradient("core", [(0, "#03021a", 0.9), (0.8, "#05032a", 0.7), (1, "#05032a", 0)])
    )
    pdefs, planet = _planet(560, 1000, 150)
    defs += pdefs
    body = [rect(0, 0, 1000, 1280, fill="url(#deep)")]
    body.append(group(_nebula(), filter="url(#neb)"))
    body.append(_stars(420, 5, bright=14))
    body.append(circle(860, 620, 46, fill="#7de3ff", opacity=0.9))
    body.append(circle(848, 608, 46, fill="#0a0736", opacity=0.85))
    body.append(planet)
    # the calm core behind the hand buttons and the result phrase
    body.append(circle(500, 600, 250, fill="url(#core)"))
    for rx, ry, rot, c in ((262, 110, -18, TEAL), (250, 95, 28, VIOLET)):
        body.append(ellipse(500, 600, rx, ry, fill="none", stroke=c, stroke_width=2, opacity=0.6,
                            transform=f"rotate({rot} 500 600)"))
    # the darker band under the names and scores
    body.append(rect(0, 0, 1000, 226, fill="#000006", opacity=0.72))
    body.append(rect(0, 224, 1000, 3, fill=TEAL, opacity=0.8, filter="url(#glow)"))
    x, y, w, h = layout.box(THEME, "Exp")
    body.append(rect(x - 5, y - 5, w + 10, h + 10, (h + 10) / 2, fill="#02020c", stroke=VIOLET, stroke_width=2.5))
    for e in ("WinsP1", "WinsP2"):
        x, y, w, h = layout.box(THEME, e)
        body.append(rect(x + 14, y, w - 28, h, h / 2, fill="#04021c", opacity=0.85, stroke=TEAL, stroke_width=2))
    x, y, w, h = layout.box(THEME, "ScoreMult")
    body.append(circle(x + w / 2, y + h / 2, 44, fill="#05032a", opacity=0.9, stroke=PINK, stroke_width=2.5))
    x, y, w, h = layout.box(THEME, "PvpTimer")
    body.append(rect(x, y, w, h, h / 2, fill="#04021c", opacity=0.85, stroke=VIOLET, stroke_width=2))
    return document(1000, 1280, "".join(body), defs)


def exp_bar(w, h):
    defs = linear_gradient("e", [(0, TEAL), (0.5, VIOLET), (1, PINK)], x1=0, y1=0, x2=1, y2=0)
    body = rect(0, 0, w, h, h / 2, fill="url(#e)") + rect(h / 2, 1.5, w - h, h * 0.3, h * 0.15, fill="#ffffff", opacity=0.55)
    body += "".join(circle(x, h / 2, h * 0.12, fill="#ffffff", opacity=0.8) for x in range(30, int(w), 60))
    return document(w, h, body, defs)


def _porthole(w, h, uid, ring=TEAL):
    """A round window: a metal rim with a darker edge and a light top, dark glass and a few stars."""
    cx, cy = w / 2, h / 2
    r = min(w, h) / 2 - 2
    defs = (
        linear_gradient(f"m{uid}", [(0, "#eef3ff"), (0.5, "#8892b8"), (1, "#3a3f66")])
        + radial_gradient(f"gl{uid}", [(0, "#2a1f7a"), (0.7, "#0e0a3a"), (1, "#05031a")], cx=0.45, cy=0.35)
        + glow_filter(f"rg{uid}", 2.5)
    )
    body = circle(cx, cy, r, fill="#1a1d3a")
    body += circle(cx, cy, r - 3, fill=f"url(#m{uid})")
    body += circle(cx, cy, r * 0.84, fill=f"url(#gl{uid})")
    body += circle(cx, cy, r * 0.84, fill="none", stroke=ring, stroke_width=max(2, r * 0.04), filter=f"url(#rg{uid})")
    rnd = random.Random(len(uid) * 7 + int(w))
    for _ in range(10):
        a, d = rnd.uniform(0, 2 * math.pi), rnd.uniform(0, r * 0.75)
        body += circle(cx + d * math.cos(a), cy + d * math.sin(a), rnd.choice((0.8, 1.2)), fill="#ffffff", opacity=0.7)
    body += path(
        f"M {fmt(cx - r * 0.55)} {fmt(cy - r * 0.5)} A {fmt(r * 0.8)} {fmt(r * 0.8)} 0 0 1 {fmt(cx + r * 0.35)} {fmt(cy - r * 0.72)}",
        fill="none",
        stroke="#ffffff",
        stroke_width=max(1.5, r * 0.05),
        opacity=0.45,
        stroke_linecap="round",
    )
    return defs, body


def _disc(size, uid, ring=TEAL):
    c = size / 2
    defs = radial_gradient(f"d{uid}", [(0, "#2b1a7a"), (0.7, "#120a44"), (1, "#04021a")], cx=0.4, cy=0.35) + glow_filter(
        f"g{uid}", size * 0.02
    )
    body = circle(c, c, c * 0.95, fill=f"url(#d{uid})")
    body += ellipse(c, c, c * 0.93, c * 0.3, fill="none", stroke=VIOLET, stroke_width=size * 0.012, opacity=0.6,
                    transform=f"rotate(-25 {fmt(c)} {fmt(c)})")
    body += circle(c, c, c * 0.92, fill="none", stroke=ring, stroke_width=size * 0.02, filter=f"url(#g{uid})")
    rnd = random.Random(int(size) + len(uid))
    for _ in range(18):
        a, d = rnd.uniform(0, 2 * math.pi), rnd.uniform(c * 0.2, c * 0.85)
        body += circle(c + d * math.cos(a), c + d * math.sin(a), rnd.choice((0.8, 1.1, 1.5)), fill="#ffffff", opacity=0.7)
    return defs, body


def hand_picture(hand, size):
    defs, body = _disc(size, "h")
    hd, hb = hands.placed(hand, hand_style(), "h", size * 0.13, size * 0.13, size * 0.74)
    return document(size, size, body + hb, defs + hd + _hand_fill_defs())


def placeholder(player, size):
    colour = TEAL if player == 1 else PINK
    defs, body = _disc(size, "p", colour)
    defs += glow_filter("q", size * 0.02)
    body += icons.question(size / 2, size / 2, size * 0.48, "#ffffff", filter="url(#q)")
    return document(size, size, body, defs)


def hand_button(hand, w, h):
    defs, body = _porthole(w, h, "b")
    s = min(w, h) * 0.66
    hd, hb = hands.placed(hand, hand_style(), "b", (w - s) / 2, (h - s) / 2, s)
    return document(w, h, body + hb, defs + hd + _hand_fill_defs())


def exit_button(w, h):
    defs, body = _porthole(w, h, "x", PINK)
    body += icons.exit_door(w / 2 + 1, h / 2, h * 0.42, "#ffffff", h * 0.07)
    return document(w, h, body, defs)


def pvp_button(w, h):
    defs, body = _porthole(w, h, "v", TEAL)
    body += icons.two_players(w / 2, h / 2, h * 0.5, TEAL, PINK, "#ffe66d")
    return document(w, h, body, defs)


# --- the rivals mode: the card over the play screen, its buttons and the plate under a rival's line


def rival_panel(w, h):
    defs = (
        radial_gradient("sp", [(0, "#2a1a6a"), (0.65, "#120a3a"), (1, "#06031a")], cx=0.5, cy=0.4, r=0.75)
        + blur_filter("sn", 40, 0.6)
        + glow_filter("sg", 4)
    )
    body = rect(6, 6, w - 12, h - 12, 36, fill="url(#sp)", opacity=0.97)
    body += group(
        circle(w * 0.2, h * 0.8, 150, fill=VIOLET, opacity=0.35) + circle(w * 0.85, h * 0.2, 130, fill=TEAL, opacity=0.22),
        filter="url(#sn)",
    )
    rnd = random.Random(42)
    for _ in range(90):
        body += circle(rnd.uniform(30, w - 30), rnd.uniform(30, h - 30), rnd.choice((0.8, 1.2, 1.8)), fill="#ffffff", opacity=rnd.uniform(0.3, 0.9))
    body += rect(6, 6, w - 12, h - 12, 36, fill="none", stroke="#8892b8", stroke_width=8)
    body += rect(12, 12, w - 24, h - 24, 30, fill="none", stroke=TEAL, stroke_width=3, filter="url(#sg)")
    # rivets of a porthole frame
    for x in (40, w - 40):
        for y in (40, h - 40):
            body += circle(x, y, 7, fill="#c8d0ee", stroke="#3a3f66", stroke_width=2)
    return document(w, h, body, defs)


# the accent of each of the card's buttons, and the colour of its arrows
RIVAL_ACCENTS = {"play": TEAL, "rematch": TEAL, "home": PINK, "arrow": VIOLET}
RIVAL_ARROW = "#ffffff"


def rival_face(w, h, uid, accent):
    """(defs, body) of a button face of the card."""
    defs, body = buttons.body(w, h, "#3a2a8a", uid, radius=min(h / 2, 30))
    defs += glow_filter(f"{uid}r", 2.5)
    body += rect(6, 6, w - 12, h - 12, min(h / 2, 30) - 6, fill="none", stroke=accent, stroke_width=3, filter=f"url(#{uid}r)")
    return defs, body


def rival_label(w, h, s, size):
    return buttons.label(w, h, s, size)


def rival_line_plate(w, h):
    return buttons.ringed_plate(w, h, TEAL)
