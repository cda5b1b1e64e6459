#!/usr/bin/env python3
"""Checks the engine's folder layering from its #include lines.

Every engine/<folder>/ is a layer. A file including a header of another folder makes an edge
from its folder to that one; the edges must form no cycle, and no engine file may include a
header of the window side (winlib/, app/, ui/). Prints the layer order on success; exits 1 with
the offending includes otherwise.

    check_layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
WINDOW_SIDE = ('winlib/', 'app/', 'ui/')


def engine_files(root):
    engine = os.path.join(root, 'engine')
    for folder, _, names in os.walk(engine):
        for name in sorted(names):
            if name.endswith(('.h', '.cpp')):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def layer_of(path):
    """engine/<layer>/...: the layer; a file straight in engine/ is its own layer "engine"."""
    parts = path.split('/')
    return parts[1] if len(parts) > 2 else 'engine'


def resolve(root, source, target):
    """The include target as a path from the root, as the compiler finds it (source folder, then root)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), target)).replace(os.sep, '/')
    if os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(target).replace(os.sep, '/')


def find_cycle(graph):
    """A list of layers forming a cycle, or None (depth-first search with colours)."""
    WHITE, GREY, BLACK = 0, 1, 2
    colour = {node: WHITE for node in graph}
    stack = []

    def visit(node):
        colour[node] = GREY
        stack.append(node)
        for nxt in sorted(graph[node]):
            if colour[nxt] == GREY:
                return stack[stack.index(nxt):] + [nxt]
            if colour[nxt] == WHITE:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        colour[node] = BLACK
        return None

    for node in sorted(graph):
        if colour[node] == WHITE:
            found = visit(node)
            if found:
                return found
    return None


def order(graph):
    """Layers from the bottom up: each after every layer it includes."""
    done, result = set(), []
    pending = sorted(graph)
    while pending:
        ready = [n for n in pending if graph[n] <= done]
        for n in ready:
            done.add(n)
            result.append(n)
        pending = [n for n in pending if n not in done]
    return result


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    graph = {}
    edges = {}
    faults = []
    for path in engine_files(root):
        layer = layer_of(path)
        graph.setdefault(layer, set())
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            full = resolve(root, path, target)
            if full.startswith(WINDOW_SIDE):
                faults.append('%s includes the window header %s' % (path, target))
                continue
            if not full.startswith('engine/'):
                continue
            other = layer_of(full)
            if other != layer:
                graph[layer].add(other)
                graph.setdefault(other, set())
                edges.setdefault((layer, other), []).append('%s -> %s' % (path, full))

    cycle = find_cycle(graph)
    if cycle:
        faults.append('include cycle between folders: ' + ' -> '.join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            for line in edges[(a, b)]:
                faults.append('    ' + line)
    if faults:
        for line in faults:
            print(line)
        return 1
    print('engine layers, bottom up: ' + ' < '.join(order(graph)))
    for layer in order(graph):
        print('  %-10s includes %s' % (layer, ', '.join(sorted(graph[layer])) or '-'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
