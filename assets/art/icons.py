"""Small symbols shared by several pictures: exit door, two players, question mark, padlock, figure."""

from .svg import centred_text, circle, fmt, group, path, rect


def exit_door(cx, cy, s, colour, width=None):
    """An open door frame with an arrow leaving it to the right; s is the symbol's height."""
    w = width or s * 0.09
    h = s
    x0 = cx - s * 0.42
    y0 = cy - h / 2
    frame = path(
        f"M {fmt(x0 + s * 0.42)} {fmt(y0 + h * 0.28)} L {fmt(x0 + s * 0.42)} {fmt(y0)} L {fmt(x0)} {fmt(y0)} "
        f"L {fmt(x0)} {fmt(y0 + h)} L {fmt(x0 + s * 0.42)} {fmt(y0 + h)} L {fmt(x0 + s * 0.42)} {fmt(y0 + h * 0.72)}"
    )
    ay = cy
    arrow = path(
        f"M {fmt(x0 + s * 0.2)} {fmt(ay)} L {fmt(x0 + s * 0.86)} {fmt(ay)} "
        f"M {fmt(x0 + s * 0.66)} {fmt(ay - s * 0.2)} L {fmt(x0 + s * 0.88)} {fmt(ay)} L {fmt(x0 + s * 0.66)} {fmt(ay + s * 0.2)}"
    )
    return group(
        frame + arrow,
        fill="none",
        stroke=colour,
        stroke_width=w,
        stroke_linecap="round",
        stroke_linejoin="round",
    )


def figure(cx, cy, s, colour, **kw):
    """A person: a head over rounded shoulders; s is the figure's height, cy its centre."""
    head_r = s * 0.2
    top = cy - s / 2
    head = circle(cx, top + head_r, head_r)
    sw = s * 0.36
    sy = top + head_r * 2 + s * 0.05
    bottom = cy + s / 2
    shoulders = path(
        f"M {fmt(cx - sw)} {fmt(bottom)} L {fmt(cx - sw)} {fmt(sy + sw * 0.8)} "
        f"Q {fmt(cx - sw)} {fmt(sy)} {fmt(cx)} {fmt(sy)} Q {fmt(cx + sw)} {fmt(sy)} {fmt(cx + sw)} {fmt(sy + sw * 0.8)} "
        f"L {fmt(cx + sw)} {fmt(bottom)} Z"
    )
    return group(head + shoulders, fill=colour, **kw)


def two_players(cx, cy, s, left, right, spark="#ffffff"):
    """Two figures facing each other with a lightning spark between them: a match."""
    f1 = figure(cx - s * 0.3, cy, s * 0.72, left)
    f2 = figure(cx + s * 0.3, cy, s * 0.72, right)
    bolt = path(
        f"M {fmt(cx + s * 0.05)} {fmt(cy - s * 0.34)} L {fmt(cx - s * 0.07)} {fmt(cy + s * 0.02)} "
        f"L {fmt(cx + s * 0.03)} {fmt(cy + s * 0.02)} L {fmt(cx - s * 0.05)} {fmt(cy + s * 0.36)} "
        f"L {fmt(cx + s * 0.1)} {fmt(cy - s * 0.06)} L {fmt(cx)} {fmt(cy - s * 0.06)} Z",
        fill=spark,
    )
    return f1 + f2 + bolt


def question(cx, cy, size, colour, **kw):
    """A question mark in the game's font."""
    return centred_text(cx, cy, "?", size, fill=colour, **kw)


def padlock(cx, cy, s, body="#d8d8d8", line="#303030"):
    """A small closed padlock; s is its height."""
    bw = s * 0.78
    bh = s * 0.55
    bx = cx - bw / 2
    by = cy + s / 2 - bh
    shackle = path(
        f"M {fmt(cx - bw * 0.3)} {fmt(by + 1)} L {fmt(cx - bw * 0.3)} {fmt(by - s * 0.18)} "
        f"A {fmt(bw * 0.3)} {fmt(bw * 0.3)} 0 0 1 {fmt(cx + bw * 0.3)} {fmt(by - s * 0.18)} L {fmt(cx + bw * 0.3)} {fmt(by + 1)}",
        fill="none",
        stroke=line,
        stroke_width=s * 0.2,
        stroke_linecap="round",
    )
    shackle_in = path(
        f"M {fmt(cx - bw * 0.3)} {fmt(by + 1)} L {fmt(cx - bw * 0.3)} {fmt(by - s * 0.18)} "
        f"A {fmt(bw * 0.3)} {fmt(bw * 0.3)} 0 0 1 {fmt(cx + bw * 0.3)} {fmt(by - s * 0.18)} L {fmt(cx + bw * 0.3)} {fmt(by + 1)}",
        fill="none",
        stroke=body,
        stroke_width=s * 0.1,
        stroke_linecap="round",
    )
    box = rect(bx, by, bw, bh, s * 0.08, fill=body, stroke=line, stroke_width=s * 0.07)
    hole = circle(cx, by + bh * 0.42, s * 0.07, fill=line) + rect(
        cx - s * 0.03, by + bh * 0.42, s * 0.06, bh * 0.3, 0, fill=line
    )
    return shackle + shackle_in + box + hole
