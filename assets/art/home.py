"""The home screen: its background, the sign-in and tab buttons, Play, the corner buttons, the
carousel arrows and the theme buttons."""

import random

from . import buttons, emblem, layout, themedata
from .render import Picture, ToolError
from .svg import (
    blur_filter,
    centred_text,
    circle,
    document,
    ellipse,
    fmt,
    glow_filter,
    group,
    nested,
    path,
    polygon,
    rect,
    text,
)
from .trips import THEMES

FACEBOOK_BLUE = "#3b5998"

# the calm areas the home screen lays its pieces on (x, y, width, height)
LEADERBOARD_PANEL = (245, 185, 510, 440)
# the theme buttons in one row across the stage's middle, of the side and gap the home screen
# lays them out with (src/game/ViewHome.cpp), and the shelf under them 25 units wider on each side
THEME_BUTTON_SIDE, THEME_BUTTON_GAP = 140, 30
_THEME_ROW = len(THEMES) * THEME_BUTTON_SIDE + (len(THEMES) - 1) * THEME_BUTTON_GAP
THEME_SHELF = ((1000 - _THEME_ROW) / 2 - 25, 745, _THEME_ROW + 50, 170)
if THEME_SHELF[0] < 0:
    raise ToolError(f"the home screen's row of theme buttons has no room for {len(THEMES)} themes")
CAROUSEL_BAND = (40, 1045, 920, 215)


def _rays(cx, cy, count, length):
    import math

    out = []
    for i in range(count):
        a0 = 2 * math.pi * i / count
        a1 = a0 + math.pi / count
        out.append(polygon([(cx, cy), (cx + length * math.cos(a0), cy + length * math.sin(a0)),
                            (cx + length * math.cos(a1), cy + length * math.sin(a1))]))
    return "".join(out)


def _sparkles(seed, count):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        x, y = rnd.uniform(0, 1000), rnd.uniform(0, 1280)
        out.append(circle(x, y, rnd.choice((1, 1.5, 2, 3)), fill=rnd.choice(("#ffffff", "#fff3a0", "#a0f6ff", "#ffb0f0")),
                          opacity=rnd.uniform(0.3, 0.9)))
    return "".join(out)


def background():
    defs = (
        '<linearGradient id="base" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#14083e"/><stop offset="0.35" stop-color="#2c0b62"/>'
        '<stop offset="0.7" stop-color="#0b3566"/><stop offset="1" stop-color="#061628"/></linearGradient>'
        + blur_filter("blob", 70, 0.8)
        + glow_filter("glow", 4)
    )
    body = [rect(0, 0, 1000, 1280, fill="url(#base)")]
    blobs = [(120, 260, 260, "#ff2bd6", 0.55), (900, 420, 260, "#00d5ff", 0.5), (150, 900, 280, "#ff8a2e", 0.45),
             (880, 1050, 300, "#2ee87a", 0.4), (520, 640, 260, "#7a3dff", 0.5), (500, 80, 240, "#ffcc33", 0.3)]
    body.append(group("".join(circle(x, y, r, fill=c, opacity=o) for x, y, r, c, o in blobs), filter="url(#blob)"))
    body.append(group(_rays(500, 350, 24, 1400), fill="#ffffff", opacity=0.05))
    body.append(_sparkles(8, 140))
    pd, pentagon = emblem.pentagon_of_hands(500, 350, 330, 55, "home", pointing_up=False, arrow_width=7, arrow_opacity=0.75)
    defs += pd
    body.append(pentagon)
    td, title = emblem.title(500, 122, 118, "home")
    defs += td
    body.append(title)
    body.append(centred_text(500, 170, "Rock Paper Scissors Lizard Spock", 25, fill="#ffffff"))
    x, y, w, h = LEADERBOARD_PANEL
    body.append(rect(x, y, w, h, 26, fill="#04020f", opacity=0.62, stroke="#ffffff", stroke_opacity=0.28, stroke_width=2))
    x, y, w, h = THEME_SHELF
    body.append(rect(x, y, w, h, 30, fill="#04020f", opacity=0.35))
    x, y, w, h = CAROUSEL_BAND
    body.append(rect(x, y, w, h, 30, fill="#04020f", opacity=0.5, stroke="#ffffff", stroke_opacity=0.18, stroke_width=2))
    return document(1000, 1280, "".join(body), defs)


def login_button(w=420, h=90):
    defs, b = buttons.body(w, h, FACEBOOK_BLUE, "lg")
    icon = rect(18, 16, h - 32, h - 32, 10, fill="#ffffff") + centred_text(18 + (h - 32) / 2 + 3, h / 2 + 2, "f", h * 0.6, fill=FACEBOOK_BLUE)
    lab = centred_text((h - 4 + w) / 2 + 1.5, h / 2 + 2.5, "Sign in with Facebook", 24, fill="#000000", opacity=0.4)
    lab += centred_text((h - 4 + w) / 2, h / 2, "Sign in with Facebook", 24)
    return document(w, h, b + icon + lab, defs)


def tab_button(label, selected, w=240, h=70):
    if selected:
        return buttons.labelled(w, h, label, 30, "#ff8a2e", glow="#ffe066")
    return buttons.labelled(w, h, label, 30, "#3a3f5c", fill="#aeb3cf")


def round_button(symbol, colour, size=100):
    defs, b = buttons.body(size, size, colour, "rb", radius=size / 2)
    return document(size, size, b + buttons.label(size, size, symbol, size * 0.52), defs)


def arrow_button(pointing_right, w=70, h=95):
    return buttons.with_icon(w, h, buttons.arrow_icon(w, h, pointing_right), "#ff8a2e", radius=18)


def rivals_switch(on, w=230, h=90):
    """The rivals switch beside Play: a pill with its name and a toggle, lit when on."""
    colour, glow, fill = ("#ff8a2e", "#ffe066", "#ffffff") if on else ("#3a3f5c", None, "#aeb3cf")
    defs, b = buttons.body(w, h, colour, "rv", glow=glow)
    lab = group(buttons.label(w - 84, h, "RIVALS", 26, fill=fill), transform="translate(8 0)")
    # the toggle: a track with its knob at the right when on, at the left when off
    tx, ty, tw, th = w - 86, h / 2 - 17, 66, 34
    track = rect(tx, ty, tw, th, th / 2, fill="#2ee87a" if on else "#1a1d30", stroke="#000000", stroke_opacity=0.4, stroke_width=2)
    kx = tx + tw - th / 2 if on else tx + th / 2
    knob = circle(kx, ty + th / 2, th / 2 - 4, fill="#ffffff" if on else "#8a8fae", stroke="#000000", stroke_opacity=0.3, stroke_width=1.5)
    return document(w, h, b + lab + track + knob, defs)


# which part of each theme's play screen its button shows, and the hand drawn over it
_CROP = {t: " ".join(str(v) for v in e["button_crop"]) for t, e in themedata.THEMES.items()}
_SAMPLE = {t: e["button_hand"] for t, e in themedata.THEMES.items()}


def theme_button(theme, selected, size=150):
    """A miniature of a theme's look with its number; the selected one glows."""
    m = THEMES[theme]
    pad = 8.0
    inner = size - 2 * pad
    r = 22
    defs = f'<clipPath id="tbclip"><rect x="{fmt(pad)}" y="{fmt(pad)}" width="{fmt(inner)}" height="{fmt(inner)}" rx="{r}"/></clipPath>'
    defs += glow_filter("tbglow", 5, 0.3)
    body = []
    if selected:
        body.append(rect(pad - 5, pad - 5, inner + 10, inner + 10, r + 5, fill="#fff2a0", filter="url(#tbglow)"))
    body.append(rect(pad - 4, pad - 4, inner + 8, inner + 8, r + 4, fill="#fff6c8" if selected else "#1a1530"))
    scene = nested(m.background(), pad, pad, inner, inner, "tbbg", viewbox=_CROP[theme], aspect="xMidYMid slice")
    s = inner * 0.62
    hand = nested(m.hand_picture(_SAMPLE[theme], layout.HAND_SIZE[theme]), pad + (inner - s) / 2, pad + (inner - s) / 2 + 6, s, s, "tbh")
    shade = "" if selected else rect(pad, pad, inner, inner, 0, fill="#000000", opacity=0.35)
    body.append(group(scene + hand + shade, clip_path="url(#tbclip)"))
    body.append(rect(pad, pad, inner, inner * 0.08, r * 0.4, fill="#ffffff", opacity=0.35 if selected else 0.15))
    # the theme's number in a corner badge
    bx, by = pad + 24, pad + 24
    body.append(circle(bx, by, 21, fill="#ff8a2e" if selected else "#3a3f5c", stroke="#ffffff", stroke_width=3))
    body.append(centred_text(bx, by, str(theme), 26, fill="#ffffff"))
    return document(size, size, "".join(body), defs)


def lock_icon():
    """A padlock for the theme buttons that are still locked: a gold body, a steel shackle."""
    ink = "#1b1030"
    shackle = path("M 20 30 L 20 20 C 20 6, 44 6, 44 20 L 44 30", fill="none", stroke="#c9d2e0", stroke_width=7, stroke_linecap="round")
    outline = path("M 20 30 L 20 20 C 20 6, 44 6, 44 20 L 44 30", fill="none", stroke=ink, stroke_width=11, stroke_linecap="round")
    body = rect(10, 28, 44, 32, 7, fill="#ffc93c", stroke=ink, stroke_width=4)
    hole = circle(32, 42, 5, fill=ink) + rect(30, 42, 4, 10, 2, fill=ink)
    return document(64, 64, outline + shackle + body + hole)


def pictures():
    out = [
        Picture("bgMenu", 1000, 1280, background()),
        Picture("btLogin", 420, 90, login_button()),
        Picture("btGlobalEnabled", 240, 70, tab_button("GLOBAL", False)),
        Picture("btGlobalSelected", 240, 70, tab_button("GLOBAL", True)),
        Picture("btFriendsEnabled", 240, 70, tab_button("FRIENDS", False)),
        Picture("btFriendsSelected", 240, 70, tab_button("FRIENDS", True)),
        Picture("btPlay", 360, 130, buttons.labelled(360, 130, "PLAY", 68, "#21c45a", radius=40)),
        Picture("btInfo", 100, 100, round_button("i", "#19a5c8")),
        Picture("btHelp", 100, 100, round_button("?", "#8a4dff")),
        Picture("btLeft", 70, 95, arrow_button(False)),
        Picture("btRight", 70, 95, arrow_button(True)),
        Picture("icoLock", 64, 64, lock_icon()),
        Picture("btRivalsOff", 230, 90, rivals_switch(False)),
        Picture("btRivalsOn", 230, 90, rivals_switch(True)),
    ]
    for t in THEMES:
        out.append(Picture(f"bt0{t}Enabled", 150, 150, theme_button(t, False)))
        out.append(Picture(f"bt0{t}Selected", 150, 150, theme_button(t, True)))
    return out
