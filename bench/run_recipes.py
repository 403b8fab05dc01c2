#!/usr/bin/env python3
# run_recipes.py -- runs every command of bench/README.md as it is written there, from a fresh clone.
#
#   bench/run_recipes.py [--kinds K,...] [--keep DIR]               a fresh clone of this checkout's HEAD,
#                                                                     built with the default preset (and
#                                                                     the web preset for kind web)
#   bench/run_recipes.py --build BUILD_DIR [--kinds K,...]          no clone: the working tree's files
#                                                                     beside BUILD_DIR as build/default
#
# A recipe is a fenced block of README.md whose info string is "sh recipe KIND"; it runs with bash -e -o
# pipefail from the clone's top folder, and must end with status 0. A block "text output" right after a
# recipe is what the recipe prints, exactly (deterministic figures); other figures are noisy and are only
# shown. KIND says what a recipe needs:
#   headless  the build's programs only, seconds (the test command runs these: --build with the test build)
#   check     the instruction-count check (the test command runs it as ctests of its own)
#   bench     the wall-clock benchmarks (minutes; figures only)
#   window    a display: an Xvfb of its own is started and DISPLAY exported
#   web       the page built by the web preset, and Chromium
#   slow      a long run (10 minutes and more)
# Default kinds: headless,check,bench,window,web. Each recipe's output goes to the log folder (--keep DIR, else a
# temporary one that is removed), and the last lines are shown.
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from check import start_xvfb  # the X server of its own that check.py's window figures use

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def recipes(readme):
    """[(kind, first line number, script, expected output or None)] of the README's recipe blocks."""
    found, lines, i = [], open(readme).read().split("\n"), 0
    while i < len(lines):
        m = re.match(r"^```sh recipe (\w+)\s*$", lines[i])
        if not m:
            i += 1
            continue
        start, body = i + 1, []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        i += 1
        expected = None
        j = i
        while j < len(lines) and lines[j].strip() == "":
            j += 1
        if j < len(lines) and lines[j] == "```text output":
            out, j = [], j + 1
            while j < len(lines) and lines[j] != "```":
                out.append(lines[j])
                j += 1
            expected, i = "\n".join(out), j + 1
        found.append((m.group(1), start, "\n".join(body) + "\n", expected))
    return found


def tree_beside(build, top):
    """The working tree's top-level entries linked into `top`, and `build` as top/build/default."""
    for name in os.listdir(SOURCE):
        if name not in ("build", ".git"):
            os.symlink(os.path.join(SOURCE, name), os.path.join(top, name))
    os.makedirs(os.path.join(top, "build"))
    os.symlink(os.path.abspath(build), os.path.join(top, "build", "default"))


def fresh_clone(top, kinds, log):
    subprocess.run(["git", "clone", "-q", "--no-local", SOURCE, top], check=True)
    jobs = str(min(8, os.cpu_count() or 2))
    steps = [["cmake", "--preset", "default"], ["cmake", "--build", "--preset", "default", "-j" + jobs]]
    if "web" in kinds:
        # The page's test package (npm ci from the lock file, into the clone's tests/web) and the page.
        steps += [["scripts/install-deps.sh", "web"], ["cmake", "--preset", "web"],
                  ["cmake", "--build", "--preset", "web", "-j" + jobs]]
    for step in steps:
        with open(os.path.join(log, "build.txt"), "a") as out:
            print("  " + " ".join(step), flush=True)
            subprocess.run(step, cwd=top, check=True, stdout=out, stderr=subprocess.STDOUT)


def main():
    parser = argparse.ArgumentParser(description="runs the commands of bench/README.md as written")
    parser.add_argument("--kinds", default="headless,check,bench,window,web")
    parser.add_argument("--build")
    parser.add_argument("--keep")
    args = parser.parse_args()
    kinds = args.kinds.split(",")
    work = tempfile.mkdtemp(prefix="ketralon-recipes-")
    log = args.keep or os.path.join(work, "log")
    os.makedirs(log, exist_ok=True)
    top = os.path.join(work, "ketralon")
    xvfb = None
    failed = []
    try:
        if args.build:
            os.makedirs(top)
            tree_beside(args.build, top)
        else:
            print(f"fresh clone of {SOURCE} (HEAD) into {top}")
            fresh_clone(top, kinds, log)
        # The recipes' temporary folders (mktemp) inside this run's own, removed with it.
        env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
        os.makedirs(env["TMPDIR"])
        if "window" in kinds:
            xvfb, env["DISPLAY"] = start_xvfb()
        chosen = [r for r in recipes(os.path.join(top, "bench", "README.md")) if r[0] in kinds]
        print(f"{len(chosen)} recipes of kinds {', '.join(kinds)}")
        for n, (kind, line, script, expected) in enumerate(chosen, 1):
            name = f"{n:02d}-{kind}-line{line}"
            print(f"\n== {name}: {script.strip().splitlines()[0]}", flush=True)
            started = time.monotonic()
            done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=top, env=env,
                                  capture_output=True, text=True)
            seconds = time.monotonic() - started
            with open(os.path.join(log, name + ".txt"), "w") as out:
                out.write(f"$ {script}\n{done.stdout}\n--- stderr\n{done.stderr}\n--- exit {done.returncode}, "
                          f"{seconds:.1f} s\n")
            shown = done.stdout.rstrip().splitlines()[-12:]
            print("\n".join("   " + l for l in shown))
            ok = done.returncode == 0
            if not ok:
                print(f"   FAILED: exit {done.returncode}\n" +
                      "\n".join("   " + l for l in done.stderr.rstrip().splitlines()[-8:]))
            elif expected is not None:
                got = "\n".join(l.rstrip() for l in done.stdout.rstrip("\n").split("\n"))
                want = "\n".join(l.rstrip() for l in expected.rstrip("\n").split("\n"))
                if got != want:
                    ok = False
                    print("   FAILED: the output is not the README's:\n" +
                          "\n".join("   README: " + l for l in want.split("\n")))
                else:
                    print("   the output is the README's, exactly")
            print(f"   ({seconds:.1f} s)")
            if not ok:
                failed.append(name)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"\nthe clone and its build are left in {work}; the logs in {log}")
    if failed:
        print(f"\nfailed: {', '.join(failed)}")
        return 1
    print("\nevery recipe ran as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
