# SPDX-License-Identifier: GPL-3.0-or-later
# What a solve gives back as values: results, parts, progress and the
# exceptions that carry a result, equal when their fields are and the same
# after a pickle or a deep copy, every field and the picture included; and
# what the package shows of itself.
import copy
import pickle

import networkx as nx
import pytest

import quorvel
from conftest import random_edges


class Enough(Exception):
    """Raised by a progress callback (at module level, so that it pickles)."""


def several_parts():
    # two cycles with chords, joined one way: two parts, and a lone vertex
    edges = random_edges(9, 30, 3) + [(f"w{i}", f"w{(i + 1) % 6}") for i in range(6)]
    return edges + [("v0", "w0"), ("w0", "lone")]


def unproven():
    return quorvel.cutwidth(nx.gnp_random_graph(60, 0.1, seed=7, directed=True),
                            time_limit=0.3, threads=2)


def progress_record():
    seen = []
    quorvel.cutwidth(nx.gnp_random_graph(60, 0.1, seed=7, directed=True), time_limit=0.3,
                     threads=2, progress=seen.append)
    return seen[-1]


def raised_from_progress(kind):
    def progress(p):
        raise kind("stop")

    with pytest.raises(kind) as raised:
        quorvel.cutwidth(nx.gnp_random_graph(60, 0.1, seed=7, directed=True), time_limit=60,
                         threads=2, progress=progress)
    return raised.value


VALUES = {
    "proven result": lambda: quorvel.cutwidth(several_parts()),
    "unproven result": unproven,
    "part": lambda: quorvel.cutwidth(several_parts()).parts[0],
    "progress": progress_record,
    "interrupt": lambda: raised_from_progress(KeyboardInterrupt),
    "exception from progress": lambda: raised_from_progress(Enough),
}


def fields(value):
    """What a user can read of a value, to compare the copy's with."""
    if isinstance(value, BaseException):
        return (type(value), value.args, fields(value.result))
    names = [n for n in dir(value) if not n.startswith("_") and n not in ("to_json",)]
    shown = {n: getattr(value, n) for n in names}
    if isinstance(value, quorvel.Result):
        shown["parts"] = [fields(p) for p in value.parts]
        shown["json"] = value.to_json()
        shown["picture"] = value._repr_svg_()
    return shown


@pytest.mark.parametrize("copier", [
    lambda v: pickle.loads(pickle.dumps(v)),
    lambda v: pickle.loads(pickle.dumps(v, protocol=2)),
    copy.deepcopy, copy.copy], ids=["pickle", "pickle 2", "deepcopy", "copy"])
@pytest.mark.parametrize("what", list(VALUES))
def test_a_copy_keeps_every_field(what, copier):
    value = VALUES[what]()
    twin = copier(value)
    assert type(twin) is type(value) and twin is not value
    assert fields(twin) == fields(value)
    if isinstance(value, BaseException):
        assert twin.result == value.result
    else:
        assert twin == value and not twin != value


def test_equality_is_by_value():
    r = quorvel.cutwidth(several_parts(), threads=1)
    other = copy.deepcopy(r)
    assert other == r
    for change in (lambda x: setattr(x, "width", x.width + 1),
                   lambda x: x.order.reverse(),
                   lambda x: x.gaps.append(0),
                   lambda x: object.__setattr__(x.parts[0], "method", "table!"),
                   lambda x: x._graph.weight.append(1)):
        changed = copy.deepcopy(r)
        change(changed)
        assert changed != r
    # a value is not equal to another kind of value with the same fields
    assert r.parts[0] != r and r != 7


def test_what_a_result_tells_of_its_parts_and_gaps():
    edges = several_parts()
    r = quorvel.cutwidth(edges)
    counts = [quorvel.width([e for e in edges], r.order)]
    assert max(r.gaps) == r.width == counts[0] and len(r.gaps) == len(r.order) - 1
    # each gap counts the edges from at or before it to after it
    position = r.position
    for g in (0, len(r.gaps) // 2, len(r.gaps) - 1):
        assert r.gaps[g] == sum(1 for u, v in edges
                                if u != v and position[u] <= g < position[v])
    # each part's members stand side by side in the order, and are its
    # strongly connected part of the graph
    g = nx.DiGraph(edges)
    scc = [c for c in nx.strongly_connected_components(g) if len(c) > 1]
    assert sorted(map(sorted, scc)) == sorted(sorted(p.members) for p in r.parts)
    for p in r.parts:
        assert p.vertices == len(p.members)
        first = position[p.members[0]]
        assert [position[m] for m in p.members] == list(range(first, first + p.vertices))


def test_the_package_shows_what_a_user_looks_for():
    import re
    assert re.fullmatch(r"\d+\.\d+(\.\d+)?", quorvel.__version__)
    public = {name for name in dir(quorvel) if not name.startswith("_")}
    assert public == {"cutwidth", "cutwidth_many", "width", "Result", "Part", "Progress"}
    assert set(quorvel.__all__) == public
    assert "tree" in quorvel.Part.__doc__
    # the package's examples hold
    import doctest
    assert doctest.testmod(quorvel).failed == 0
