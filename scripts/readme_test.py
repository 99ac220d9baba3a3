#!/usr/bin/env python3
"""Runs the README's headless commands as a person would in a fresh clone.

    readme_test.py README.md BINDIR

The commands are the lines of the README's ```sh blocks, in order. They run in a
scratch folder whose build/bin is BINDIR, so they write only there. A program's
line must run headless; its run must end by itself (exit code 0, or 1 where the
program ends so, as the disc's programs do), and what it was asked to write must be
there: PNGs in its --frames-out folder, its --trace and --state-out files.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = {"GPmenu", "Fernel2", "Kyr4_1", "gpuninst", "Frnquo", "gpbat"}


def sh_lines(text):
    lines, inside = [], False
    for line in text.splitlines():
        if line.strip() == "```sh":
            inside = True
        elif line.strip().startswith("```"):
            inside = False
        elif inside and line.strip() and not line.lstrip().startswith("#"):
            lines.append(line.strip())
    return lines


def check_line(line, cwd, env):
    words = shlex.split(line)
    prog = os.path.basename(words[0])
    faults = []
    if prog in PROGRAMS and "--headless" not in words:
        return ["a program's line in a ```sh block must run headless"]
    try:
        run = subprocess.run(["bash", "-c", line], cwd=cwd, env=env, capture_output=True, text=True,
                             errors="replace", timeout=240)
    except subprocess.TimeoutExpired:
        return ["did not end within 240 s"]
    allowed = {0, 1} if prog in PROGRAMS else {0}
    if run.returncode not in allowed:
        faults.append("exit code %d\n%s%s" % (run.returncode, run.stdout[-2000:], run.stderr[-2000:]))
    for opt, i in [(w, i) for i, w in enumerate(words) if w in ("--frames-out", "--trace", "--state-out")]:
        path = os.path.join(cwd, words[i + 1])
        if opt == "--frames-out":
            pngs = [n for n in os.listdir(path) if n.endswith(".png")] if os.path.isdir(path) else []
            if not pngs:
                faults.append("no PNG in " + words[i + 1])
        elif not os.path.isfile(path) or os.path.getsize(path) == 0:
            faults.append("nothing written to " + words[i + 1])
    return faults


def main():
    readme, bindir = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(readme, encoding="utf-8") as f:
        lines = sh_lines(f.read())
    if len(lines) < 5:
        print("found only %d commands in the README's ```sh blocks" % len(lines))
        return 1
    scratch = tempfile.mkdtemp(prefix="gp25-readme-")
    os.makedirs(os.path.join(scratch, "build"))
    os.symlink(bindir, os.path.join(scratch, "build", "bin"))
    env = dict(os.environ)
    # Nothing may reach the person's own prefix, whatever a line says.
    env["GP25_PREFIX"] = os.path.join(scratch, "default-prefix")
    env.pop("GP25_BACKEND", None)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    failed = 0
    for line in lines:
        faults = check_line(line, scratch, env)
        print(("FAIL " if faults else "ok   ") + line)
        for fault in faults:
            print("     " + fault.replace("\n", "\n     "))
        failed += bool(faults)
    if failed:
        print("%d of %d README commands failed (scratch folder %s)" % (failed, len(lines), scratch))
        return 1
    shutil.rmtree(scratch)
    print("%d README commands ran" % len(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
