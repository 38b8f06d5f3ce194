graph [
  directed 1
  node [
    id 0
    label "main"
  ]
  node [
    id 1
    label "util"
  ]
  node [
    id 2
    label "io"
  ]
  node [
    id 3
    label "net work"
  ]
  edge [
    source 0
    target 1
  ]
  edge [
    source 0
    target 2
  ]
  edge [
    source 1
    target 2
  ]
  edge [
    source 2
    target 0
  ]
  edge [
    source 2
    target 3
  ]
  edge [
    source 3
    target 1
  ]
  edge [
    source 3
    target 0
  ]
]
