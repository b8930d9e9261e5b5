"""Small helpers that build SVG text: documents, shapes, gradients, filters and labels."""

import math

FONT = "Audiowide"


def fmt(v):
    """A number as short SVG text."""
    if isinstance(v, float):
        s = f"{v:.2f}".rstrip("0").rstrip(".")
        return s if s not in ("", "-0") else "0"
    return str(v)


def attrs(**kw):
    """Keyword arguments as SVG attributes; a trailing underscore is dropped, underscores become dashes."""
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        name = k.rstrip("_").replace("_", "-")
        out.append(f'{name}="{fmt(v)}"')
    return " ".join(out)


def document(width, height, body, defs=""):
    """A complete SVG document of the given size in stage units."""
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{fmt(width)}" height="{fmt(height)}" '
        f'viewBox="0 0 {fmt(width)} {fmt(height)}">'
        f"<defs>{defs}</defs>{body}</svg>"
    )


def rect(x, y, w, h, rx=0, **kw):
    return f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" rx="{fmt(rx)}" {attrs(**kw)}/>'


def circle(cx, cy, r, **kw):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" {attrs(**kw)}/>'


def ellipse(cx, cy, rx, ry, **kw):
    return f'<ellipse cx="{fmt(cx)}" cy="{fmt(cy)}" rx="{fmt(rx)}" ry="{fmt(ry)}" {attrs(**kw)}/>'


def line(x1, y1, x2, y2, **kw):
    return f'<line x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}" {attrs(**kw)}/>'


def path(d, **kw):
    return f'<path d="{d}" {attrs(**kw)}/>'


def polygon(points, **kw):
    pts = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)
    return f'<polygon points="{pts}" {attrs(**kw)}/>'


def polyline(points, **kw):
    pts = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)
    return f'<polyline points="{pts}" {attrs(**kw)}/>'


def group(body, **kw):
    return f"<g {attrs(**kw)}>{body}</g>"


def text(x, y, s, size, fill="#ffffff", anchor="middle", **kw):
    """A label in the game's font; y is the baseline."""
    s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (
        f'<text x="{fmt(x)}" y="{fmt(y)}" font-family="{FONT}" font-size="{fmt(size)}" '
        f'text-anchor="{anchor}" fill="{fill}" {attrs(**kw)}>{s}</text>'
    )


def centred_text(cx, cy, s, size, fill="#ffffff", **kw):
    """A label whose capitals are centred vertically on cy (Audiowide capitals are 0.7 em tall)."""
    return text(cx, cy + size * 0.35, s, size, fill, "middle", **kw)


def linear_gradient(gid, stops, x1=0, y1=0, x2=0, y2=1, units=None):
    """stops: (offset 0..1, colour[, opacity])."""
    st = "".join(
        f'<stop offset="{fmt(s[0])}" stop-color="{s[1]}" stop-opacity="{fmt(s[2] if len(s) > 2 else 1)}"/>'
        for s in stops
    )
    u = f' gradientUnits="{units}"' if units else ""
    return (
        f'<linearGradient id="{gid}" x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}"{u}>'
        f"{st}</linearGradient>"
    )


def radial_gradient(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units=None):
    st = "".join(
        f'<stop offset="{fmt(s[0])}" stop-color="{s[1]}" stop-opacity="{fmt(s[2] if len(s) > 2 else 1)}"/>'
        for s in stops
    )
    f = ""
    if fx is not None:
        f = f' fx="{fmt(fx)}" fy="{fmt(fy)}"'
    u = f' gradientUnits="{units}"' if units else ""
    return f'<radialGradient id="{gid}" cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{f}{u}>{st}</radialGradient>'


def blur_filter(fid, deviation, extend=0.5):
    """A plain Gaussian blur, for glows and soft shadows."""
    e = extend
    return (
        f'<filter id="{fid}" x="{-e}" y="{-e}" width="{1 + 2 * e}" height="{1 + 2 * e}">'
        f'<feGaussianBlur stdDeviation="{fmt(deviation)}"/></filter>'
    )


def glow_filter(fid, deviation, extend=0.5):
    """The source drawn over a blurred copy of itself: a neon glow."""
    e = extend
    return (
        f'<filter id="{fid}" x="{-e}" y="{-e}" width="{1 + 2 * e}" height="{1 + 2 * e}">'
        f'<feGaussianBlur in="SourceGraphic" stdDeviation="{fmt(deviation)}" result="b"/>'
        f'<feMerge><feMergeNode in="b"/><feMergeNode in="b"/><feMergeNode in="SourceGraphic"/></feMerge>'
        f"</filter>"
    )


def wobble_filter(fid, scale, frequency=0.02, seed=3):
    """Displaces the source by a smooth noise: a hand-drawn pencil line."""
    return (
        f'<filter id="{fid}" x="-0.1" y="-0.1" width="1.2" height="1.2">'
        f'<feTurbulence type="fractalNoise" baseFrequency="{fmt(frequency)}" numOctaves="2" seed="{seed}" result="n"/>'
        f'<feDisplacementMap in="SourceGraphic" in2="n" scale="{fmt(scale)}" '
        f'xChannelSelector="R" yChannelSelector="G"/></filter>'
    )


def grey_filter(fid):
    """Removes the colour: the locked look of achievements."""
    return (
        f'<filter id="{fid}" x="0" y="0" width="1" height="1">'
        f'<feColorMatrix type="saturate" values="0"/></filter>'
    )


def regular_polygon(cx, cy, r, n, rotation_deg=-90):
    """Corner points of a regular polygon; the first corner points at rotation_deg."""
    pts = []
    for i in range(n):
        a = math.radians(rotation_deg + 360.0 * i / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def star_points(cx, cy, outer, inner, n=5, rotation_deg=-90):
    pts = []
    for i in range(2 * n):
        r = outer if i % 2 == 0 else inner
        a = math.radians(rotation_deg + 180.0 * i / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def capsule(x, y, w, length, angle=0.0, **kw):
    """A finger-like rounded bar whose base centre is (x, y), reaching `length` towards angle (0 = up, clockwise)."""
    r = w / 2.0
    return (
        f'<rect x="{fmt(-r)}" y="{fmt(-length)}" width="{fmt(w)}" height="{fmt(length + r)}" rx="{fmt(r)}" '
        f'transform="translate({fmt(x)} {fmt(y)}) rotate({fmt(angle)})" {attrs(**kw)}/>'
    )


def capsule_tip(x, y, length, angle):
    """Where a capsule made by `capsule` ends."""
    a = math.radians(angle)
    return (x + length * math.sin(a), y - length * math.cos(a))


def arrow_head(x, y, angle_rad, size):
    """A triangular arrow head pointing along angle_rad with its tip at (x, y)."""
    back = angle_rad + math.pi
    left = (x + size * math.cos(back + 0.45), y + size * math.sin(back + 0.45))
    right = (x + size * math.cos(back - 0.45), y + size * math.sin(back - 0.45))
    return [(x, y), left, right]


def mix(c1, c2, t):
    """Blend two #rrggbb colours."""
    a = [int(c1[i : i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i : i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(a[i] + (b[i] - a[i]) * t):02x}" for i in range(3))


def darker(c, t=0.35):
    return mix(c, "#000000", t)


def lighter(c, t=0.35):
    return mix(c, "#ffffff", t)


def nested(doc, x, y, w, h, prefix, viewbox=None, aspect="xMidYMid meet"):
    """A whole document placed as a child picture in the box (x, y, w, h); its ids get a prefix so
    that they cannot clash with the host's."""
    import re

    head_end = doc.index(">") + 1
    head = doc[:head_end]
    inner = doc[head_end : doc.rindex("</svg>")]
    inner = re.sub(r'id="', f'id="{prefix}', inner)
    inner = inner.replace("url(#", f"url(#{prefix}").replace('href="#', f'href="#{prefix}')
    vb = viewbox or re.search(r'viewBox="([^"]+)"', head).group(1)
    return (
        f'<svg x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" viewBox="{vb}" '
        f'preserveAspectRatio="{aspect}" overflow="hidden">{inner}</svg>'
    )
