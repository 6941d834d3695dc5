#!/usr/bin/env python3
"""Fails when a file reaches a pane folder it may not reach.

It reads the include graph as the compiler resolves it: every source of the
application, of its tests and of the benchmarks is preprocessed with the
flags it is built with (`-E -H`), and every edge of the tree the compiler
prints is checked, so a spelling (`../panes/...`, `<panes/...>`,
`./panes/...`, an `.inl` file) cannot pass it by.

The rules, by the file that includes:
  src/panes/<area>/          its own folder and src/panes/shared/;
  src/panes/shared/          itself only;
  src/areas/                 no pane code at all;
  src/ (anything else)       src/panes/shared/ only;
  tests/panes/<area>/        src/panes/<area>/ and src/panes/shared/;
  tests/ (anything else)     the application's own tests, which drive the
                             whole window, any pane folder;
  bench/shell/<area>_bench.cpp  src/panes/<area>/ and src/panes/shared/;
  bench/ (anything else)     src/panes/shared/ only.

Usage:
  pane_includes_check.py APP BENCH COMPILE_COMMANDS
  pane_includes_check.py APP BENCH --compiler CXX [--expect FILE]

APP is the application folder (holding src/ and tests/), BENCH the
benchmarks' folder. With COMPILE_COMMANDS (the build's
compile_commands.json) each source is preprocessed as it is built; a source
of a batch as the batch is; a benchmark, which the Debug build does not
build, with the flags of the application's tests. With --compiler each
.cpp is preprocessed with APP/src and APP/tests on the include path (the
check's own fixture). --expect names a file of the findings that must be
reported, one a line, and passes when exactly those are.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def real(path):
    return os.path.realpath(path)


def under(path, folder):
    return path.startswith(folder.rstrip("/") + "/")


class Rules:
    def __init__(self, app, bench):
        self.src = real(os.path.join(app, "src"))
        self.tests = real(os.path.join(app, "tests"))
        self.panes = os.path.join(self.src, "panes")
        self.bench = real(bench)
        self.root = os.path.commonpath([self.src, self.bench])

    def area_of(self, path):
        """The pane folder a file lies in, or None."""
        if not under(path, self.panes):
            return None
        rest = os.path.relpath(path, self.panes).split(os.sep)
        return rest[0] if len(rest) > 1 else None

    def allowed(self, includer):
        """The pane folders `includer` may reach: a set, or None for any."""
        if under(includer, self.src):
            if under(includer, os.path.join(self.src, "areas")):
                return set()
            area = self.area_of(includer)
            return {area, "shared"} if area else {"shared"}
        if under(includer, self.tests):
            rest = os.path.relpath(includer, self.tests).split(os.sep)
            if rest[0] == "panes" and len(rest) > 2:
                return {rest[1], "shared"}
            return None
        if under(includer, self.bench):
            rest = os.path.relpath(includer, self.bench).split(os.sep)
            match = re.fullmatch(r"(.+)_bench\.cpp", rest[-1]) if rest[0] == "shell" else None
            return {match.group(1), "shared"} if match else {"shared"}
        return None

    def finding(self, includer, included):
        area = self.area_of(included)
        if area is None:
            return None
        allowed = self.allowed(includer)
        if allowed is None or area in allowed:
            return None
        if area == self.area_of(includer):
            return None
        where = os.path.relpath(includer, self.root)
        what = os.path.relpath(included, self.root)
        if not allowed:
            return f"{where}: includes {what}: area knowledge includes no pane code"
        return f"{where}: includes {what}, which only src/panes/{area}/ and its own tests and bench may reach"


def include_edges(arguments, directory):
    """The (includer, included) pairs of one preprocessing, as resolved."""
    run = subprocess.run(arguments, cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"preprocessing failed: {shlex.join(arguments)}\n{run.stderr}")
    source = arguments[-1]
    stack = [real(os.path.join(directory, source))]
    edges = []
    for line in run.stderr.splitlines():
        match = re.match(r"^(\.+) (.*)$", line)
        if not match:
            if line.startswith("Multiple include guards"):
                break
            continue
        depth = len(match.group(1))
        included = real(os.path.join(directory, match.group(2)))
        del stack[depth:]
        if len(stack) == depth:
            edges.append((stack[-1], included))
            stack.append(included)
    return edges


def preprocessing(command, source):
    """`command` (a compile of anything) turned into a preprocessing of `source`."""
    words = shlex.split(command)
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-c", "-MD", "-MMD") or word.endswith((".cpp", ".cc", ".cxx")):
            continue
        out.append(word)
    return out + ["-E", "-H", "-o", os.devnull, source]


def batch_sources(batch):
    """The sources a unity batch file includes, or the file itself."""
    if os.sep + "batches" + os.sep not in batch and "/unity_" not in batch:
        return [batch]
    with open(batch, encoding="utf-8") as text:
        found = re.findall(r'^\s*#\s*include\s*"([^"]+\.(?:cpp|cc|cxx))"', text.read(), re.M)
    return [os.path.join(os.path.dirname(batch), source) for source in found] or [batch]


def jobs_from_build(rules, compile_commands):
    with open(compile_commands, encoding="utf-8") as text:
        entries = json.load(text)
    jobs = {}
    template = None
    include_flags = []
    for entry in entries:
        command = entry.get("command") or shlex.join(entry["arguments"])
        words = shlex.split(command)
        for at, word in enumerate(words):
            if word.startswith("-I") and word not in include_flags:
                include_flags.append(word)
            elif word == "-isystem" and at + 1 < len(words) and f"-isystem{words[at + 1]}" not in include_flags:
                include_flags.append(f"-isystem{words[at + 1]}")
        for source in batch_sources(entry["file"]):
            path = real(os.path.join(entry["directory"], source))
            if under(path, rules.src) or under(path, rules.tests) or under(path, rules.bench):
                jobs.setdefault(path, (preprocessing(command, path), entry["directory"]))
                # The application's own tests see the most of it.
                if under(path, rules.tests) and os.path.dirname(path) == rules.tests and template is None:
                    template = (command, entry["directory"])
    # The benchmarks build in Release only: they are read with the flags of
    # the application's tests and every folder the build includes from.
    if template:
        for folder, _, files in os.walk(rules.bench):
            for name in files:
                path = real(os.path.join(folder, name))
                if name.endswith(".cpp") and path not in jobs:
                    arguments = preprocessing(template[0], path)
                    jobs[path] = (arguments[:-5] + include_flags + arguments[-5:], template[1])
    return list(jobs.values())


def jobs_from_folders(rules, compiler, app):
    jobs = []
    for top in (rules.src, rules.tests, rules.bench):
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if name.endswith(".cpp"):
                    path = os.path.join(folder, name)
                    jobs.append(([compiler, "-std=c++20", "-I", rules.src, "-I", rules.tests, "-E", "-H",
                                  "-o", os.devnull, path], app))
    return jobs


def main(argv):
    if len(argv) >= 4 and argv[3] != "--compiler":
        app, bench, compile_commands = argv[1:4]
        rules = Rules(app, bench)
        jobs = jobs_from_build(rules, compile_commands)
        expect = None
    elif len(argv) >= 5 and argv[3] == "--compiler":
        app, bench, compiler = argv[1], argv[2], argv[4]
        rules = Rules(app, bench)
        jobs = jobs_from_folders(rules, compiler, app)
        expect = argv[6] if len(argv) >= 7 and argv[5] == "--expect" else None
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if not jobs:
        print("pane_includes_check: no source of the application was found to check", file=sys.stderr)
        return 2
    findings = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for edges in pool.map(lambda job: include_edges(*job), jobs):
            for includer, included in edges:
                said = rules.finding(includer, included)
                if said:
                    findings.add(said)
    for said in sorted(findings):
        print(said)
    if expect is not None:
        with open(expect, encoding="utf-8") as text:
            wanted = {line.strip() for line in text if line.strip() and not line.startswith("#")}
        for said in sorted(wanted - findings):
            print(f"pane_includes_check: not found, though the fixture breaks the rule: {said}", file=sys.stderr)
        return 0 if wanted == findings else 1
    print(f"pane_includes_check: read the includes of {len(jobs)} sources", file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
