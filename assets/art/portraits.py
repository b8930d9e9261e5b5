"""The four computer opponents as square portraits: Vix the fox, Quen the queen, Dorv the robot,
Yalm the yeti. Bold shapes, since the game shows them as small as 60 units."""

import math
import random

from .render import Picture
from .svg import (
    circle,
    darker,
    document,
    ellipse,
    fmt,
    lighter,
    line,
    path,
    polygon,
    radial_gradient,
    rect,
)

S = 256
INK = "#1b1030"


def _backdrop(colour):
    defs = radial_gradient("bd", [(0, lighter(colour, 0.35)), (0.7, colour), (1, darker(colour, 0.45))], cx=0.5, cy=0.42, r=0.7)
    rays = "".join(
        polygon([(128, 140), (128 + 300 * math.cos(a), 140 + 300 * math.sin(a)), (128 + 300 * math.cos(a + 0.2), 140 + 300 * math.sin(a + 0.2))],
                fill="#ffffff", opacity=0.07)
        for a in (i * math.pi / 8 for i in range(16))
    )
    return defs, rect(0, 0, S, S, 0, fill="url(#bd)") + rays


def _eyes(y, dx, r, look=2, iris="#2a1a10"):
    out = ""
    for s in (-1, 1):
        x = 128 + s * dx
        out += ellipse(x, y, r, r * 1.1, fill="#ffffff", stroke=INK, stroke_width=4)
        out += circle(x + look, y + 2, r * 0.55, fill=iris) + circle(x + look + r * 0.2, y - r * 0.2, r * 0.18, fill="#ffffff")
    return out


def vix():
    defs, bg = _backdrop("#1fb5a8")
    orange, cream = "#ff7a1a", "#fff3e0"
    ears = polygon([(56, 118), (62, 24), (118, 80)], fill=orange, stroke=INK, stroke_width=6, stroke_linejoin="round")
    ears += polygon([(200, 118), (194, 24), (138, 80)], fill=orange, stroke=INK, stroke_width=6, stroke_linejoin="round")
    ears += polygon([(70, 100), (72, 50), (104, 82)], fill="#3a1a10") + polygon([(186, 100), (184, 50), (152, 82)], fill="#3a1a10")
    head = path("M 128 66 C 200 66, 226 110, 230 150 C 200 170, 170 200, 128 236 C 86 200, 56 170, 26 150 C 30 110, 56 66, 128 66 Z",
                fill=orange, stroke=INK, stroke_width=6, stroke_linejoin="round")
    cheeks = path("M 30 150 C 70 160, 100 180, 128 236 C 156 180, 186 160, 226 150 C 200 196, 160 230, 128 236 C 96 230, 56 196, 30 150 Z",
                  fill=cream, stroke=INK, stroke_width=5, stroke_linejoin="round")
    blaze = path("M 128 96 C 138 120, 140 150, 128 190 C 116 150, 118 120, 128 96 Z", fill=cream)
    eyes = ""
    for s in (-1, 1):
        x = 128 + s * 44
        eyes += path(f"M {x - 20} 140 Q {x} 118 {x + 20} 140 Q {x} 152 {x - 20} 140 Z", fill="#ffe14d", stroke=INK, stroke_width=4)
        eyes += ellipse(x, 138, 5, 9, fill=INK)
    nose = path("M 114 212 Q 128 202 142 212 Q 128 228 114 212 Z", fill=INK)
    grin = path("M 108 226 Q 128 238 148 226", fill="none", stroke=INK, stroke_width=4, stroke_linecap="round")
    return document(S, S, bg + ears + head + cheeks + blaze + eyes + nose + grin, defs)


def quen():
    defs, bg = _backdrop("#d6338a")
    hair = path("M 40 250 C 30 160, 50 70, 128 64 C 206 70, 226 160, 216 250 Z", fill="#4a1f7a", stroke=INK, stroke_width=6)
    neck = rect(106, 196, 44, 50, 8, fill="#f2b48a", stroke=INK, stroke_width=5)
    collar = path("M 40 256 C 60 222, 100 214, 128 230 C 156 214, 196 222, 216 256 Z", fill="#ffd23f", stroke=INK, stroke_width=5)
    face = ellipse(128, 150, 60, 72, fill="#ffcba4", stroke=INK, stroke_width=6)
    fringe = path("M 68 134 C 76 90, 110 80, 128 98 C 146 80, 180 90, 188 134 C 170 112, 150 108, 128 118 C 106 108, 86 112, 68 134 Z",
                  fill="#4a1f7a", stroke=INK, stroke_width=4)
    crown = polygon([(70, 84), (66, 26), (98, 56), (128, 14), (158, 56), (190, 26), (186, 84)], fill="#ffd23f", stroke=INK, stroke_width=6,
                    stroke_linejoin="round")
    crown += rect(70, 72, 116, 16, 4, fill="#f2a900", stroke=INK, stroke_width=5)
    jewels = circle(128, 44, 9, fill="#ff3d5a", stroke=INK, stroke_width=3) + circle(92, 66, 6, fill="#2f9bff", stroke=INK, stroke_width=3)
    jewels += circle(164, 66, 6, fill="#2ec46a", stroke=INK, stroke_width=3)
    eyes = _eyes(150, 26, 12, 0, "#3a2a8a")
    lashes = "".join(line(128 + s * 26 + s * k * 6, 134, 128 + s * 26 + s * k * 9, 126, stroke=INK, stroke_width=3) for s in (-1, 1) for k in (0, 1, 2))
    blush = ellipse(86, 178, 12, 7, fill="#ff7a9a", opacity=0.6) + ellipse(170, 178, 12, 7, fill="#ff7a9a", opacity=0.6)
    lips = path("M 112 194 Q 128 186 144 194 Q 128 208 112 194 Z", fill="#e8304a", stroke=INK, stroke_width=3)
    return document(S, S, bg + hair + neck + collar + face + fringe + crown + jewels + eyes + lashes + blush + lips, defs)


def dorv():
    defs, bg = _backdrop("#ff9f1c")
    metal = "#9fb3c8"
    antenna = line(128, 40, 128, 70, stroke=INK, stroke_width=7) + circle(128, 34, 14, fill="#ff3d5a", stroke=INK, stroke_width=5)
    body = rect(40, 210, 176, 60, 20, fill=darker(metal, 0.15), stroke=INK, stroke_width=6)
    neck = rect(104, 190, 48, 30, 4, fill="#6a7a90", stroke=INK, stroke_width=5)
    head = rect(34, 66, 188, 136, 30, fill=metal, stroke=INK, stroke_width=7)
    shine = rect(50, 76, 156, 12, 6, fill="#ffffff", opacity=0.45)
    ears = rect(14, 104, 24, 56, 8, fill="#6a7a90", stroke=INK, stroke_width=5) + rect(218, 104, 24, 56, 8, fill="#6a7a90", stroke=INK, stroke_width=5)
    visor = rect(56, 96, 144, 54, 24, fill="#12203a", stroke=INK, stroke_width=5)
    eyes = circle(98, 123, 15, fill="#39f3e0") + circle(158, 123, 15, fill="#39f3e0")
    eyes += circle(102, 119, 5, fill="#ffffff") + circle(162, 119, 5, fill="#ffffff")
    mouth = rect(88, 164, 80, 22, 6, fill="#12203a", stroke=INK, stroke_width=4)
    mouth += "".join(rect(94 + i * 18, 168, 10, 14, 2, fill="#ffe14d") for i in range(4))
    bolts = "".join(circle(x, y, 5, fill="#6a7a90", stroke=INK, stroke_width=2) for x, y in ((50, 82), (206, 82), (50, 186), (206, 186)))
    badge = circle(128, 240, 12, fill="#ff3d5a", stroke=INK, stroke_width=4)
    return document(S, S, bg + body + badge + neck + antenna + ears + head + shine + visor + eyes + mouth + bolts, defs)


def _shaggy(cx, cy, rx, ry, tufts, jag, seed):
    """A fur outline: an ellipse with pointed tufts all round."""
    rnd = random.Random(seed)
    pts = []
    for i in range(tufts * 2):
        a = 2 * math.pi * i / (tufts * 2)
        k = 1.0 + (jag * rnd.uniform(0.6, 1.0) if i % 2 == 0 else -jag * 0.3)
        pts.append((cx + rx * k * math.cos(a), cy + ry * k * math.sin(a)))
    return pts


def yalm():
    defs, bg = _backdrop("#5a4dff")
    fur = polygon(_shaggy(128, 150, 104, 100, 22, 0.16, 4), fill="#f4f7ff", stroke=INK, stroke_width=6, stroke_linejoin="round")
    horns = path("M 62 78 Q 40 40 66 22 Q 64 50 86 66 Z", fill="#e8d8b0", stroke=INK, stroke_width=5)
    horns += path("M 194 78 Q 216 40 190 22 Q 192 50 170 66 Z", fill="#e8d8b0", stroke=INK, stroke_width=5)
    face = path("M 70 130 C 70 96, 186 96, 186 130 C 196 170, 172 214, 128 214 C 84 214, 60 170, 70 130 Z",
                fill="#7ec8ff", stroke=INK, stroke_width=5)
    brow = polygon(_shaggy(128, 104, 70, 20, 9, 0.35, 9), fill="#f4f7ff", stroke=INK, stroke_width=4, stroke_linejoin="round")
    eyes = _eyes(138, 26, 12, 1, "#1b1030")
    nose = ellipse(128, 164, 14, 9, fill="#3a4a8a")
    mouth = path("M 96 182 Q 128 206 160 182 Z", fill="#2a1030", stroke=INK, stroke_width=4, stroke_linejoin="round")
    teeth = polygon([(106, 184), (112, 196), (118, 186)], fill="#ffffff") + polygon([(138, 186), (144, 196), (150, 184)], fill="#ffffff")
    return document(S, S, bg + horns + fur + face + brow + eyes + nose + mouth + teeth, defs)


def no_photo():
    """The picture of a player without a photo of their own: a plain head-and-shoulders
    silhouette on a calm violet field, visibly a person and nobody in particular."""
    defs, bg = _backdrop("#5a4a9a")
    shoulders = path("M 36 256 C 40 200, 80 178, 128 178 C 176 178, 216 200, 220 256 Z", fill="#d9d2f2", stroke=INK, stroke_width=6)
    head = circle(128, 110, 50, fill="#d9d2f2", stroke=INK, stroke_width=6)
    return document(S, S, bg + shoulders + head, defs)


def pictures():
    return [
        Picture("imgSemFoto", S, S, no_photo()),
        Picture("Vix", S, S, vix()),
        Picture("Quen", S, S, quen()),
        Picture("Dorv", S, S, dorv()),
        Picture("Yalm", S, S, yalm()),
    ]
