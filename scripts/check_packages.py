#!/usr/bin/env python3
"""Checks the package graph that the build describes.

    check_packages.py <graph.json>

The graph (written by cmake/Layers.cmake at configure time) lists every package with its folder,
its source files, the packages it links and its layer. The rules:

1. A package links packages of its own layer or a lower one, never a higher one.
2. No package reaches itself through the packages it links (no cycle, however long).
3. A package's files include the headers of the packages it reaches through its links, or its
   own: an include of another package's header that the links do not cover is an error, as the
   build would only find it by luck (the include folder is shared).

Prints every breach and exits with 1 when there is one.
"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
HEADER_ENDINGS = ('.h', '.hpp')


def stem(path):
    return os.path.splitext(path)[0]


def main(graph_file):
    with open(graph_file, encoding='utf-8') as f:
        graph = json.load(f)
    src = os.path.normpath(graph['src'])
    packages = {p['name']: p for p in graph['packages']}
    problems = []

    # 1. layers
    for name, package in sorted(packages.items()):
        for dep in package['depends']:
            if dep in packages and packages[dep]['layer'] > package['layer']:
                problems.append(f"{name} (layer {package['layer']}) links {dep}, of the higher layer "
                                f"{packages[dep]['layer']}")

    # 2. cycles, by a depth-first walk that keeps the path
    state = {}

    def visit(name, path):
        state[name] = 'open'
        for dep in packages[name]['depends']:
            if dep not in packages:
                continue
            if state.get(dep) == 'open':
                cycle = path[path.index(dep):] + [dep]
                problems.append('a cycle: ' + ' -> '.join(cycle))
            elif dep not in state:
                visit(dep, path + [dep])
        state[name] = 'done'

    for name in sorted(packages):
        if name not in state:
            visit(name, [name])

    # 3. includes. A file belongs to the package that lists it or its source (the same path
    # without the ending); else to the package with a listed file in the nearest folder above it.
    owner_by_stem = {}
    folders = []
    for name, package in packages.items():
        for source in package['sources']:
            source = os.path.normpath(source)
            owner_by_stem.setdefault(stem(source), name)
            folders.append((os.path.dirname(source), name))

    def owner_of(path):
        found = owner_by_stem.get(stem(path))
        if found:
            return found
        best, best_len = None, -1
        folder = os.path.dirname(path)
        for source_folder, name in folders:
            if (folder == source_folder or folder.startswith(source_folder + os.sep)) and len(source_folder) > best_len:
                best, best_len = name, len(source_folder)
        return best

    reach_cache = {}

    def reach(name):
        if name not in reach_cache:
            reach_cache[name] = {name}
            for dep in packages[name]['depends']:
                if dep in packages:
                    reach_cache[name] |= reach(dep)
        return reach_cache[name]

    files_of = {}
    for folder, _, names in os.walk(src):
        for file_name in names:
            if file_name.endswith(HEADER_ENDINGS + ('.cpp',)):
                path = os.path.join(folder, file_name)
                owner = owner_of(path)
                if owner:
                    files_of.setdefault(owner, []).append(path)
    for name in sorted(files_of):
        for path in sorted(files_of[name]):
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                header = os.path.normpath(os.path.join(src, included))
                if not os.path.exists(header):
                    continue  # generated, or beside the file
                owner = owner_of(header)
                if owner and owner not in reach(name):
                    problems.append(f"{os.path.relpath(path, src)} (package {name}) includes {included} "
                                    f"of {owner}, which {name} does not link")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
