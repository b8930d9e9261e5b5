"""Theme 1, neon arcade: night blue, neon cyan and magenta outlines, a perspective grid floor."""

import random

from .. import buttons, hands, icons, layout
from ..svg import (
    blur_filter,
    centred_text,
    circle,
    darker,
    document,
    fmt,
    glow_filter,
    group,
    line,
    linear_gradient,
    path,
    polygon,
    radial_gradient,
    rect,
)

# the theme this module draws, by its entry in assets/themes.toml
THEME = layout.number_of(__name__.rsplit(".", 1)[-1])
CYAN = "#2ef9ff"
MAGENTA = "#ff3df2"
NEON = {"Rock": "#ff8a2e", "Paper": CYAN, "Scissor": "#ffe838", "Lizard": "#4dff88", "Spock": MAGENTA}
HORIZON = 930


def hand_style(hand):
    c = NEON[hand]
    return hands.HandStyle(line=c, fill="#160b3c", line_width=6, detail_width=4.5, glow=c, glow_size=5)


def _stars(count, seed, y_max):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        x, y = rnd.uniform(0, 1000), rnd.uniform(0, y_max)
        r = rnd.choice((0.8, 1.1, 1.5, 2.2))
        c = rnd.choice(("#ffffff", "#bff9ff", "#ffc6f6", "#fff6a8"))
        out.append(circle(x, y, r, fill=c, opacity=rnd.uniform(0.4, 1)))
    return "".join(out)


def _grid():
    """The floor: lines running to a vanishing point and rungs that get wider towards the viewer."""
    vx, vy = 500, HORIZON
    lines = []
    for i in range(-14, 15):
        lines.append(line(vx + i * 14, vy, vx + i * 230, 1280))
    y, step = vy + 6, 8.0
    while y < 1280:
        lines.append(line(0, y, 1000, y))
        step *= 1.32
        y += step
    return "".join(lines)


def _mountains():
    pts = [(0, HORIZON), (0, 860), (70, 820), (150, 872), (230, 800), (300, 860), (360, 835), (410, HORIZON),
           (590, HORIZON), (640, 840), (700, 862), (770, 790), (850, 866), (920, 818), (1000, 850), (1000, HORIZON)]
    return pts


def background():
    defs = (
        linear_gradient(
            "sky",
            [(0, "#03031a"), (0.3, "#0d0a3c"), (0.55, "#2a0b5e"), (0.68, "#6a1379"), (0.727, "#c2207d")],
        )
        + linear_gradient("floor", [(0, "#2a0654"), (1, "#07021a")])
        + linear_gradient("sun", [(0, "#fff15c"), (0.45, "#ff9a3d"), (1, "#ff2b8a")])
        + glow_filter("glow", 5)
        + glow_filter("bigglow", 12)
        + blur_filter("haze", 40)
        + radial_gradient("arena", [(0, "#05021a", 0.92), (0.85, "#0a0430", 0.85), (1, "#0a0430", 0.6)])
    )
    mask = (
        '<mask id="stripes"><rect x="0" y="0" width="1000" height="1280" fill="#fff"/>'
        + "".join(rect(0, 800 + i * i * 3.2 + i * 9, 1000, 3 + i * 1.6, fill="#000") for i in range(1, 11))
        + "</mask>"
    )
    defs += mask
    body = [rect(0, 0, 1000, 1280, fill="url(#sky)")]
    body.append(_stars(170, 11, 800))
    body.append(circle(500, 760, 360, fill="#ff2bd6", opacity=0.25, filter="url(#haze)"))
    body.append(group(circle(500, HORIZON, 210, fill="url(#sun)"), mask="url(#stripes)"))
    m = _mountains()
    body.append(polygon(m, fill="#160634"))
    body.append(
        group(
            "".join(line(*m[i], *m[i + 1]) for i in range(1, len(m) - 2) if m[i][1] < HORIZON or m[i + 1][1] < HORIZON),
            stroke=MAGENTA,
            stroke_width=3,
            filter="url(#glow)",
        )
    )
    body.append(rect(0, HORIZON, 1000, 1280 - HORIZON, fill="url(#floor)"))
    body.append(group(_grid(), stroke=MAGENTA, stroke_width=2.2, opacity=0.85, filter="url(#glow)"))
    body.append(line(0, HORIZON, 1000, HORIZON, stroke="#ffd0ff", stroke_width=3, filter="url(#glow)"))
    # the arena behind the hand buttons keeps the result phrase readable
    centres = [(x + w / 2, y + h / 2) for x, y, w, h in (layout.box(THEME, e) for e in
               ("BtScissor", "BtLizard", "BtSpock", "BtRock", "BtPaper"))]
    body.append(circle(500, 628, 236, fill="url(#arena)"))
    body.append(circle(500, 628, 236, fill="none", stroke=CYAN, stroke_width=4, filter="url(#glow)"))
    body.append(circle(500, 628, 222, fill="none", stroke=MAGENTA, stroke_width=2, opacity=0.8))
    body.append(polygon(centres, fill="none", stroke=CYAN, stroke_width=3, opacity=0.55, filter="url(#glow)"))
    star = [centres[i] for i in (0, 2, 4, 1, 3)]
    body.append(polygon(star, fill="none", stroke=MAGENTA, stroke_width=2, opacity=0.45))
    # the darker band under the names, scores and wins
    body.append(rect(0, 0, 1000, 312, fill="#02010f", opacity=0.72))
    body.append(line(0, 312, 1000, 312, stroke=CYAN, stroke_width=4, filter="url(#glow)"))
    body.append(line(0, 320, 1000, 320, stroke=MAGENTA, stroke_width=2, opacity=0.8))
    x, y, w, h = layout.box(THEME, "Exp")
    body.append(rect(x - 5, y - 5, w + 10, h + 10, (h + 10) / 2, fill="#000000", stroke=CYAN, stroke_width=2.5, filter="url(#glow)"))
    for e in ("WinsP1", "WinsP2"):
        x, y, w, h = layout.box(THEME, e)
        body.append(rect(x + 8, y - 2, w - 16, h + 4, 10, fill="none", stroke=MAGENTA, stroke_width=2.5, filter="url(#glow)"))
    x, y, w, h = layout.box(THEME, "PvpTimer")
    body.append(rect(x, y, w, h, 14, fill="#05021a", opacity=0.8, stroke=CYAN, stroke_width=2))
    return document(1000, 1280, "".join(body), defs)


def exp_bar(w, h):
    defs = linear_gradient("e", [(0, CYAN), (0.5, "#9a6bff"), (1, MAGENTA)], x1=0, y1=0, x2=1, y2=0)
    body = rect(0, 0, w, h, h / 2, fill="url(#e)") + rect(h / 2, 2, w - h, h * 0.28, h * 0.14, fill="#ffffff", opacity=0.6)
    return document(w, h, body, defs)


def _disc(size, colour, uid):
    c = size / 2
    defs = radial_gradient(f"d{uid}", [(0, "#231257"), (1, "#07031a")]) + glow_filter(f"g{uid}", size * 0.025)
    body = circle(c, c, c * 0.95, fill=f"url(#d{uid})")
    body += circle(c, c, c * 0.9, fill="none", stroke=colour, stroke_width=size * 0.025, filter=f"url(#g{uid})")
    body += circle(c, c, c * 0.82, fill="none", stroke=colour, stroke_width=size * 0.008, opacity=0.6)
    return defs, body


def hand_picture(hand, size):
    defs, body = _disc(size, NEON[hand], "h")
    hd, hb = hands.placed(hand, hand_style(hand), "h", size * 0.12, size * 0.12, size * 0.76)
    return document(size, size, body + hb, defs + hd)


def placeholder(player, size):
    colour = CYAN if player == 1 else MAGENTA
    defs, body = _disc(size, colour, "p")
    defs += glow_filter("q", size * 0.02)
    body += icons.question(size / 2, size / 2, size * 0.5, colour, filter="url(#q)")
    return document(size, size, body, defs)


def _button_frame(w, h, colour, uid):
    """A dark rounded square with a darker rim, a light top edge and a neon ring."""
    r = min(w, h) * 0.24
    defs = linear_gradient(f"bf{uid}", [(0, "#2a1868"), (1, "#0a0424")]) + glow_filter(f"bg{uid}", 3)
    body = rect(3, 3, w - 6, h - 6, r, fill="#05021a")
    body += rect(7, 7, w - 14, h - 14, r - 4, fill=f"url(#bf{uid})")
    body += rect(r * 0.7, 10, w - r * 1.4, 3, 1.5, fill="#ffffff", opacity=0.5)
    body += rect(7, 7, w - 14, h - 14, r - 4, fill="none", stroke=colour, stroke_width=3.5, filter=f"url(#bg{uid})")
    return defs, body


def hand_button(hand, w, h):
    defs, body = _button_frame(w, h, NEON[hand], "b")
    s = min(w, h) * 0.74
    hd, hb = hands.placed(hand, hand_style(hand), "b", (w - s) / 2, (h - s) / 2, s)
    return document(w, h, body + hb, defs + hd)


def exit_button(w, h):
    colour = "#ff4d6d"
    defs, body = _button_frame(w, h, colour, "x")
    defs += glow_filter("xi", 2)
    body += group(icons.exit_door(w / 2 + 2, h * 0.42, h * 0.42, colour, h * 0.05), filter="url(#xi)")
    body += centred_text(w / 2, h * 0.78, "EXIT", h * 0.17, fill="#ffffff")
    return document(w, h, body, defs)


def pvp_button(w, h):
    defs, body = _button_frame(w, h, CYAN, "v")
    body += icons.two_players(w / 2, h * 0.42, h * 0.44, CYAN, MAGENTA, "#ffe838")
    body += centred_text(w / 2, h * 0.79, "ONLINE", h * 0.14, fill="#ffffff")
    return document(w, h, body, defs)


# --- the rivals mode: the card over the play screen, its buttons and the plate under a rival's line


def rival_panel(w, h):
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
    body += group(grid, stroke=MAGENTA, stroke_width=1.5, opacity=0.28)
    body += rect(6, 6, w - 12, h - 12, 44, fill="none", stroke=CYAN, stroke_width=5, filter="url(#ng)")
    body += rect(20, 20, w - 40, h - 40, 32, fill="none", stroke=MAGENTA, stroke_width=2.5, opacity=0.8, filter="url(#ng)")
    body += rect(70, 24, w - 140, 4, 2, fill="#ffffff", opacity=0.45)
    return document(w, h, body, defs)


# the accent of each of the card's buttons, and the colour of its arrows
RIVAL_ACCENTS = {"play": "#4dff88", "rematch": CYAN, "home": "#ff4d6d", "arrow": MAGENTA}
RIVAL_ARROW = "#ffffff"


def rival_face(w, h, uid, accent):
    """(defs, body) of a button face of the card."""
    return _button_frame(w, h, accent, uid)


def rival_label(w, h, s, size):
    return buttons.label(w, h, s, size)


def rival_line_plate(w, h):
    return buttons.ringed_plate(w, h, CYAN)
