"""The five hands, drawn once as shape layers in a 200 x 200 frame and styled per theme.

A hand is a list of layers drawn bottom to top. The shapes of one layer merge into one
silhouette: their outline is drawn as a thick stroke under their fill, so inner edges vanish.
A later layer gets its own outline over the earlier ones (a thumb in front of a fist).
Detail lines (finger gaps, nails, creases) are thin strokes on top.
"""

from dataclasses import dataclass, field

from .svg import capsule, capsule_tip, circle, ellipse, fmt, group, path

HANDS = ("Rock", "Paper", "Scissor", "Lizard", "Spock")


@dataclass
class HandStyle:
    """How a theme draws its hands."""

    line: str
    fill: str
    line_width: float = 7.0
    detail_width: float = 4.0
    detail: str = None  # colour of the detail lines; the outline colour when None
    glow: str = None  # colour of a soft glow behind the outline
    glow_size: float = 6.0
    wobble: float = 0.0  # pencil wobble, in units of displacement
    fills: dict = field(default_factory=dict)  # per-hand fill overriding `fill`
    fill_offset: tuple = (0, 0)  # marker colouring that misses the outline a little


def _palm(x0, y0, x1, y1, r=24):
    """A palm: a rounded block that narrows a little towards the wrist."""
    return (
        f'<path d="M {fmt(x0 + r)} {fmt(y0)} L {fmt(x1 - r)} {fmt(y0)} '
        f"Q {fmt(x1)} {fmt(y0)} {fmt(x1)} {fmt(y0 + r)} "
        f"L {fmt(x1 - 6)} {fmt(y1 - r)} Q {fmt(x1 - 8)} {fmt(y1)} {fmt(x1 - 8 - r)} {fmt(y1)} "
        f"L {fmt(x0 + 8 + r)} {fmt(y1)} Q {fmt(x0 + 8)} {fmt(y1)} {fmt(x0 + 6)} {fmt(y1 - r)} "
        f'L {fmt(x0)} {fmt(y0 + r)} Q {fmt(x0)} {fmt(y0)} {fmt(x0 + r)} {fmt(y0)} Z"/>'
    )


def _cuff(x0, x1, y0, y1):
    return f'<rect x="{fmt(x0)}" y="{fmt(y0)}" width="{fmt(x1 - x0)}" height="{fmt(y1 - y0)}" rx="6"/>'


def _nail(x, y, w, angle):
    """A fingernail arc near a fingertip whose tip is at (x, y)."""
    return path(
        f"M {fmt(-w * 0.3)} {fmt(8)} Q 0 {fmt(-1)} {fmt(w * 0.3)} {fmt(8)}",
        transform=f"translate({fmt(x)} {fmt(y)}) rotate({fmt(angle)})",
    )


def _finger(x, y, w, length, angle, nail=True):
    """A finger capsule and, when its tip shows, the nail near that tip."""
    shape = capsule(x, y, w, length, angle)
    if not nail:
        return shape, None
    tx, ty = capsule_tip(x, y, length, angle)
    return shape, _nail(tx, ty, w, angle)


def _fingers(fingers):
    shapes, nails = [], []
    for finger in fingers:
        s, n = _finger(*finger)
        shapes.append(s)
        if n:
            nails.append(n)
    return shapes, nails


@dataclass
class Shape:
    """The drawing of one hand: merged layers, thin detail lines, solid dots, an eye."""

    layers: list
    details: list
    dots: list = field(default_factory=list)
    eyes: list = field(default_factory=list)
    tongue: str = ""


def rock():
    """A fist seen from the front: four curled fingers over the back of the hand, the thumb across."""
    body = [_palm(50, 66, 150, 162, r=30), _cuff(74, 128, 150, 192)]
    fingers = [capsule(65, 104, 27, 48), capsule(90, 104, 27, 56), capsule(115, 104, 27, 53), capsule(138, 106, 24, 44)]
    thumb = [capsule(52, 120, 28, 74, 96)]
    details = [
        path("M 77.5 66 L 77.5 100"),
        path("M 102.5 58 L 102.5 100"),
        path("M 127 62 L 127 100"),
        path("M 56 88 Q 65 84 74 88"),
        path("M 81 82 Q 90 78 99 82"),
        path("M 106 84 Q 115 80 124 84"),
        path("M 130 90 Q 138 86 146 90"),
        path("M 124 112 Q 118 120 124 128"),
        path("M 86 150 Q 100 156 114 150"),
    ]
    return Shape([body, fingers, thumb], details)


def paper():
    """A flat open hand, fingers slightly apart and upright, thumb to the side."""
    palm = [_palm(54, 92, 148, 166, r=22), _cuff(78, 128, 156, 194)]
    fingers, nails = _fingers(
        [(67, 104, 22, 72, -12), (90, 100, 23, 84, -4), (114, 101, 23, 78, 5), (136, 110, 20, 58, 15)]
    )
    thumb, thumb_nail = _fingers([(62, 144, 25, 62, -54)])
    details = nails + thumb_nail + [path("M 74 118 Q 100 132 128 116"), path("M 96 150 Q 110 140 130 142")]
    return Shape([palm, fingers, thumb], details)


def scissor():
    """Two fingers spread in a V; the other two curled under the thumb."""
    palm = [_palm(58, 96, 146, 166, r=24), _cuff(80, 128, 156, 194)]
    fingers, nails = _fingers([(78, 106, 24, 86, -17), (106, 104, 24, 88, 13)])
    curled = [capsule(122, 114, 24, 22, 2), capsule(140, 120, 21, 16, 8)]
    thumb = [capsule(60, 144, 26, 64, 72)]
    details = nails + [path("M 112 130 Q 122 124 132 130"), path("M 100 156 Q 112 160 124 154")]
    return Shape([palm, fingers, curled, thumb], details)


def lizard():
    """A hand seen from the side, fingers together as the upper jaw, the thumb as the lower jaw."""
    back = ['<rect x="6" y="88" width="54" height="62" rx="10"/>', ellipse(54, 110, 38, 36)]
    upper = [path("M 30 80 C 60 50, 130 52, 170 80 C 186 90, 186 104, 170 105 L 84 111 C 60 113, 40 117, 30 119 Z")]
    thumb = [capsule(56, 136, 26, 104, 94)]
    details = [
        path("M 72 97 Q 120 88 168 95"),
        path("M 84 83 Q 96 76 106 80"),
        _nail(174, 94, 18, 80),
        _nail(159, 142, 18, 94),
        path("M 40 124 Q 50 132 62 130"),
    ]
    return Shape(
        [back, upper, thumb],
        details,
        dots=[circle(119, 72, 4.5)],
        eyes=[circle(116, 72, 10)],
        tongue="M 150 120 L 184 123 M 184 123 L 195 116 M 184 123 L 194 131",
    )


def spock():
    """The split-fingered salute: fingers in two pairs with a V between them, thumb out."""
    palm = [_palm(56, 94, 146, 166, r=22), _cuff(78, 128, 156, 194)]
    fingers, nails = _fingers(
        [(68, 104, 21, 70, -14), (89, 100, 21, 80, -12), (115, 100, 21, 78, 15), (135, 108, 19, 62, 17)]
    )
    thumb, thumb_nail = _fingers([(60, 146, 24, 60, -64)])
    details = nails + thumb_nail + [
        path("M 79 101 L 64 34"),
        path("M 125 104 L 143 40"),
        path("M 74 120 Q 100 134 128 118"),
    ]
    return Shape([palm, fingers, thumb], details)


def geometry(hand):
    """The drawing of one hand by its picture word."""
    return {"Rock": rock, "Paper": paper, "Scissor": scissor, "Lizard": lizard, "Spock": spock}[hand]()


def draw(hand, style, uid):
    """(defs, body) of a hand in its 200 x 200 frame; uid keeps the filter ids of one document apart."""
    shape = geometry(hand)
    fill = style.fills.get(hand, style.fill)
    lw = style.line_width
    detail = style.detail or style.line
    defs = ""
    parts = []
    ox, oy = style.fill_offset
    shift = f"translate({fmt(ox)} {fmt(oy)})" if (ox or oy) else None
    for shapes in shape.layers:
        joined = "".join(shapes)
        parts.append(group(joined, fill=style.line, stroke=style.line, stroke_width=lw * 2, stroke_linejoin="round"))
        parts.append(group(joined, fill=fill, transform=shift))
    thin = dict(fill="none", stroke=detail, stroke_width=style.detail_width, stroke_linecap="round", stroke_linejoin="round")
    parts.append(group("".join(shape.details), **thin))
    if shape.eyes:
        parts.append(group("".join(shape.eyes), fill="#ffffff", stroke=detail, stroke_width=style.detail_width))
    if shape.dots:
        parts.append(group("".join(shape.dots), fill=detail))
    if shape.tongue:
        parts.append(path(shape.tongue, fill="none", stroke="#e8304a", stroke_width=style.detail_width * 1.1, stroke_linecap="round"))
    body = "".join(parts)
    if style.wobble:
        defs += (
            f'<filter id="wob{uid}" x="-0.1" y="-0.1" width="1.2" height="1.2">'
            f'<feTurbulence type="fractalNoise" baseFrequency="0.035" numOctaves="2" seed="7" result="n"/>'
            f'<feDisplacementMap in="SourceGraphic" in2="n" scale="{fmt(style.wobble)}" '
            f'xChannelSelector="R" yChannelSelector="G"/></filter>'
        )
        body = group(body, filter=f"url(#wob{uid})")
    if style.glow:
        defs += (
            f'<filter id="glw{uid}" x="-0.3" y="-0.3" width="1.6" height="1.6">'
            f'<feGaussianBlur stdDeviation="{fmt(style.glow_size)}"/></filter>'
        )
        halo = group(
            "".join("".join(s) for s in shape.layers),
            fill="none",
            stroke=style.glow,
            stroke_width=lw * 2.5,
            stroke_linejoin="round",
            filter=f"url(#glw{uid})",
        )
        body = halo + body
    return defs, body


def placed(hand, style, uid, x, y, size):
    """A hand scaled into the square (x, y, size)."""
    defs, body = draw(hand, style, uid)
    s = size / 200.0
    return defs, group(body, transform=f"translate({fmt(x)} {fmt(y)}) scale({fmt(s)})")
