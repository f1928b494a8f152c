#!/usr/bin/env python3
"""The package-graph check on small made-up trees: each rule caught, a sound graph passed."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), '..', '..', 'scripts', 'check_packages.py')


class CheckPackagesTest(unittest.TestCase):
    def check(self, packages, files):
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, 'src')
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
                with open(os.path.join(src, path), 'w', encoding='utf-8') as f:
                    f.write(text)
            graph = {'src': src, 'packages': [
                {'name': name, 'layer': layer, 'sources': [os.path.join(src, s) for s in sources], 'depends': deps}
                for name, (layer, sources, deps) in packages.items()]}
            graph_file = os.path.join(root, 'graph.json')
            with open(graph_file, 'w', encoding='utf-8') as f:
                json.dump(graph, f)
            run = subprocess.run([sys.executable, SCRIPT, graph_file], capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_rules(self):
        files = {'base/a.cpp': '#include "base/a.h"\n', 'base/a.h': '',
                 'kit/k.cpp': '#include "base/a.h"\n', 'kit/extra.h': '',
                 'app/app.cpp': '#include "kit/extra.h"\n#include "generated/missing.h"\n', 'app/app.h': ''}
        sound = {'base': (1, ['base/a.cpp'], []), 'kit': (2, ['kit/k.cpp'], ['base', 'Qt6::Widgets']),
                 'app': (3, ['app/app.cpp'], ['kit'])}
        cases = [
            ('a sound graph', sound, {}, None),
            ('a link up a layer', {**sound, 'base': (1, ['base/a.cpp'], ['kit'])}, {},
             'base (layer 1) links kit, of the higher layer 2'),
            ('a cycle in one layer', {**sound, 'kit': (2, ['kit/k.cpp'], ['base', 'kit2']),
                                      'kit2': (2, ['kit2/x.cpp'], ['kit'])}, {'kit2/x.cpp': ''},
             'a cycle: kit -> kit2 -> kit'),
            ('an include the links do not cover', {**sound, 'kit': (2, ['kit/k.cpp'], [])}, {},
             'kit/k.cpp (package kit) includes base/a.h of base, which kit does not link'),
            ('a header that no source list names counts for its folder', sound,
             {'kit/extra.h': '#include "app/app.h"\n'},
             'kit/extra.h (package kit) includes app/app.h of app, which kit does not link'),
        ]
        for label, packages, changed, expected in cases:
            with self.subTest(label):
                code, out = self.check(packages, {**files, **changed})
                if expected is None:
                    self.assertEqual((code, out), (0, ''))
                else:
                    self.assertEqual(code, 1)
                    self.assertIn(expected, out)


if __name__ == '__main__':
    unittest.main()
