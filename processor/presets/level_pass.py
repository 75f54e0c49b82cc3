#!/usr/bin/env python3
"""Level-matches the factory bank: audition -> trims -> regenerate -> rebuild, repeated until every designed
preset's measured level lies within TOLERANCE dB of its target (or the given number of passes is done).

    python3 processor/presets/level_pass.py [build folder, default build] [passes, default 4]

Each pass renders the bank with velqora_audition (without the history takes), folds the report into
level_trims.txt through make_factory_presets.py --levels and rebuilds the audition with the new records. Effects
that compress or saturate after a gain make one pass inexact; the next pass measures again.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOLERANCE = 0.5

sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import make_factory_presets as bank  # noqa: E402


def run(*command):
    subprocess.run(command, cwd=ROOT, check=True)


def main():
    build = os.path.abspath(os.path.join(ROOT, sys.argv[1] if len(sys.argv) > 1 else "build"))
    passes = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    audition = os.path.join(build, "processor", "presets", "velqora_audition")
    fixed = set(text.split("|")[0] for text in bank.FIXED.values())
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "levels.txt")
        for n in range(1, passes + 1):
            run("cmake", "--build", build, "--target", "velqora_audition")
            # The audition exits with 1 while goals fail; the report is written either way.
            subprocess.run([audition, "--no-history", "--levels", report], cwd=ROOT, stdout=subprocess.DEVNULL)
            rows = bank.read_level_report(report)
            targets = bank.level_targets(rows)
            distance, name = max((abs(level - targets[name]), name) for name, _, level in rows if name not in fixed)
            print("pass %d: largest distance from the target %.2f dB (%s)" % (n, distance, name))
            if distance <= TOLERANCE:
                break
            run(sys.executable, os.path.join(HERE, "make_factory_presets.py"), "--levels", report)
        run("cmake", "--build", build, "--target", "velqora_audition")


if __name__ == "__main__":
    main()
