"""The achievement badges, unlocked in colour and locked in grey with a small padlock; the
achievements and each one's icon, tier and colour are entries of assets/themes.toml."""

import math

from . import hands, icons
from .palette import FLAT, HAND_COLOURS
from .render import Picture, ToolError
from .svg import (
    capsule,
    centred_text,
    circle,
    darker,
    document,
    ellipse,
    fmt,
    grey_filter,
    group,
    lighter,
    line,
    path,
    polygon,
    radial_gradient,
    rect,
    star_points,
)
from .themedata import ACHIEVEMENTS

SIZE = 190
C = SIZE / 2
INK = "#1b1030"
TIER_FRAME = {1: "#d08a4a", 2: "#cfd6e6", 3: "#f2c230", 4: "#7ff0ff"}


def _handshake():
    """Two hands clasped, each from its own sleeve."""
    left_sleeve = polygon([(14, 140), (44, 170), (82, 128), (52, 98)], fill="#2f9bff", stroke=INK, stroke_width=5, stroke_linejoin="round")
    right_sleeve = polygon([(176, 140), (146, 170), (108, 128), (138, 98)], fill="#ff8a2e", stroke=INK, stroke_width=5, stroke_linejoin="round")
    palm = '<rect x="52" y="84" width="88" height="52" rx="24"/>'
    fingers = "".join(capsule(x, 86, 15, 22, -28) for x in (78, 94, 110, 126))
    thumb = capsule(64, 92, 17, 44, 62)
    skin = "#ffe0c2"
    body = group(palm, fill=INK, stroke=INK, stroke_width=10) + group(palm, fill=skin)
    body += group(fingers, fill=INK, stroke=INK, stroke_width=9) + group(fingers, fill=skin)
    body += group(thumb, fill=INK, stroke=INK, stroke_width=9) + group(thumb, fill=skin)
    return left_sleeve + right_sleeve + group(body, transform="translate(0 -4)")


def _star_badge(number, extra):
    """A big gold star with its count, and small stars around it for the larger counts."""
    out = polygon(star_points(C, C + 4, 74, 34), fill="#ffd23f", stroke=INK, stroke_width=6, stroke_linejoin="round")
    out += polygon(star_points(C, C + 4, 56, 26), fill="#ffe98a", opacity=0.6)
    for i in range(extra):
        a = math.radians(-90 + 360 * (i + 0.5) / extra)
        x, y = C + 80 * math.cos(a), C + 6 + 80 * math.sin(a)
        out += polygon(star_points(x, y, 15, 7), fill="#fff3a0", stroke=INK, stroke_width=3, stroke_linejoin="round")
    size = {1: 50, 2: 40, 3: 30}[len(number)]
    out += centred_text(C, C + 10, number, size, fill=INK)
    return out


def _hand_icon(hand):
    d, b = hands.placed(hand, FLAT, f"a{hand}", 25, 25, 140)
    ring = circle(C, C, 74, fill=HAND_COLOURS[hand], stroke=INK, stroke_width=5)
    return d, ring + b


def _clock_face(cx, cy, r, face="#ffffff"):
    out = circle(cx, cy, r, fill=face, stroke=INK, stroke_width=6)
    for i in range(12):
        a = math.radians(i * 30)
        r0 = r * (0.78 if i % 3 == 0 else 0.86)
        out += line(cx + r0 * math.sin(a), cy - r0 * math.cos(a), cx + r * 0.93 * math.sin(a), cy - r * 0.93 * math.cos(a),
                    stroke=INK, stroke_width=4 if i % 3 == 0 else 2.5, stroke_linecap="round")
    return out


def _hands_of_clock(cx, cy, r, hour_deg, minute_deg):
    def arm(deg, length, width):
        a = math.radians(deg)
        return line(cx, cy, cx + length * math.sin(a), cy - length * math.cos(a), stroke=INK, stroke_width=width, stroke_linecap="round")

    return arm(hour_deg, r * 0.5, 8) + arm(minute_deg, r * 0.75, 5) + circle(cx, cy, 7, fill="#ff4f4f", stroke=INK, stroke_width=2)


def _sector(cx, cy, r, deg, colour):
    a = math.radians(deg)
    large = 1 if deg > 180 else 0
    return path(
        f"M {fmt(cx)} {fmt(cy)} L {fmt(cx)} {fmt(cy - r)} A {fmt(r)} {fmt(r)} 0 {large} 1 "
        f"{fmt(cx + r * math.sin(a))} {fmt(cy - r * math.cos(a))} Z",
        fill=colour,
        opacity=0.85,
    )


def _stopwatch():
    cx, cy, r = C, C + 10, 66
    out = rect(cx - 12, cy - r - 26, 24, 20, 4, fill="#9aa3b8", stroke=INK, stroke_width=4)
    out += rect(cx - 20, cy - r - 34, 40, 12, 5, fill="#ff4f4f", stroke=INK, stroke_width=4)
    out += _clock_face(cx, cy, r)
    out += _sector(cx, cy, r * 0.9, 60, "#2ec46a")
    out += _hands_of_clock(cx, cy, r, 60, 60)
    return out


def _wall_clock():
    cx, cy, r = C, C, 72
    out = circle(cx, cy, r + 6, fill="#2f9bff", stroke=INK, stroke_width=5)
    out += _clock_face(cx, cy, r - 4)
    out += _sector(cx, cy, (r - 4) * 0.9, 359.9, "#a0d8ff")
    out += _hands_of_clock(cx, cy, r - 4, 30, 0)
    return out


def _day_clock():
    """A clock whose face is half day and half night."""
    cx, cy, r = C, C, 72
    out = circle(cx, cy, r, fill="#1b2a6b", stroke=INK, stroke_width=6)
    out += path(f"M {fmt(cx)} {fmt(cy - r)} A {fmt(r)} {fmt(r)} 0 0 1 {fmt(cx)} {fmt(cy + r)} Z", fill="#ffd23f")
    out += circle(cx + 36, cy - 30, 14, fill="#ff8a2e")
    out += "".join(line(cx + 36 + 18 * math.cos(a), cy - 30 + 18 * math.sin(a), cx + 36 + 25 * math.cos(a), cy - 30 + 25 * math.sin(a),
                        stroke="#ff8a2e", stroke_width=4, stroke_linecap="round") for a in (i * math.pi / 4 for i in range(8)))
    out += circle(cx - 34, cy - 28, 14, fill="#e8ecff") + circle(cx - 28, cy - 33, 12, fill="#1b2a6b")
    out += "".join(circle(x, y, 2.5, fill="#ffffff") for x, y in ((cx - 50, cy + 10), (cx - 30, cy + 30), (cx - 55, cy - 50)))
    out += circle(cx, cy, r, fill="none", stroke=INK, stroke_width=6)
    out += _hands_of_clock(cx, cy, r, 0, 180)
    return out


def _cards():
    """Five cards fanned out, all hearts, the front one crowned: a royal flush."""
    out = ""
    for i in range(5):
        a = -32 + i * 16
        card = rect(-32, -50, 64, 92, 8, fill="#ffffff", stroke=INK, stroke_width=4)
        heart = path("M 0 12 C -26 -6, -14 -26, 0 -12 C 14 -26, 26 -6, 0 12 Z", fill="#ff3d5a", stroke=INK, stroke_width=2)
        corner = path("M -22 -38 C -28 -44, -24 -50, -19 -45 C -14 -50, -10 -44, -16 -38 L -19 -35 Z", fill="#ff3d5a")
        crown = ""
        if i == 4:
            crown = polygon([(-14, -22), (-14, -34), (-7, -27), (0, -38), (7, -27), (14, -34), (14, -22)], fill="#ffd23f", stroke=INK, stroke_width=2)
        out += group(card + corner + heart + crown, transform=f"translate({fmt(C)} {fmt(C + 60)}) rotate({fmt(a)}) translate(0 -50)")
    return out


def _shoe(x, y, s, colour):
    body = path(
        "M 8 62 L 10 30 Q 12 20 24 22 L 44 26 Q 50 40 64 42 L 92 48 Q 112 52 112 66 L 112 72 L 8 72 Z",
        fill=colour,
        stroke=INK,
        stroke_width=5,
        stroke_linejoin="round",
    )
    sole = rect(6, 66, 108, 12, 6, fill="#ffffff", stroke=INK, stroke_width=5)
    laces = "".join(line(30 + i * 9, 30 + i * 3, 38 + i * 9, 40 + i * 3, stroke="#ffffff", stroke_width=4, stroke_linecap="round") for i in range(3))
    stripe = path("M 50 58 Q 70 48 94 56", fill="none", stroke="#ffffff", stroke_width=5, stroke_linecap="round")
    return group(body + sole + laces + stripe, transform=f"translate({fmt(x)} {fmt(y)}) scale({fmt(s)})")


def _shoes():
    lines_ = "".join(line(14, y, 14 + l, y, stroke="#ffffff", stroke_width=6, stroke_linecap="round", opacity=0.85)
                     for y, l in ((70, 26), (96, 38), (122, 22)))
    return lines_ + _shoe(44, 36, 1.05, "#ff4f6d") + _shoe(30, 92, 1.05, "#2f9bff")


def _people(count):
    colours = ["#ffc21a", "#2f9bff", "#ff6a3d", "#2ec46a", "#a45cff"]
    out = ""
    if count == 1:
        out += icons.figure(C, C + 6, 120, colours[0], stroke=INK, stroke_width=5)
    elif count == 5:
        for x, y, s, c in ((C - 48, C - 8, 78, 1), (C + 48, C - 8, 78, 3), (C - 62, C + 30, 84, 2), (C + 62, C + 30, 84, 4), (C, C + 22, 100, 0)):
            out += icons.figure(x, y, s, colours[c], stroke=INK, stroke_width=4)
    else:
        rows = ((C - 40, 6, 44), (C - 4, 5, 54), (C + 36, 4, 66))
        k = 0
        for y, n, s in rows:
            for i in range(n):
                x = C + (i - (n - 1) / 2) * (150 / n)
                out += icons.figure(x, y, s, colours[k % 5], stroke=INK, stroke_width=3)
                k += 1
        out += circle(C + 62, C - 62, 22, fill="#ff3d5a", stroke=INK, stroke_width=4) + centred_text(C + 62, C - 62, "+", 30)
    return out


# the icons an achievement's badge can show, by the name its entry gives; each takes the entry's
# arguments and gives (defs, body)
_ICONS = {
    "handshake": lambda: ("", _handshake()),
    "stars": lambda number, extra: ("", _star_badge(number, extra)),
    "hand": _hand_icon,
    "stopwatch": lambda: ("", _stopwatch()),
    "wall_clock": lambda: ("", _wall_clock()),
    "day_clock": lambda: ("", _day_clock()),
    "cards": lambda: ("", _cards()),
    "shoes": lambda: ("", _shoes()),
    "people": lambda count: ("", _people(count)),
}


def badge(index, locked):
    """The badge of achievement index, in the order of assets/themes.toml."""
    entry = ACHIEVEMENTS[index]
    name, *arguments = entry["badge"]
    if name not in _ICONS:
        raise ToolError(f"achievement {entry['id']}: no badge icon is named {name}")
    idefs, icon = _ICONS[name](*arguments)
    back = entry["back"]
    frame = TIER_FRAME[entry["tier"]]
    defs = idefs + radial_gradient("bk", [(0, lighter(back, 0.35)), (0.75, back), (1, darker(back, 0.4))], cx=0.5, cy=0.4)
    tile = rect(2, 2, SIZE - 4, SIZE - 4, 30, fill=darker(frame, 0.55))
    tile += rect(6, 6, SIZE - 12, SIZE - 12, 27, fill=frame)
    tile += rect(14, 14, SIZE - 28, SIZE - 28, 21, fill="url(#bk)")
    tile += rect(30, 18, SIZE - 60, 8, 4, fill="#ffffff", opacity=0.35)
    body = tile + icon
    if locked:
        defs += grey_filter("grey")
        body = group(body, filter="url(#grey)") + rect(14, 14, SIZE - 28, SIZE - 28, 21, fill="#000000", opacity=0.35)
        body += circle(SIZE - 40, SIZE - 40, 30, fill="#2a2a30", stroke="#dadada", stroke_width=4)
        body += icons.padlock(SIZE - 40, SIZE - 42, 34, body="#e8e8e8", line="#2a2a30")
    return document(SIZE, SIZE, body, defs)


def pictures():
    out = []
    for i in range(len(ACHIEVEMENTS)):
        n = f"ach{i + 1:02d}"
        out.append(Picture(n, SIZE, SIZE, badge(i, False)))
        out.append(Picture(n + "Off", SIZE, SIZE, badge(i, True)))
    return out
