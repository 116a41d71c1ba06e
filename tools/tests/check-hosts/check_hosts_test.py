#!/usr/bin/python3
"""tools/check-hosts on a small tree with three planted hooks that only its test answers."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "check-hosts")
FIXTURE = os.path.join(HERE, "fixture")

PLANTED = {
    "member demo::IClockHost::Repaint": "lib/Hooks.h:13",
    "installer demo::SetLogSink": "lib/Hooks.h:18",
    "slot demo::PlayServices::writeLog": "lib/Hooks.h:23",
}


def run(table_rows):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "table.md")
        with open(table, "w", encoding="utf-8") as f:
            f.write("| hook | reason |\n|---|---|\n")
            for name in table_rows:
                f.write(f"| `{name}` | a reason |\n")
        done = subprocess.run([sys.executable, TOOL, "--fixture", "--root", FIXTURE, "--table", table, "--jobs", "2"],
                              capture_output=True, text=True, check=False)
    return done.returncode, done.stdout.splitlines(), done.stderr


def findings(lines):
    """{"kind name": "file:line"} of the finding lines."""
    found = {}
    for line in lines:
        if line.startswith("tools/check-hosts:") or "take its line out" in line:
            continue
        place, rest = line.split(": ", 1)
        kind, name = rest.split(" ")[:2]
        found[f"{kind} {name}"] = place
    return found


class CheckHostsTest(unittest.TestCase):
    def test_finds_exactly_the_hooks_only_tests_answer(self):
        status, out, err = run([])
        self.assertEqual(status, 1, err)
        # The answered member, installer and slot, the pure member, a call in a comment or a text and an
        # installer's call of itself are not findings.
        self.assertEqual(findings(out), PLANTED)

    def test_a_table_row_makes_a_finding_right(self):
        status, out, err = run([name.split(" ", 1)[1] for name in PLANTED])
        self.assertEqual(status, 0, "\n".join(out) + err)

    def test_a_row_that_names_no_finding_fails(self):
        rows = [name.split(" ", 1)[1] for name in PLANTED] + ["demo::IClockHost::IsBusy"]
        status, out, _ = run(rows)
        self.assertEqual(status, 1)
        self.assertTrue(any("`demo::IClockHost::IsBusy` is answered now" in line for line in out), out)
        self.assertEqual(findings(out), {})


if __name__ == "__main__":
    unittest.main()
