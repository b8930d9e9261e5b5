"""scripts/check-floors on small trees: what it lets pass and what it reports."""
import io
import os
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-floors")
# The script has no .py suffix: its text is run into a module of its own.
check_floors = types.ModuleType("check_floors")
with open(SCRIPT, encoding="utf-8") as source:
    exec(compile(source.read(), SCRIPT, "exec"), check_floors.__dict__)

FLOORS = """# server

## Floors

```
top:   . app
mid:   http rpc
low:   base
```
"""


def tree(files, readme=FLOORS):
    """A temporary tree with server/README.md and the given files (path: text)."""
    root = tempfile.TemporaryDirectory()
    os.makedirs(os.path.join(root.name, "server"))
    with open(os.path.join(root.name, "server", "README.md"), "w") as out:
        out.write(readme)
    for path, text in files.items():
        full = os.path.join(root.name, "server", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)
    return root


def run(files, readme=FLOORS):
    with tree(files, readme) as root:
        out = io.StringIO()
        faults = check_floors.check(root, out=out)
        return faults, out.getvalue()


class CheckFloorsTest(unittest.TestCase):
    def test_includes_down_and_sideways_pass(self):
        faults, report = run({
            "Main.cpp": '#include "server/app/App.h"\n#include "server/base/Clock.h"\n',
            "app/App.h": '#include "server/http/Listener.h"\n',
            "http/Listener.h": '#include "server/rpc/Call.h"\n#include <vector>\n',
            "rpc/Call.h": '#include "server/base/Clock.h"\n#include "platform/Log.h"\n',
            "base/Clock.h": "#pragma once\n",
        })
        self.assertEqual((faults, report), (0, ""))

    def test_faults_are_reported_with_their_place(self):
        cases = [
            ("an include that goes up",
             {"base/Clock.h": '\n#include "server/rpc/Call.h"\n', "rpc/Call.h": ""},
             ["server/base/Clock.h:2: includes server/rpc/Call.h, a floor above"]),
            ("an include of the root's files from below",
             {"rpc/Call.h": '#include "server/Config.h"\n', "Config.h": ""},
             ["server/rpc/Call.h:1: includes server/Config.h, a floor above"]),
            ("folders of one floor round a cycle",
             {"http/A.h": '#include "server/rpc/B.h"\n', "rpc/B.h": '#include "server/http/A.h"\n'},
             ["round a cycle: http, rpc"]),
            ("a folder on no floor",
             {"extra/X.cpp": '#include "server/base/Clock.h"\n', "base/Clock.h": ""},
             ["server/extra: on no floor"]),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                faults, report = run(files)
                self.assertEqual(faults, len(expected), report)
                for text in expected:
                    self.assertIn(text, report)

    def test_a_readme_without_floors_is_refused(self):
        for readme in ["# server\n", "# server\n\n## Floors\n\nNo block.\n"]:
            with self.subTest(readme=readme), self.assertRaises(ValueError):
                run({"base/Clock.h": ""}, readme)


if __name__ == "__main__":
    unittest.main()
