"""The looks of the play screen ("trips"), in theme order: each theme of assets/themes.toml is
drawn by the module of this folder that its entry names. A theme's module gives

    background(), exp_bar(w, h), placeholder(player, size), hand_picture(hand, size),
    hand_button(hand, w, h), exit_button(w, h), pvp_button(w, h)   the play screen's pictures
    rival_panel(w, h), rival_face(w, h, uid, accent) -> (defs, body), rival_label(w, h, s, size),
    RIVAL_ACCENTS (play, rematch, home, arrow), RIVAL_ARROW        the rivals mode's card
    rival_line_plate(w, h)                    the plate under a rival's line, if the theme has one

and reads its own number and boxes from the data file (THEME, layout.box(THEME, element))."""

import importlib

from .. import layout
from ..render import Picture
from ..themedata import THEMES as _ENTRIES

THEMES = {number: importlib.import_module(f".{entry['art']}", __name__) for number, entry in _ENTRIES.items()}

HAND_WORDS = ("Rock", "Paper", "Scissor", "Lizard", "Spock")


def pictures():
    """Every picture of the play screen, for each theme."""
    out = []
    for t, m in THEMES.items():
        p = f"bg0{t}"
        out.append(Picture(p + "Trip", 1000, 1280, m.background()))
        w, h = layout.size(t, "Exp")
        out.append(Picture(p + "Exp", w, h, m.exp_bar(w, h)))
        s = layout.HAND_SIZE[t]
        out.append(Picture(p + "HandP1", s, s, m.placeholder(1, s)))
        out.append(Picture(p + "HandP2", s, s, m.placeholder(2, s)))
        for hand in HAND_WORDS:
            out.append(Picture(p + "Hand" + hand, s, s, m.hand_picture(hand, s)))
            w, h = layout.size(t, "Bt" + hand)
            out.append(Picture(p + "Bt" + hand, w, h, m.hand_button(hand, w, h)))
        w, h = layout.size(t, "BtExit")
        out.append(Picture(p + "BtExit", w, h, m.exit_button(w, h)))
        w, h = layout.size(t, "BtPvp")
        out.append(Picture(p + "BtPvp", w, h, m.pvp_button(w, h)))
    return out
