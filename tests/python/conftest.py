# SPDX-License-Identifier: GPL-3.0-or-later
# What the Python module's tests share: Quorvel-dp run on the same graph,
# and graphs to give both.
import json
import os
import random
import subprocess

import pytest


def random_edges(n, m, seed, weights=False):
    """m random edges among n vertices named v0..v{n-1}, weights 0..3 if asked."""
    rng = random.Random(seed)
    edges = []
    for _ in range(m):
        u, v = f"v{rng.randrange(n)}", f"v{rng.randrange(n)}"
        edges.append((u, v, rng.randrange(4)) if weights else (u, v))
    return edges


@pytest.fixture
def quorvel_dp(tmp_path):
    """Runs Quorvel-dp --output json on an edge list, a third field the
    edge's weight; returns its JSON."""
    binary = os.environ["QUORVEL_DP_BINARY"]

    def run(edges, *options):
        path = tmp_path / "graph.txt"
        path.write_text("".join(" ".join(map(str, e)) + "\n" for e in edges))
        done = subprocess.run([binary, "--format", "edges", "--weights",
                               "--output", "json", *options, str(path)],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode in (0, 2), done.stderr
        return json.loads(done.stdout)

    return run
