"""Where the play screen puts each element, per theme: the pictures must fit these boxes and the
backgrounds keep the text areas calm. Each box is (x, y, width, height) in stage units, as
assets/themes.toml gives it; the game lays its screen out by the same rows."""

from .themedata import BOXED_KINDS, ELEMENTS as _ALL_ELEMENTS, THEMES, number_of  # noqa: F401

ELEMENTS = tuple(name for name, kind in _ALL_ELEMENTS if kind in BOXED_KINDS)

HAND_SIZE = {number: theme["hand_size"] for number, theme in THEMES.items()}


def box(theme, element):
    """(x, y, width, height) of an element of the play screen in a theme."""
    return tuple(THEMES[theme]["layout"][element][:4])


def size(theme, element):
    """(width, height) of an element's picture."""
    if element == "Trip":
        return (1000, 1280)
    if element.startswith("Hand") and element not in ("HandP1", "HandP2"):
        s = HAND_SIZE[theme]
        return (s, s)
    x, y, w, h = box(theme, element)
    return (w, h)
