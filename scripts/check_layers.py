#!/usr/bin/env python3
"""Refuses an include that runs against the module table: a file of module M may include its own headers and
those of the modules M declares in DEPENDS (and theirs, transitively), nothing else. The table is read from
the kel_module(...) calls in src/**/CMakeLists.txt, so the build and this check cannot disagree."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")

# Folders whose files belong to a module other than their top folder's.
SPECIAL = [
    ("platform/sim/", "platform_sim"),
    ("platform/win32/", "platform_win32"),
    ("shell/gtk/", "shell_gtk"),
    ("shell/win32/browser_window", "shell_win32"),
]
# Aliases the CMake files use for whichever backend the build picks.
ALIASES = {"backend": ["platform_sim", "platform_win32"]}


def module_of(relative):
    for prefix, module in SPECIAL:
        if relative.startswith(prefix):
            return module
    if "/" not in relative:
        return None  # the program entry: src/main*.cpp may use everything
    return relative.split("/", 1)[0]


def read_table():
    deps = {}
    call = re.compile(r"kel_module\(\s*(\w+)(.*?)\)", re.S)
    interface = re.compile(r"add_library\(kel_(\w+)\s+INTERFACE\)")
    for folder, _, files in os.walk(SRC):
        if "CMakeLists.txt" not in files:
            continue
        text = open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read()
        text = re.sub(r"#[^\n]*", "", text)
        for name, body in call.findall(text):
            found = re.search(r"DEPENDS\s+(.*?)(?:\bLIBS\b|\bSOURCES\b|$)", body, re.S)
            listed = found.group(1).split() if found else []
            expanded = []
            for dep in listed:
                expanded.extend(ALIASES.get(dep, [dep]))
            deps[name] = expanded
        for name in interface.findall(text):
            deps.setdefault(name, [])
    return deps


def closure(deps, module, seen=None):
    seen = set() if seen is None else seen
    for dep in deps.get(module, []):
        if dep not in seen:
            seen.add(dep)
            closure(deps, dep, seen)
    return seen


def main():
    deps = read_table()
    include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
    problems = 0
    for folder, _, files in os.walk(SRC):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, SRC).replace(os.sep, "/")
            own = module_of(relative)
            if own is None:
                continue
            if own not in deps:
                print(f"lint: src/{relative}: its folder is not a module of the table", file=sys.stderr)
                problems += 1
                continue
            allowed = closure(deps, own) | {own}
            for target in include.findall(open(path, encoding="utf-8").read()):
                if not os.path.exists(os.path.join(SRC, target)):
                    continue  # a generated or third-party header
                used = module_of(target)
                if used is not None and used not in allowed:
                    print(f"lint: src/{relative} includes {target}, but {own} does not depend on {used}",
                          file=sys.stderr)
                    problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
