"""The about screen: the studio's name and credits, the three link buttons and the back button."""

import random

from . import buttons, emblem
from .render import Picture
from .svg import (
    blur_filter,
    centred_text,
    circle,
    document,
    ellipse,
    fmt,
    group,
    line,
    linear_gradient,
    path,
    polygon,
    rect,
    regular_polygon,
)

STUDIO = "MOXARU STUDIO"
# where the about screen stands its buttons (x, y, width, height)
BUTTONS = {"infBtFace": (260, 640, 480, 110), "infBtTwit": (260, 770, 480, 110), "infBtSite": (260, 900, 480, 110),
           "infBtBack": (380, 1060, 240, 110)}


def _studio_mark(cx, cy, r):
    defs = linear_gradient("mk", [(0, "#39f3e0"), (0.5, "#7a6cff"), (1, "#ff5fb8")], x1=0, y1=0, x2=1, y2=1)
    hexagon = regular_polygon(cx, cy, r, 6, -90)
    body = polygon(hexagon, fill="url(#mk)", stroke="#ffffff", stroke_width=6, stroke_linejoin="round")
    body += polygon(regular_polygon(cx, cy, r * 0.8, 6, -90), fill="#0b0820", opacity=0.85)
    body += centred_text(cx, cy + 2, "M", r * 0.95, fill="#ffffff")
    return defs, body


def background():
    rnd = random.Random(12)
    defs = (
        linear_gradient("ab", [(0, "#0b0826"), (0.5, "#1a0b44"), (1, "#071c33")])
        + blur_filter("blob", 70, 0.8)
    )
    body = [rect(0, 0, 1000, 1280, fill="url(#ab)")]
    blobs = [(150, 200, 260, "#ff2bd6", 0.45), (870, 300, 240, "#00d5ff", 0.45), (200, 1100, 280, "#ffb02e", 0.35),
             (850, 1000, 260, "#2ee87a", 0.35), (500, 520, 260, "#7a3dff", 0.45)]
    body.append(group("".join(circle(x, y, r, fill=c, opacity=o) for x, y, r, c, o in blobs), filter="url(#blob)"))
    for _ in range(110):
        body.append(circle(rnd.uniform(0, 1000), rnd.uniform(0, 1280), rnd.choice((1, 1.5, 2.2)), fill="#ffffff", opacity=rnd.uniform(0.3, 0.9)))
    td, title = emblem.title(500, 190, 130, "about")
    defs += td
    body.append(title)
    body.append(centred_text(500, 245, "Rock Paper Scissors Lizard Spock", 26))
    md, mark = _studio_mark(500, 370, 70)
    defs += md
    body.append(mark)
    body.append(centred_text(500, 478, STUDIO, 48, fill="#ffffff"))
    body.append(centred_text(500, 530, "Game, pictures and music by the Moxaru team", 22, fill="#d8d0ff"))
    body.append(centred_text(500, 566, "Set in Audiowide (SIL Open Font License)", 18, fill="#a8a0d0"))
    body.append(rect(230, 610, 540, 430, 30, fill="#04020f", opacity=0.45, stroke="#ffffff", stroke_opacity=0.2, stroke_width=2))
    body.append(centred_text(500, 1225, "Thank you for playing!", 24, fill="#ffe98a"))
    return document(1000, 1280, "".join(body), defs)


def _facebook_icon(h):
    s = h - 40
    return rect(22, 20, s, s, 12, fill="#ffffff") + centred_text(22 + s / 2 + 3, h / 2 + 3, "f", s * 0.85, fill="#3b5998")


def _bird_icon(h):
    """A small generic songbird."""
    s = (h - 40) / 70.0
    bird = (
        ellipse(36, 40, 26, 19, fill="#ffffff")
        + circle(58, 28, 13, fill="#ffffff")
        + polygon([(68, 24), (82, 26), (69, 32)], fill="#ffd23f")
        + polygon([(14, 36), (0, 22), (6, 44)], fill="#ffffff")
        + path("M 22 34 Q 36 10 52 32 Z", fill="#bfe6ff")
        + circle(61, 26, 2.6, fill="#1d1d2b")
    )
    return group(bird, transform=f"translate(20 {fmt(18 + (h - 40 - 70 * s) / 2)}) scale({fmt(s)})")


def _globe_icon(h):
    r = (h - 40) / 2
    cx, cy = 22 + r, h / 2
    st = dict(fill="none", stroke="#ffffff", stroke_width=4)
    return (
        circle(cx, cy, r, **st)
        + ellipse(cx, cy, r * 0.45, r, **st)
        + line(cx - r, cy, cx + r, cy, **st)
        + path(f"M {fmt(cx - r * 0.85)} {fmt(cy - r * 0.5)} Q {fmt(cx)} {fmt(cy - r * 0.3)} {fmt(cx + r * 0.85)} {fmt(cy - r * 0.5)}", **st)
        + path(f"M {fmt(cx - r * 0.85)} {fmt(cy + r * 0.5)} Q {fmt(cx)} {fmt(cy + r * 0.3)} {fmt(cx + r * 0.85)} {fmt(cy + r * 0.5)}", **st)
    )


def link_button(label, colour, icon, w=480, h=110):
    defs, b = buttons.body(w, h, colour, "lk")
    lab = centred_text(w / 2 + 40 + 1.5, h / 2 + 2.5, label, 40, fill="#000000", opacity=0.4) + centred_text(w / 2 + 40, h / 2, label, 40)
    return document(w, h, b + icon(h) + lab, defs)


def motion_switch(on):
    """The switch for less motion: its name on two lines and a toggle that shows its state, lit
    green with the knob at the right when on, grey with the knob at the left when off."""
    w, h = 240, 110
    defs, b = buttons.body(w, h, "#2a9d8f" if on else "#5b5f73", "mo" if on else "mf")
    words = centred_text(84 + 1.5, 40 + 2.5, "LESS", 26, fill="#000000", opacity=0.4) + centred_text(84, 40, "LESS", 26)
    words += centred_text(84 + 1.5, 74 + 2.5, "MOTION", 26, fill="#000000", opacity=0.4) + centred_text(84, 74, "MOTION", 26)
    track = rect(158, 38, 64, 34, 17, fill="#7dffb0" if on else "#2b2d3a", stroke="#10131c", stroke_width=3)
    knob = circle(205 if on else 175, 55, 13, fill="#ffffff", stroke="#10131c", stroke_width=3)
    return document(w, h, b + words + track + knob, defs)


def pictures():
    return [
        Picture("infBtMotionOff", 240, 110, motion_switch(False)),
        Picture("infBtMotionOn", 240, 110, motion_switch(True)),
        Picture("bgInfo", 1000, 1280, background()),
        Picture("infBtFace", 480, 110, link_button("FACEBOOK", "#3b5998", _facebook_icon)),
        Picture("infBtTwit", 480, 110, link_button("TWITTER", "#1d9bf0", _bird_icon)),
        Picture("infBtSite", 480, 110, link_button("WEB SITE", "#7a4dff", _globe_icon)),
        Picture("infBtBack", 240, 110, buttons.labelled(240, 110, "BACK", 40, "#ff8a2e")),
    ]
