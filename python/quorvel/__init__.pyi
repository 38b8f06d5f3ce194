# SPDX-License-Identifier: GPL-3.0-or-later
# Type hints of the package quorvel; the docstrings are in the package.
from typing import Any, Callable, Hashable, Iterable, Optional, Sequence, Union

class Progress:
    @property
    def part(self) -> int: ...
    @property
    def parts(self) -> int: ...
    @property
    def vertices(self) -> int: ...
    @property
    def method(self) -> str: ...
    @property
    def best(self) -> int: ...
    @property
    def proving(self) -> Optional[int]: ...
    @property
    def fraction(self) -> Optional[float]: ...
    @property
    def seconds(self) -> float: ...

class Part:
    @property
    def vertices(self) -> int: ...
    @property
    def edges(self) -> int: ...
    @property
    def lower_bound(self) -> int: ...
    @property
    def upper_bound(self) -> int: ...
    @property
    def width(self) -> int: ...
    @property
    def proven(self) -> bool: ...
    @property
    def method(self) -> str: ...
    @property
    def seconds(self) -> float: ...

class Result:
    width: int
    order: list[Hashable]
    position: dict[Hashable, int]
    proven: bool
    lower_bound: int
    stop_reason: Optional[str]
    parts: list[Part]
    threads: int
    seconds: float

# A networkx graph, an igraph Graph, or (u, v) / (u, v, w) edges.
GraphLike = Union[Any, Iterable[Sequence[Any]]]

def cutwidth(
    graph: GraphLike,
    *,
    time_limit: Optional[float] = ...,
    threads: int = ...,
    memory: Optional[int] = ...,
    weight: Optional[str] = ...,
    progress: Optional[Callable[[Progress], object]] = ...,
) -> Result: ...
def width(graph: GraphLike, order: Iterable[Hashable], *,
          weight: Optional[str] = ...) -> int: ...
