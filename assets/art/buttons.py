"""The game's interface buttons: a rounded body, a darker rim, a light top edge and a centred label."""

from .svg import centred_text, darker, document, fmt, glow_filter, group, lighter, linear_gradient, rect


def body(w, h, colour, gid, radius=None, rim=4.0, glow=None):
    """(defs, svg) of a button body filling w x h; glow is a colour for a bright outer halo."""
    r = min(h / 2.0, 26.0) if radius is None else radius
    defs = linear_gradient(
        gid, [(0, lighter(colour, 0.28)), (0.55, colour), (1, darker(colour, 0.22))], x1=0, y1=0, x2=0, y2=1
    )
    pad = 0.0
    parts = []
    if glow:
        pad = 6.0
        defs += (
            f'<filter id="{gid}g" x="-0.3" y="-0.3" width="1.6" height="1.6">'
            f'<feGaussianBlur stdDeviation="4"/></filter>'
        )
        parts.append(rect(pad - 2, pad - 2, w - 2 * pad + 4, h - 2 * pad + 4, r, fill=glow, filter=f"url(#{gid}g)"))
        parts.append(rect(pad - 3, pad - 3, w - 2 * pad + 6, h - 2 * pad + 6, r + 2, fill="none", stroke=glow, stroke_width=3))
    x0, y0, bw, bh = pad, pad, w - 2 * pad, h - 2 * pad
    parts.append(rect(x0, y0, bw, bh, r, fill=darker(colour, 0.55)))
    parts.append(rect(x0 + rim, y0 + rim, bw - 2 * rim, bh - 2 * rim, max(0, r - rim), fill=f"url(#{gid})"))
    # the light top edge
    parts.append(
        rect(
            x0 + rim + r * 0.5,
            y0 + rim + 2,
            bw - 2 * rim - r,
            max(2.0, bh * 0.07),
            max(1.0, bh * 0.035),
            fill="#ffffff",
            opacity=0.55,
        )
    )
    return defs, "".join(parts)


def label(w, h, s, size, fill="#ffffff", dy=0.0):
    """A centred label with a soft dark shadow under it."""
    shadow = centred_text(w / 2.0 + 1.5, h / 2.0 + dy + 2.5, s, size, fill="#000000", opacity=0.45)
    return shadow + centred_text(w / 2.0, h / 2.0 + dy, s, size, fill=fill)


def labelled(w, h, s, size, colour, gid="b", glow=None, radius=None, fill="#ffffff"):
    """A complete button document with a text label."""
    defs, b = body(w, h, colour, gid, radius=radius, glow=glow)
    return document(w, h, b + label(w, h, s, size, fill), defs)


def with_icon(w, h, icon_svg, colour, gid="b", glow=None, radius=None, extra_defs=""):
    """A complete button document with a drawn symbol in place of a label."""
    defs, b = body(w, h, colour, gid, radius=radius, glow=glow)
    return document(w, h, b + icon_svg, defs + extra_defs)


def arrow_icon(w, h, pointing_right):
    """A chunky arrow for the carousel buttons."""
    cx, cy = w / 2.0, h / 2.0
    s = min(w, h) * 0.3
    d = 1 if pointing_right else -1
    pts = [(cx - d * s * 0.55, cy - s), (cx + d * s * 0.75, cy), (cx - d * s * 0.55, cy + s)]
    p = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in pts)
    return group(
        f'<polyline points="{p}" fill="none" stroke="#000000" stroke-opacity="0.35" stroke-width="{fmt(s * 0.55)}" '
        f'stroke-linecap="round" stroke-linejoin="round" transform="translate(1.5 2.5)"/>'
        f'<polyline points="{p}" fill="none" stroke="#ffffff" stroke-width="{fmt(s * 0.55)}" '
        f'stroke-linecap="round" stroke-linejoin="round"/>'
    )


def ringed_plate(w, h, ring):
    """A dark pill under a line of white text, ringed in a glowing colour."""
    defs = glow_filter("lg", 2.5)
    body = rect(3, 3, w - 6, h - 6, (h - 6) / 2, fill="#05021a", opacity=0.72)
    body += rect(3, 3, w - 6, h - 6, (h - 6) / 2, fill="none", stroke=ring, stroke_width=2.5, opacity=0.9, filter="url(#lg)")
    return document(w, h, body, defs)
