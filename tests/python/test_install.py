# SPDX-License-Identifier: GPL-3.0-or-later
# The package as cmake --install puts it under a prefix, used from a fresh
# Python that finds it only through PYTHONPATH, as the README says.
import os
import subprocess
import sys

PROGRAM = ("import networkx as nx, quorvel; "
           "print(quorvel.cutwidth(nx.grid_2d_graph(6, 6)).width); "
           "print(quorvel.__file__)")


def test_the_installed_package_runs_from_a_temporary_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["QUORVEL_BUILD_DIR"],
                    "--prefix", str(prefix), "--component", "python"],
                   check=True, capture_output=True, timeout=120)
    site = prefix / os.environ["QUORVEL_PYTHON_SITE"]
    installed = sorted(p.name for p in (site / "quorvel").iterdir())
    assert "__init__.pyi" in installed and "py.typed" in installed
    assert any(name.startswith("_core.") and name.endswith(".so") for name in installed)
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONPATH": str(site)}
    # the sanitized build's runtimes, which its module needs first
    for name in ("LD_PRELOAD", "ASAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    done = subprocess.run([sys.executable, "-c", PROGRAM], env=environment, cwd=tmp_path,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    width, where = done.stdout.split("\n")[:2]
    assert width == "7"
    assert where == str(site / "quorvel" / "__init__.py")
