#!/usr/bin/env python3
"""Checks that every target links what its files include: a file of a target that includes one
of the project's headers (#include "room/name.h") must belong to a target that links the library
owning that header, directly or through the public links of what it links. So a room cannot
reach up, or sideways into a room it does not link, without its CMakeLists.txt saying so.

A header belongs to the targets that list it among their sources, or else to the targets that
compile the .cpp beside it, or else (header only) to the one library its folder defines; a
header-only header in a folder of several libraries must be listed in one of them.
Headers are checked as part of the library they belong to. Test and benchmark helpers (tests/,
bench/) are not checked as headers, only as includers.

The graphs come from CMake itself: the sources of every target from the file API (codemodel),
the links from `cmake --graphviz`, both written by one configure (tests and benchmarks on) in a
scratch tree of its own, a few seconds, so no build tree is touched while its tests run.

Usage: scripts/check-layers.py [SCRATCH_DIR]   exit 0 when every include is linked, 1 otherwise
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
HELPER_ROOTS = ("tests/", "bench/")


def cmake_graphs(source, tree):
    query = os.path.join(tree, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    dot = os.path.join(tree, "links.dot")
    subprocess.run(["cmake", "-S", source, "-B", tree, "-DRINGBEAT_BUILD_TESTS=ON",
                    "-DRINGBEAT_BUILD_BENCHMARKS=ON", "--graphviz=" + dot],
                   check=True, stdout=subprocess.DEVNULL)
    return dot, os.path.join(tree, ".cmake", "api", "v1", "reply")


def read_sources(reply):
    """{target: [source paths relative to the source tree]}, and the source tree's root."""
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1]
    with open(os.path.join(reply, index)) as f:
        codemodel_file = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel_file)) as f:
        codemodel = json.load(f)
    root = codemodel["paths"]["source"]
    sources = {}
    folder_libraries = defaultdict(set)
    for target in codemodel["configurations"][0]["targets"]:
        with open(os.path.join(reply, target["jsonFile"])) as f:
            data = json.load(f)
        paths = []
        for source in data.get("sources", []):
            path = source["path"]
            if os.path.isabs(path):  # generated in the build tree
                continue
            paths.append(os.path.normpath(path))
        sources[data["name"]] = paths
        folder = os.path.normpath(data["paths"]["source"])
        if data["type"].endswith("_LIBRARY") and not folder.startswith(HELPER_ROOTS):
            folder_libraries[folder].add(data["name"])
    return root, sources, folder_libraries


def read_links(dot):
    """{target: [(linked target, visibility)]} with visibility public, private or interface."""
    links = defaultdict(list)
    edge = re.compile(r'->\s*"node\d+"\s*(\[[^\]]*\])?\s*//\s*(\S+)\s*->\s*(\S+)')
    with open(dot) as f:
        for line in f:
            m = edge.search(line)
            if not m:
                continue
            style, source, target = m.group(1) or "", m.group(2), m.group(3)
            if source == target:
                continue
            visibility = "private" if "dotted" in style else "interface" if "dashed" in style else "public"
            links[source].append((target, visibility))
    return links


def reachable(target, links):
    """What target's own files may include from: itself, what it links, and what those pass on
    (their public and interface links), transitively."""
    seen = {target}
    todo = [name for name, _ in links.get(target, [])]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo.extend(n for n, visibility in links.get(name, []) if visibility != "private")
    return seen


def includes_of(root, path):
    try:
        with open(os.path.join(root, path), errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    found = []
    for name in INCLUDE.findall(text):
        for candidate in (name, os.path.join(os.path.dirname(path), name)):
            candidate = os.path.normpath(candidate)
            if os.path.isfile(os.path.join(root, candidate)):
                found.append(candidate)
                break
    return found


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory(prefix="check-layers-") as scratch:
        return check(source, sys.argv[1] if len(sys.argv) == 2 else scratch)


def check(source, tree):
    try:
        dot, reply = cmake_graphs(source, tree)
    except subprocess.CalledProcessError:
        print("check-layers: CMake could not configure the tree (its errors above)", file=sys.stderr)
        return 1
    root, sources, folder_libraries = read_sources(reply)
    links = read_links(dot)

    owners = defaultdict(set)  # header -> targets it belongs to
    compiled = defaultdict(set)  # stem of a .cpp/.c -> targets compiling it
    for target, paths in sources.items():
        for path in paths:
            stem, ext = os.path.splitext(path)
            if ext in (".h", ".hpp"):
                owners[path].add(target)
            elif ext in (".cpp", ".cc", ".c"):
                compiled[stem].add(target)

    def owners_of(header):
        found = owners.get(header) or compiled.get(os.path.splitext(header)[0], set())
        if found:
            return found
        in_folder = folder_libraries.get(os.path.dirname(header), set())
        return in_folder if len(in_folder) == 1 else set()

    problems = []
    # Each target's files: its sources, and the product headers that belong to it.
    files = defaultdict(set)
    for target, paths in sources.items():
        files[target].update(paths)
    for dirpath, _, names in os.walk(root):
        folder = os.path.relpath(dirpath, root)
        if folder.startswith(HELPER_ROOTS) or folder.split(os.sep)[0].startswith(("build", ".")):
            continue
        for name in names:
            header = os.path.normpath(os.path.join(folder, name))
            if header.endswith((".h", ".hpp")):
                for target in owners_of(header):
                    files[target].add(header)
    for target in sorted(files):
        allowed = reachable(target, links)
        for path in sorted(files[target]):
            for header in includes_of(root, path):
                if header.startswith(HELPER_ROOTS) or header == path:
                    continue
                belongs = owners_of(header)
                if not belongs:
                    problems.append(f"{path}: includes {header}, which belongs to no library "
                                    "(list it in its library's sources)")
                elif not belongs & allowed:
                    problems.append(f"{path} (target {target}): includes {header} of "
                                    f"{' or '.join(sorted(belongs))}, which {target} does not link")
    for problem in sorted(set(problems)):
        print(problem)
    if problems:
        print(f"check-layers: {len(set(problems))} include(s) against the links", file=sys.stderr)
        return 1
    print(f"check-layers: {sum(len(f) for f in files.values())} files of {len(files)} targets "
          "include only what their targets link")
    return 0


if __name__ == "__main__":
    sys.exit(main())
