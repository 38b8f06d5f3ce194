// Reads a graph file (GraphML here, or any format Quorvel-dp reads), solves
// it and prints the picture of the answer as SVG.
#include <quorvel/cutwidth_dp.h>
#include <quorvel/graph_files.h>
#include <quorvel/picture.h>

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  try {
    const quorvel::InputGraph graph = quorvel::ReadInput(argv[1], {});
    const quorvel::Result result =
        quorvel::SolveCutwidth(graph.vertices(), graph.edges);
    std::fprintf(stderr, "width %lld%s\n", static_cast<long long>(result.width),
                 result.proven ? "" : " (not proven)");
    const quorvel::Answer answer = quorvel::AnswerOf(result, 0);
    std::fputs(quorvel::DrawAnswer(graph, answer, argv[1]).c_str(), stdout);
  } catch (const quorvel::Error &error) {
    std::fprintf(stderr, "%s:%ld: %s\n", argv[1], error.line, error.what());
    return 1;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
}
