#!/usr/bin/env python3
"""The folder-layer check on small trees made here, and on the real src/."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


def run(src):
    return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)


def tree(root, files):
    src = pathlib.Path(root) / "src"
    for name, text in files.items():
        path = src / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return src


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        # (files, passes, words the report must hold)
        cases = [
            ({"processing/a.cpp": '#include "support/b.h"\n#include "processing/c.h"\n',
              "support/b.h": "", "processing/c.h": ""}, True, []),
            ({"processing/a.cpp": '#include <vector>\n// #include "export/x.h"\n',
              "export/x.h": ""}, True, []),
            ({"processing/subpixel.cpp": '#include "support/b.h"\n  #  include "export/simplify.h"\n',
              "export/simplify.h": "", "support/b.h": ""},
             False, ["src/processing/subpixel.cpp:2", "export/simplify.h", "higher"]),
            ({"gui/w.cpp": '#include "cli/args.h"\n', "cli/args.h": ""},
             False, ["src/gui/w.cpp:1", "peer"]),
            ({"calibration/s.cpp": '#include "patterns/grid.h"\n',
              "patterns/c.cpp": '#include "calibration/board.h"\n',
              "patterns/grid.h": "", "calibration/board.h": ""},
             False, ["src/patterns/c.cpp:1"]),
            ({"workbench/w.cpp": '#include "support/b.h"\n', "support/b.h": ""},
             False, ["src/workbench", "not in the layer list"]),
            ({"support/b.cpp": '#include "workbench/w.h"\n', "workbench/w.h": ""},
             False, ["src/support/b.cpp:1", "workbench/w.h"]),
        ]
        for files, passes, words in cases:
            with self.subTest(files=sorted(files)), tempfile.TemporaryDirectory() as root:
                result = run(tree(root, files))
                self.assertEqual(result.returncode == 0, passes, result.stderr)
                for word in words:
                    self.assertIn(word, result.stderr)
                if not passes:
                    # The lower folder's own include is never blamed.
                    self.assertNotIn("src/calibration/s.cpp", result.stderr)

    def test_the_tree_keeps_its_layers(self):
        result = run(SCRIPT.parents[1] / "src")
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
