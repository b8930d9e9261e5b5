"""The game's emblem pieces: hand medallions, the rules pentagon with its arrows, the title lettering."""

import math

from . import hands
from .palette import CYCLE, FLAT, HAND_COLOURS, RULES
from .svg import (
    arrow_head,
    circle,
    darker,
    fmt,
    glow_filter,
    lighter,
    linear_gradient,
    path,
    polygon,
    radial_gradient,
    regular_polygon,
    text,
)


def medallion(hand, cx, cy, r, uid):
    """(defs, svg) of a round coloured badge holding a hand."""
    c = HAND_COLOURS[hand]
    defs = radial_gradient(f"md{uid}", [(0, lighter(c, 0.35)), (0.7, c), (1, darker(c, 0.35))], cx=0.4, cy=0.35)
    body = circle(cx, cy + r * 0.06, r, fill="#000000", opacity=0.35)
    body += circle(cx, cy, r, fill=darker(c, 0.6))
    body += circle(cx, cy, r * 0.93, fill="#ffffff")
    body += circle(cx, cy, r * 0.85, fill=f"url(#md{uid})")
    body += path(
        f"M {fmt(cx - r * 0.6)} {fmt(cy - r * 0.45)} A {fmt(r * 0.78)} {fmt(r * 0.78)} 0 0 1 {fmt(cx + r * 0.45)} {fmt(cy - r * 0.62)}",
        fill="none",
        stroke="#ffffff",
        stroke_width=r * 0.06,
        opacity=0.5,
        stroke_linecap="round",
    )
    hd, hb = hands.placed(hand, FLAT, f"m{uid}", cx - r * 0.72, cy - r * 0.72, r * 1.44)
    return defs + hd, body + hb


def pentagon_points(cx, cy, r, pointing_up=True):
    """Corners of the rules pentagon, in the order of CYCLE, going clockwise."""
    return regular_polygon(cx, cy, r, 5, -90 if pointing_up else 90)


def rule_arrow_pairs():
    """(winner, loser) of every arrow, from the rule table: corner indices into CYCLE."""
    return [(CYCLE.index(winner), CYCLE.index(loser)) for winner, loser, _ in RULES]


def rule_arrows(points, r_badge, colour_of, width, head, opacity=1.0, gap=8):
    """An arrow from every winner to both of its losers: around the edge and across the star."""
    out = []
    for i, j in rule_arrow_pairs():
        (x0, y0), (x1, y1) = points[i], points[j]
        a = math.atan2(y1 - y0, x1 - x0)
        sx, sy = x0 + (r_badge + gap) * math.cos(a), y0 + (r_badge + gap) * math.sin(a)
        ex, ey = x1 - (r_badge + gap) * math.cos(a), y1 - (r_badge + gap) * math.sin(a)
        c = colour_of(CYCLE[i])
        bx, by = ex - head * 0.8 * math.cos(a), ey - head * 0.8 * math.sin(a)
        out.append(path(f"M {fmt(sx)} {fmt(sy)} L {fmt(bx)} {fmt(by)}", stroke=c, stroke_width=width,
                        stroke_linecap="round", opacity=opacity))
        out.append(polygon(arrow_head(ex, ey, a, head), fill=c, opacity=opacity))
    return "".join(out)


def pentagon_of_hands(cx, cy, r, badge, uid, pointing_up=True, arrows=True, arrow_width=6, arrow_opacity=0.9):
    """(defs, svg) of the five medallions on a pentagon with the rules arrows between them."""
    pts = pentagon_points(cx, cy, r, pointing_up)
    defs, body = "", ""
    if arrows:
        body += rule_arrows(pts, badge, lambda h: HAND_COLOURS[h], arrow_width, arrow_width * 3.2, arrow_opacity)
    for i, (x, y) in enumerate(pts):
        d, b = medallion(CYCLE[i], x, y, badge, f"{uid}{i}")
        defs += d
        body += b
    return defs, body


def title(cx, baseline, size, uid, word="ZOR"):
    """(defs, svg) of the title lettering: a hot gradient with a dark outline and a glow."""
    defs = linear_gradient(f"tt{uid}", [(0, "#fff27a"), (0.45, "#ffae2e"), (1, "#ff3d8b")]) + glow_filter(
        f"tg{uid}", size * 0.05
    )
    body = text(cx, baseline + size * 0.05, word, size, fill="#000000", opacity=0.5)
    body += text(cx, baseline, word, size, fill="none", stroke="#ff3df2", stroke_width=size * 0.1,
                 stroke_linejoin="round", filter=f"url(#tg{uid})", opacity=0.9)
    body += text(cx, baseline, word, size, fill=f"url(#tt{uid})", stroke="#2a0a3a", stroke_width=size * 0.035,
                 stroke_linejoin="round")
    return defs, body
