"""The pictures built into the game itself: the splash, the loading picture under the hue
animation and the logo laid over it, all at the full stage size; and the application's icon for
desktop menus."""

import math
import random

from . import emblem
from .palette import BACKDROP
from .render import Picture
from .svg import (
    blur_filter,
    centred_text,
    circle,
    document,
    group,
    polygon,
    radial_gradient,
    rect,
)

W, H = 1000, 1280


def splash():
    defs = radial_gradient("sp", [(0, "#1e1250"), (0.6, "#0e0830"), (1, BACKDROP)], cx=0.5, cy=0.45, r=0.75)
    td, title = emblem.title(500, 700, 230, "splash")
    body = rect(0, 0, W, H, fill="url(#sp)") + title
    body += centred_text(500, 790, "Rock Paper Scissors Lizard Spock", 34, fill="#d8d0ff")
    return document(W, H, body, defs + td)


def loading():
    """Bright rays of many hues around a dark heart: the hue animation keeps them turning."""
    defs = radial_gradient("vig", [(0, "#000000", 0), (0.55, "#000000", 0.1), (1, "#05021a", 0.85)], cx=0.5, cy=0.45, r=0.75)
    defs += blur_filter("soft", 30, 0.6)
    colours = ["#ff2bd6", "#ffcc33", "#00d5ff", "#2ee87a", "#ff6a3d", "#7a3dff"]
    cx, cy = 500, 560
    rays = ""
    n = 36
    for i in range(n):
        a0 = 2 * math.pi * i / n
        a1 = a0 + 2 * math.pi / n
        rays += polygon([(cx, cy), (cx + 1600 * math.cos(a0), cy + 1600 * math.sin(a0)), (cx + 1600 * math.cos(a1), cy + 1600 * math.sin(a1))],
                        fill=colours[i % len(colours)])
    rnd = random.Random(5)
    bubbles = "".join(circle(rnd.uniform(0, W), rnd.uniform(0, H), rnd.uniform(20, 90), fill="#ffffff", opacity=rnd.uniform(0.05, 0.18))
                      for _ in range(30))
    body = rect(0, 0, W, H, fill="#120830") + group(rays, opacity=0.85) + bubbles
    body += circle(cx, cy, 330, fill="#0b0620", opacity=0.55, filter="url(#soft)")
    body += rect(0, 0, W, H, fill="url(#vig)")
    # a darker strip where the progress bar runs
    body += rect(330, 1070, 340, 80, 40, fill="#05021a", opacity=0.55)
    return document(W, H, body, defs)


def logo():
    """The title and the pentagon of hands, with nothing around them."""
    pd, pent = emblem.pentagon_of_hands(500, 520, 250, 74, "logo", pointing_up=True, arrow_width=8)
    td, title = emblem.title(500, 600, 200, "logo")
    sub = centred_text(502, 873, "Rock Paper Scissors Lizard Spock", 36, fill="#000000", opacity=0.5)
    sub += centred_text(500, 870, "Rock Paper Scissors Lizard Spock", 36, fill="#ffffff")
    return document(W, H, pent + title + sub, pd + td)


ICON = 256


def icon():
    """The pentagon of hands on a dark rounded square, readable down to menu size."""
    defs = radial_gradient("ic", [(0, "#2a1a6e"), (0.7, "#0e0830"), (1, BACKDROP)], cx=0.5, cy=0.45, r=0.75)
    pd, pent = emblem.pentagon_of_hands(128, 132, 82, 30, "icon", pointing_up=True, arrow_width=4)
    body = rect(6, 6, ICON - 12, ICON - 12, 48, fill="url(#ic)") + pent
    return document(ICON, ICON, body, defs + pd)


def pictures():
    return [
        Picture("splash", W, H, splash()),
        Picture("loading", W, H, loading()),
        Picture("logo", W, H, logo()),
        Picture("icon", ICON, ICON, icon()),
    ]
