Creator "igraph version 0.10.2 Fri Dec 25 21:57:16 2026"
Version 1
graph
[
  directed 1
  node
  [
    id 0
    name "main"
  ]
  node
  [
    id 1
    name "util"
  ]
  node
  [
    id 2
    name "io"
  ]
  node
  [
    id 3
    name "net work"
  ]
  edge
  [
    source 0
    target 1
  ]
  edge
  [
    source 1
    target 2
  ]
  edge
  [
    source 2
    target 0
  ]
  edge
  [
    source 2
    target 3
  ]
  edge
  [
    source 3
    target 1
  ]
  edge
  [
    source 3
    target 0
  ]
  edge
  [
    source 0
    target 2
  ]
]
