"""Runs the external tools: rsvg-convert for pictures, sox and lame for sounds."""

import os
import subprocess
from dataclasses import dataclass, field


class ToolError(RuntimeError):
    """A tool failed while making one named picture or sound."""


@dataclass
class Picture:
    """One picture: its SVG source and its size in stage units."""

    name: str
    width: float
    height: float
    svg: str


@dataclass
class Sound:
    """One sound: the shell-free command lines that make it, run in order in a scratch folder."""

    name: str
    steps: list = field(default_factory=list)


def pixel_size(units, scale):
    """Pixels for a length in stage units at a scale; at least one pixel."""
    return max(1, round(units * scale))


def run(cmd, what, cwd=None, env=None):
    """Runs one tool; a failure names the picture or sound it was making."""
    if cmd[0] == "sox":
        # repeatable mode: noise and dither come from a fixed seed, so every build makes the same
        # sounds (and their measured levels do not change from one build to the next)
        cmd = ["sox", "-R"] + list(cmd[1:])
    try:
        done = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    except FileNotFoundError as e:
        raise ToolError(f"{what}: cannot run {cmd[0]} ({e})") from e
    if done.returncode != 0:
        raise ToolError(f"{what}: {cmd[0]} failed with code {done.returncode}: {done.stderr.strip()[:2000]}")
    if done.stderr and "warning" in done.stderr.lower() and cmd[0] == "rsvg-convert":
        raise ToolError(f"{what}: rsvg-convert warned: {done.stderr.strip()[:2000]}")


def render_svg(picture, svg_path, targets, env):
    """Writes the SVG once and rasterises it once per (png path, scale)."""
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(picture.svg)
    for png, scale in targets:
        w = pixel_size(picture.width, scale)
        h = pixel_size(picture.height, scale)
        run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", png, svg_path], f"picture {picture.name}", env=env)
        if not os.path.exists(png) or os.path.getsize(png) == 0:
            raise ToolError(f"picture {picture.name}: rsvg-convert wrote no {png}")


# A sound step that starts with this word evens out loudness instead of running a tool:
# [LEVEL, in.wav, out.wav, rms_db, peak_db] gains in.wav so that its RMS level is rms_db (dBFS),
# lowering it further if its peak would pass peak_db.
LEVEL = "@level"


def measure(path, what, cwd=None):
    """(RMS level, peak level) of a sound file in dBFS, as sox's stats effect reports them."""
    try:
        done = subprocess.run(["sox", path, "-n", "stats"], cwd=cwd, capture_output=True, text=True)
    except FileNotFoundError as e:
        raise ToolError(f"{what}: cannot run sox ({e})") from e
    if done.returncode != 0:
        raise ToolError(f"{what}: sox stats failed: {done.stderr.strip()[:2000]}")
    values = {}
    for line in done.stderr.splitlines():
        for key in ("RMS lev dB", "Pk lev dB"):
            if line.startswith(key):
                values[key] = float(line.split()[-1])
    if len(values) != 2:
        raise ToolError(f"{what}: sox stats gave no levels")
    return values["RMS lev dB"], values["Pk lev dB"]


def level(step, what, cwd):
    _, source, target, rms_db, peak_db = step
    rms, peak = measure(source, what, cwd)
    gain = min(rms_db - rms, peak_db - peak)
    run(["sox", source, target, "gain", f"{gain:.2f}"], what, cwd=cwd)


def make_sound(sound, scratch, final_path):
    """Runs a sound's steps in its scratch folder; the last step must write final_path."""
    os.makedirs(scratch, exist_ok=True)
    for step in sound.steps:
        if step[0] == LEVEL:
            level(step, f"sound {sound.name}", scratch)
        else:
            run(step, f"sound {sound.name}", cwd=scratch)
    if not os.path.exists(final_path) or os.path.getsize(final_path) == 0:
        raise ToolError(f"sound {sound.name}: no {final_path} was written")
