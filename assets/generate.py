#!/usr/bin/env python3
"""Generates every picture, sound and music track of the game into an application folder.

Pictures are SVG, rasterised by rsvg-convert at 1 pixel per stage unit into i/hd and at half that
into i/sd; the three built-in pictures go to builtin/. Sounds and music are synthesised by sox and
encoded by lame into a/e, a/mp and a/mh. The game's font is copied to fonts/. Any tool failure
stops the run with a message naming the picture or sound.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from art import about, achievements, alert, builtin, helppages, home, portraits, rivals, trips  # noqa: E402
from art.music import PLAYLIST, music  # noqa: E402
from art.render import ToolError, make_sound, render_svg  # noqa: E402
from art.sounds import effects  # noqa: E402

FONT_NAME = "Audiowide_400Regular.ttf"
FONT_SOURCE = os.path.join(HERE, "..", "third_party", "fonts", FONT_NAME)
TOOLS = ("rsvg-convert", "sox", "lame")


def all_pictures():
    """Every picture the game looks up by name, checked for duplicate names."""
    pics = (
        home.pictures()
        + achievements.pictures()
        + about.pictures()
        + helppages.pictures()
        + alert.pictures()
        + portraits.pictures()
        + trips.pictures()
        + rivals.pictures()
    )
    seen = set()
    for p in pics:
        if p.name in seen:
            raise ToolError(f"picture {p.name} is defined twice")
        seen.add(p.name)
    return pics


def font_environment(scratch):
    """An environment in which rsvg-convert finds the game's font through fontconfig."""
    conf = os.path.join(scratch, "fonts.conf")
    font_dir = os.path.dirname(os.path.abspath(FONT_SOURCE))
    with open(conf, "w", encoding="utf-8") as f:
        f.write(
            '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
            '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
            f"<dir>{font_dir}</dir><cachedir>{os.path.join(scratch, 'fontcache')}</cachedir></fontconfig>"
        )
    return dict(os.environ, FONTCONFIG_FILE=conf)


def check_prerequisites():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        raise ToolError(f"missing tools: {', '.join(missing)} (scripts/setup installs them)")
    if not os.path.isfile(FONT_SOURCE):
        raise ToolError(f"font {os.path.abspath(FONT_SOURCE)} is missing (scripts/setup fetches it)")


def picture_jobs(out, scratch, env, only):
    jobs = []
    for p in all_pictures():
        if only and not only.search(p.name):
            continue
        targets = [(os.path.join(out, "i", "hd", p.name + ".png"), 1.0), (os.path.join(out, "i", "sd", p.name + ".png"), 0.5)]
        jobs.append((p.name, render_svg, (p, os.path.join(scratch, "svg", p.name + ".svg"), targets, env)))
    for p in builtin.pictures():
        if only and not only.search(p.name):
            continue
        targets = [(os.path.join(out, "builtin", p.name + ".png"), 1.0)]
        jobs.append((p.name, render_svg, (p, os.path.join(scratch, "svg", "builtin-" + p.name + ".svg"), targets, env)))
    return jobs


def sound_jobs(out, scratch, only):
    jobs = []
    for folder, sound in [("a/mp", s) for s in music() if s.name != "m0"] + [("a/mh", s) for s in music() if s.name == "m0"] + [
        ("a/e", s) for s in effects()
    ]:
        if only and not only.search(sound.name):
            continue
        final = os.path.join(out, folder, sound.name + ".mp3")
        work = os.path.join(scratch, "snd", sound.name)
        for step in sound.steps:
            for i, arg in enumerate(step):
                if arg == "{OUT}":
                    step[i] = final
        jobs.append((sound.name, make_sound, (sound, work, final)))
    return jobs


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="the application folder to fill")
    parser.add_argument("--only", help="a regular expression: make only the pictures and sounds whose names match")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    started = time.monotonic()
    out = os.path.abspath(args.out)
    only = re.compile(args.only) if args.only else None
    try:
        check_prerequisites()
        for d in ("a/e", "a/mp", "a/mh", "i/sd", "i/hd", "builtin", "fonts"):
            os.makedirs(os.path.join(out, d), exist_ok=True)
        shutil.copyfile(FONT_SOURCE, os.path.join(out, "fonts", FONT_NAME))
        with open(os.path.join(out, "a", "mp", "playlist.json"), "w", encoding="utf-8") as f:
            json.dump([f"a/mp/{name}.mp3" for name in PLAYLIST], f, indent=1)
            f.write("\n")
        with tempfile.TemporaryDirectory(prefix="zor-assets-") as scratch:
            os.makedirs(os.path.join(scratch, "svg"))
            env = font_environment(scratch)
            # the long music jobs start first so that they overlap the many short picture jobs
            jobs = sound_jobs(out, scratch, only) + picture_jobs(out, scratch, env, only)
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
                futures = {pool.submit(fn, *fa): name for name, fn, fa in jobs}
                failures = []
                for fut in concurrent.futures.as_completed(futures):
                    try:
                        fut.result()
                    except ToolError as e:
                        failures.append(str(e))
            if failures:
                raise ToolError("\n".join(sorted(failures)))
    except ToolError as e:
        print(f"generate.py: {e}", file=sys.stderr)
        return 1
    print(f"generate.py: {len(jobs)} pictures and sounds in {out} ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
