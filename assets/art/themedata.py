"""The themes and achievements of assets/themes.toml, read and checked once for the asset generator
and for the generator of the game's C++ tables (assets/cpp_tables.py)."""

import os
import sys
import tomllib

PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "themes.toml")

ELEMENT_KINDS = ("picture", "frame", "text", "stage", "hand")
# the kinds of element whose box each theme gives; the others are sized by the stage or the hand
BOXED_KINDS = ("picture", "frame", "text")
BADGE_TIERS = range(1, 5)


class DataError(Exception):
    """The data file breaks one of its rules; the message names the entry."""


def _number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _check_elements(data):
    elements = data.get("elements")
    if not isinstance(elements, list) or not elements:
        raise DataError("elements: a list of [name, kind] pairs is missing")
    names = set()
    for entry in elements:
        if not (isinstance(entry, list) and len(entry) == 2 and entry[1] in ELEMENT_KINDS):
            raise DataError(f"elements: {entry!r} is no [name, kind] with a kind of {', '.join(ELEMENT_KINDS)}")
        if entry[0] in names:
            raise DataError(f"elements: {entry[0]} is listed twice")
        names.add(entry[0])
    return [tuple(e) for e in elements]


def _check_achievements(data):
    achievements = data.get("achievement", [])
    ids = set()
    for i, a in enumerate(achievements):
        where = f"achievement {i + 1} ({a.get('id', '?')})"
        for key, kind in (("id", str), ("title", str), ("description", str), ("tier", int), ("badge", list), ("back", str)):
            if not isinstance(a.get(key), kind):
                raise DataError(f"{where}: {key} is missing or of the wrong type")
        if not ("ACHIV_" + a["id"]).isidentifier() or a["id"].upper() != a["id"]:
            raise DataError(f"{where}: the id must be upper-case letters, digits and _")
        if a["id"] in ids:
            raise DataError(f"{where}: the id is used twice")
        ids.add(a["id"])
        if a["tier"] not in BADGE_TIERS or not _number(a.get("bonus")):
            raise DataError(f"{where}: the tier must be 1 to 4 and the bonus a number")
    return achievements


def _check_theme(number, theme, elements, achievement_ids):
    where = f"theme {number} ({theme.get('art', '?')})"
    for key, kind in (("art", str), ("name", str), ("unlocked_by", str), ("lock_label", str), ("unlock_hint", str),
                      ("hand_size", int), ("button_crop", list), ("button_hand", str), ("outcome", dict),
                      ("outcome_band", dict), ("opponent_picture", list), ("rival_line", dict), ("layout", dict)):
        if not isinstance(theme.get(key), kind):
            raise DataError(f"{where}: {key} is missing or of the wrong type")
    if theme["unlocked_by"] and theme["unlocked_by"] not in achievement_ids:
        raise DataError(f"{where}: unlocked_by names no achievement: {theme['unlocked_by']}")
    # the first theme is open from the start; the home screen opens any other by its achievement
    if bool(theme["unlocked_by"]) != (number > 1):
        raise DataError(f"{where}: the first theme is always open, every other one names the achievement that unlocks it")
    if bool(theme["unlocked_by"]) != bool(theme["lock_label"]):
        raise DataError(f"{where}: a theme that an achievement unlocks has a lock label, and only such a theme")
    if sorted(theme["outcome"]) != ["band", "draw", "lost", "won"] or not all(
            isinstance(v, int) and 0 <= v <= 0xFFFFFF for v in theme["outcome"].values()):
        raise DataError(f"{where}: outcome holds the colours won, lost, draw and band (0xRRGGBB)")
    band = theme["outcome_band"]
    if sorted(band) != ["height", "widen"] or not all(map(_number, band.values())):
        raise DataError(f"{where}: outcome_band holds widen and height")
    opponent = theme["opponent_picture"]
    if len(opponent) != 3 or not all(map(_number, opponent)):
        raise DataError(f"{where}: opponent_picture must be dx, dy and side")
    line = theme["rival_line"]
    if not (isinstance(line.get("box"), list) and len(line["box"]) == 4 and all(map(_number, line["box"]))
            and _number(line.get("size")) and isinstance(line.get("plated"), bool)):
        raise DataError(f"{where}: rival_line holds box = [x, y, width, height], size and plated")
    boxed = [name for name, kind in elements if kind in BOXED_KINDS]
    layout = theme["layout"]
    for name in set(layout) - set(boxed):
        raise DataError(f"{where}: layout names an element that is not listed: {name}")
    for name, kind in elements:
        if kind not in BOXED_KINDS:
            continue
        box = layout.get(name)
        size = 5 if kind == "text" else 4
        if not (isinstance(box, list) and len(box) == size and all(map(_number, box))):
            what = "x, y, width, height and a font size" if kind == "text" else "x, y, width and height"
            raise DataError(f"{where}: layout {name} must be {what}")


def load(path=PATH):
    """The data file's contents, checked: elements, themes (numbered from 1) and achievements."""
    try:
        with open(path, "rb") as f:
            data = tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError) as e:
        raise DataError(f"{path}: {e}") from e
    return check(data)


def check(data):
    """The contents of a data file as parsed, checked and with the themes numbered from 1."""
    elements = _check_elements(data)
    achievements = _check_achievements(data)
    themes = data.get("theme", [])
    if not themes:
        raise DataError("there is no [[theme]] entry")
    ids = {a["id"] for a in achievements}
    arts = set()
    for number, theme in enumerate(themes, start=1):
        _check_theme(number, theme, elements, ids)
        if theme["art"] in arts:
            raise DataError(f"theme {number}: its art module {theme['art']} is another theme's")
        arts.add(theme["art"])
    unlocks = [t["unlocked_by"] for t in themes if t["unlocked_by"]]
    if len(unlocks) != len(set(unlocks)):
        raise DataError("an achievement unlocks two themes")
    return {"elements": elements, "themes": {n: t for n, t in enumerate(themes, start=1)}, "achievements": achievements}


def _load_or_stop():
    # a broken data file stops either generator with the rule it breaks, not with a trace
    try:
        return load()
    except DataError as e:
        print(f"{os.path.basename(PATH)}: {e}", file=sys.stderr)
        raise SystemExit(1) from e


DATA = _load_or_stop()
ELEMENTS = DATA["elements"]
THEMES = DATA["themes"]
ACHIEVEMENTS = DATA["achievements"]


def number_of(art):
    """The number of the theme drawn by the art module named art ("neon" gives 1)."""
    for number, theme in THEMES.items():
        if theme["art"] == art:
            return number
    raise DataError(f"no theme is drawn by the art module {art}")
