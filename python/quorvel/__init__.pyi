# SPDX-License-Identifier: GPL-3.0-or-later
# Type hints of the package quorvel; the docstrings are in the package.
from typing import (Any, Callable, Hashable, Iterable, Mapping, Optional, Sequence,
                    Union)

__version__: str

class Progress:
    part: int
    parts: int
    vertices: int
    method: str
    best: int
    lower_bound: int
    proving: Optional[int]
    fraction: Optional[float]
    seconds: float
    def __eq__(self, other: object) -> bool: ...

class Part:
    vertices: int
    members: list[Hashable]
    edges: int
    lower_bound: int
    upper_bound: int
    width: int
    optimal: bool
    settled: bool
    @property
    def proven(self) -> bool: ...  # the same as settled
    method: str
    lower_bound_by: str
    width_by: str
    seconds: float
    def __eq__(self, other: object) -> bool: ...

class Result:
    width: int
    order: list[Hashable]
    position: dict[Hashable, int]
    gaps: list[int]
    proven: bool
    lower_bound: int
    stop_reason: Optional[str]
    parts: list[Part]
    threads: int
    seconds: float
    def to_json(self) -> str: ...
    def _repr_svg_(self) -> str: ...
    def __eq__(self, other: object) -> bool: ...

# A networkx graph, an igraph Graph, or (u, v) / (u, v, w) edges (an edge
# view, or a Mapping of edges to their weights or attributes, among them).
GraphLike = Union[Any, Iterable[Sequence[Any]], Mapping[Any, Any]]
# bytes, or an amount such as "512M" or "1.5G"
Memory = Union[int, str]
# an edge attribute's name, or an igraph Graph's weights in the order of g.es
Weights = Union[str, Sequence[int]]

def cutwidth(
    graph: GraphLike,
    *,
    time_limit: Optional[float] = ...,
    threads: int = ...,
    memory: Optional[Memory] = ...,
    weight: Optional[str] = ...,
    weights: Optional[Weights] = ...,
    progress: Optional[Callable[[Progress], object]] = ...,
) -> Result: ...
def cutwidth_many(
    graphs: Iterable[GraphLike],
    *,
    executor: Any = ...,
    workers: Optional[int] = ...,
    time_limit: Optional[float] = ...,
    threads: Optional[int] = ...,
    memory: Optional[Memory] = ...,
    weight: Optional[str] = ...,
    weights: Optional[Weights] = ...,
) -> list[Result]: ...
def width(graph: GraphLike, order: Iterable[Hashable], *,
          weight: Optional[str] = ..., weights: Optional[Weights] = ...) -> int: ...
