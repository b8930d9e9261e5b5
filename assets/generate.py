#!/usr/bin/env python3
"""Placeholder until the generator lands: makes the application folders."""
import argparse, os
p = argparse.ArgumentParser(description=__doc__)
p.add_argument("--out", required=True)
a = p.parse_args()
for d in ("a/e", "a/mp", "a/mh", "i/sd", "i/hd"):
    os.makedirs(os.path.join(a.out, d), exist_ok=True)
