// SPDX-License-Identifier: GPL-3.0-or-later
// Graph files as users write them, on the real Quorvel-dp: files that
// used to read as some other graph (comma-separated lines, a byte-order
// mark, DOT's '%' names and weights, a third field, names that are not
// UTF-8), the formats of graph libraries (GraphML, GML and Pajek written
// by networkx and igraph, gzip), formats that are not read, standard
// output holding nothing but the answer, options as users write them, the
// time limit over the reading, and the progress line on a terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>

#include "support.h"

namespace {

using quorvel_test::HardGraph;
using quorvel_test::RandomCycleGraph;
using quorvel_test::RunOptions;
using quorvel_test::RunResult;
using quorvel_test::TempFile;
using Json = nlohmann::json;

const std::string kDp = QUORVEL_DP_BINARY;
const std::string kGraphs = QUORVEL_SOURCE_DIR "/tests/graphs/";

RunResult RunDp(const std::vector<std::string> &args, const RunOptions &options = {}) {
  return quorvel_test::Run(kDp, args, options);
}

std::string Gzip(const std::string &text) {
  uLongf size = compressBound(static_cast<uLong>(text.size())) + 32;
  std::string out(size, '\0');
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The width of an order over edges, counted here.
int WidthOf(const std::vector<std::string> &order,
            const std::vector<std::pair<std::string, std::string>> &edges) {
  std::map<std::string, int> at;
  for (size_t p = 0; p < order.size(); ++p) at[order[p]] = static_cast<int>(p);
  int width = 0;
  for (size_t g = 0; g + 1 < order.size(); ++g) {
    int count = 0;
    for (const auto &[from, to] : edges)
      count += at.at(from) <= static_cast<int>(g) && at.at(to) > static_cast<int>(g);
    width = std::max(width, count);
  }
  return width;
}

// A file and what it must read as: its names in order, its edges (a pair
// as often as it counts), its width; or the one line it is refused with.
struct Row {
  const char *name;
  std::string contents;
  const char *file_name;
  std::vector<std::string> options;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> edges;
  int width;
  std::string refusal = "";  // after "Quorvel-dp: PATH"
};

void RunRows(const std::vector<Row> &rows) {
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TempFile file(row.contents, row.file_name);
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {file.path(), "--output", "json"});
    const RunResult run = RunDp(args);
    if (!row.refusal.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      const std::string prefix = "Quorvel-dp: " + file.path() + row.refusal;
      EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Json answer = Json::parse(run.out);
    EXPECT_EQ(answer["vertices"].get<std::vector<std::string>>(), row.names);
    std::vector<std::pair<std::string, std::string>> edges;
    for (const Json &e : answer["edges"])
      for (int i = 0; i < e["weight"].get<int>(); ++i)
        edges.emplace_back(e["from"].get<std::string>(), e["to"].get<std::string>());
    EXPECT_EQ(edges, row.edges);
    EXPECT_EQ(answer["width"].get<int>(), row.width);
    EXPECT_EQ(WidthOf(answer["order"].get<std::vector<std::string>>(), row.edges), row.width);
  }
}

using Edges = std::vector<std::pair<std::string, std::string>>;
const Edges kCycle = {{"a", "b"}, {"b", "c"}, {"c", "a"}};

TEST(GraphFiles, NothingReadsAsAnotherGraph) {
  RunRows({
      // once isolated vertices "a,b": width 0
      {"CommaSeparatedLines", "a,b\nb,c\nc,a\n", "graph.txt", {}, {"a", "b", "c"}, kCycle, 1},
      {"CommaAndBlank", "a, b\nb, c\nc, a\n", "graph.txt", {}, {"a", "b", "c"}, kCycle, 1},
      {"CsvByName", "\"lib a\",\"b,c\"\n\"b,c\",\"q\"\"x\"\n\"q\"\"x\",\"lib a\"\n", "deps.csv",
       {}, {"lib a", "b,c", "q\"x"},
       {{"lib a", "b,c"}, {"b,c", "q\"x"}, {"q\"x", "lib a"}}, 1},
      {"TsvByName", "a b\tc\nc\ta b\n", "deps.tsv", {}, {"a b", "c"},
       {{"a b", "c"}, {"c", "a b"}}, 1},
      {"CsvHeaderWeightCounts", "Source,Target,Weight\na,b,2\nb,a,1.0\n", "e.csv",
       {"--weights"}, {"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, 1},
      {"CsvHeaderOtherColumnsAside", "source,target,type\na,b,Directed\nb,a,Directed\n",
       "e.csv", {}, {"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1},
      {"CsvThirdFieldWithWeights", "a,b,2\nb,a\n", "e.csv", {"--weights"}, {"a", "b"},
       {{"a", "b"}, {"a", "b"}, {"b", "a"}}, 1},
      // once "\xEF\xBB\xBFa" beside "a", and DOT read as four lone vertices
      {"ByteOrderMarkEdgeList", "\xEF\xBB\xBF" "a b\nb c\nc a\n", "graph.txt", {},
       {"a", "b", "c"}, kCycle, 1},
      {"ByteOrderMarkDot", "\xEF\xBB\xBF" "digraph{a->b->c->a}", "graph.txt", {},
       {"a", "b", "c"}, kCycle, 1},
      {"ByteOrderMarkCsv", "\xEF\xBB\xBF" "source,target\na,b\nb,c\nc,a\n", "g.csv", {},
       {"a", "b", "c"}, kCycle, 1},
      // once printed as cgraph's own numbers, "%3" for "%27"
      {"DotPercentNames", "digraph { \"%27\" -> b -> \"%3\" -> \"%27\" }", "g.gv", {},
       {"%27", "b", "%3"}, {{"%27", "b"}, {"b", "%3"}, {"%3", "%27"}}, 1},
      // Graphviz's weight is a layout hint: each edge once (Petersen.gv's
      // weights gave 9 for 6, weight=0 deleted an edge)
      {"DotWeightsAreLayoutHints", "digraph { a -> b [weight=100]; b -> c [weight=0]; c -> a }",
       "g.gv", {}, {"a", "b", "c"}, kCycle, 1},
      {"DotWeightWhenAsked", "digraph { a -> b [w=2, weight=0]; b -> a }", "g.gv",
       {"--weight", "w"}, {"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, 1},
      // once an edge of weight 7977298 (git log --format='%h %p', a merge)
      {"ThirdFieldRefused", "4e1f2a0 9c3d1b2\n9c3d1b2 5a7e3f1 7977298\n", "graph.txt", {}, {},
       {}, 0, ":2: a third field '7977298': an edge line is FROM TO"},
      {"CsvThirdFieldRefused", "a,b\nb,a,7\n", "e.csv", {}, {}, {}, 0,
       ":2: CSV: a third field '7'"},
      {"CsvUnclosedQuote", "a,b\n\"b,a\n", "e.csv", {}, {}, {}, 0,
       ":2: CSV: a quoted field that never closes"},
      {"CsvTextAfterQuote", "\"a\"x,b\n", "e.csv", {}, {}, {}, 0,
       ":1: CSV: text after a closing quote"},
      {"CsvWeightNotWhole", "source,target,weight\na,b,0.5\n", "e.csv", {"--weights"}, {}, {}, 0,
       ":2: CSV: the weight '0.5' is not a whole number"},
      // the numbered format's '=' in an edge list's comment
      {"EqualsInAComment", "# made with depth=2\na b\nb a\n", "graph.txt", {}, {"a", "b"},
       {{"a", "b"}, {"b", "a"}}, 1},
      // GML once refused as "DOT: syntax error near '['"
      {"GmlByItsFirstWord", "graph [ directed 1 node [ id 1 label \"a\" ] node [ id 2 label \"b\" ]"
       " edge [ source 1 target 2 ] edge [ source 2 target 1 ] ]", "graph.txt", {},
       {"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1},
      {"Json", "{\"nodes\": [], \"links\": []}\n", "graph.txt", {}, {}, {}, 0,
       ": this looks like JSON, which is not a graph format Quorvel-dp reads; it reads "
       "quorvel, edges, csv"},
      {"Gexf", "<?xml version=\"1.0\"?>\n<gexf version=\"1.2\"><graph/></gexf>\n", "g.xml", {},
       {}, {}, 0, ": this looks like GEXF"},
      {"Bzip2", "BZh91AY&SY\x01\x02", "g.gv", {}, {}, {}, 0,
       ": this looks like a bzip2-compressed file"},
      {"GzipCutShort", Gzip("a b\nb a\n").substr(0, 12), "g.txt", {}, {}, {}, 0,
       ": gzip: the file is cut short"},
      // Pajek's arcs one way and its edges both ways, in one file (every
      // arc was read two-way: width 3)
      {"PajekArcsAndEdges", "*Vertices 3\n1 \"a\"\n2 \"b\"\n3 \"c\"\n*Arcs\n1 2\n2 3\n3 1\n"
       "*Edges\n1 2\n", "g.net", {}, {"a", "b", "c"},
       {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "b"}, {"b", "a"}}, 2},
      // an arc without a value counts once, as in Pajek (it counted 0)
      {"PajekMissingValueCountsOnce", "*Vertices 2\n1 a\n2 b\n*Arcs\n1 2\n2 1 3\n", "g.net",
       {"--weights"}, {"a", "b"}, {{"a", "b"}, {"b", "a"}, {"b", "a"}, {"b", "a"}}, 1},
      // names that are Pajek's keywords or start with '%', quoted, and
      // igraph's escapes inside quotes
      {"PajekQuotedNames", "*Vertices 3\n1 \"bc\"\n2 \"%i.device\"\n3 \"a\\\\b \\\"q\\\"\"\n"
       "*Arcslist\n1 2 3\n3 1\n", "g.net", {}, {"bc", "%i.device", "a\\b \"q\""},
       {{"bc", "%i.device"}, {"bc", "a\\b \"q\""}, {"a\\b \"q\"", "bc"}}, 1},
      // each edge as its own directed says (width 2 and 0 when ignored)
      {"GraphmlDirectedEdgesInAnUndirectedGraph",
       "<graphml><graph edgedefault=\"undirected\"><node id=\"a\"/><node id=\"b\"/>"
       "<node id=\"c\"/><edge source=\"a\" target=\"b\" directed=\"true\"/>"
       "<edge source=\"b\" target=\"c\" directed=\"true\"/>"
       "<edge source=\"a\" target=\"c\" directed=\"true\"/></graph></graphml>", "g.graphml", {},
       {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"a", "c"}}, 0},
      {"GraphmlUndirectedEdgeInADirectedGraph",
       "<graphml><graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/>"
       "<edge source=\"a\" target=\"b\" directed=\"false\"/></graph></graphml>", "g.graphml", {},
       {"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1},
      // entities decoded, a DTD's own too; an edge may name a node declared after it
      {"GraphmlEntities",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [<!ENTITY lib \"lib&#233;\">]>\n"
       "<graphml><graph edgedefault=\"directed\"><edge source=\"a&amp;b\" target=\"&lib;\"/>"
       "<node id=\"a&amp;b\"/><node id=\"&lib;\"/><node id=\"x&#x3C;y\"/>"
       "<edge source=\"&lib;\" target=\"a&#38;b\"/></graph></graphml>", "g.graphml", {},
       {"a&b", "lib\xC3\xA9", "x<y"}, {{"a&b", "lib\xC3\xA9"}, {"lib\xC3\xA9", "a&b"}}, 1},
      {"GmlEntities",
       "graph [ directed 1 node [ id 0 label \"caf&#233;\" ] node [ id 1 label \"a&amp;b\" ]"
       " node [ id 2 label \"x&#x3C;y &nbsp;\" ] edge [ source 0 target 1 ]"
       " edge [ source 1 target 0 ] ]", "g.gml", {},
       {"caf\xC3\xA9", "a&b", "x<y &nbsp;"}, {{"caf\xC3\xA9", "a&b"}, {"a&b", "caf\xC3\xA9"}}, 1},
      {"GraphmlDuplicateId", "<graphml><graph edgedefault=\"directed\">\n<node id=\"a\"/>\n"
       "<node id=\"a\"/></graph></graphml>", "g.graphml", {}, {}, {}, 0,
       ":3: GraphML: a second node with the id 'a'"},
      {"GmlDuplicateId", "graph [ node [ id 1 ]\nnode [ id 1 ] ]", "g.gml", {}, {}, {}, 0,
       ":2: GML: a second node with the id '1'"},
      {"GraphmlHyperedge", "<graphml><graph edgedefault=\"directed\"><node id=\"a\"/>"
       "<node id=\"b\"/>\n<hyperedge><endpoint node=\"a\"/><endpoint node=\"b\"/></hyperedge>"
       "</graph></graphml>", "g.graphml", {}, {}, {}, 0, ":2: GraphML: a hyperedge"},
      {"GraphmlSecondGraph", "<graphml><graph edgedefault=\"directed\"><node id=\"a\"/></graph>\n"
       "<graph edgedefault=\"directed\"><node id=\"b\"/></graph></graphml>", "g.graphml", {}, {},
       {}, 0, ":2: GraphML: a second graph"},
      {"GraphmlNestedGraph", "<graphml><graph edgedefault=\"directed\"><node id=\"a\">\n"
       "<graph edgedefault=\"directed\"><node id=\"b\"/></graph></node></graph></graphml>",
       "g.graphml", {}, {}, {}, 0, ":2: GraphML: a graph inside a node"},
      {"GraphmlUndeclaredEndpoint", "<graphml><graph edgedefault=\"directed\"><node id=\"a\"/>\n"
       "<edge source=\"a\" target=\"b\"/></graph></graphml>", "g.graphml", {}, {}, {}, 0,
       ":2: GraphML: the edge's target 'b' is no node's id"},
      {"GmlSecondGraph", "graph [ node [ id 1 ] ]\ngraph [ node [ id 2 ] ]", "g.gml", {}, {}, {},
       0, ":2: GML: a second graph"},
      // Gephi's Type column, and --undirected for an edge list
      {"CsvGephiType", "Source,Target,Type\na,b,Undirected\nb,c,Directed\n", "e.csv", {},
       {"a", "b", "c"}, {{"a", "b"}, {"b", "a"}, {"b", "c"}}, 1},
      {"EdgeListUndirected", "a b\nb c\n", "g.txt", {"--undirected"}, {"a", "b", "c"},
       {{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "b"}}, 1},
      {"UndirectedRefusedWhereTheFileSays", "digraph { a -> b }", "g.gv", {"--undirected"}, {},
       {}, 0, ": --undirected is for edge lists and CSV files"},
      // one rule for weights: counted with --weights alone, an empty field once
      {"CsvWeightColumnNeedsWeights", "source,target,weight\na,b,2\nb,a,\n", "e.csv", {},
       {"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1},
      {"CsvEmptyWeightCountsOnce", "source,target,weight\na,b,2\nb,a,\n", "e.csv", {"--weights"},
       {"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, 1},
      {"GraphmlMissingWeightCountsOnce",
       "<graphml><key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>"
       "<graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/>"
       "<edge source=\"a\" target=\"b\"><data key=\"w\">2.0</data></edge>"
       "<edge source=\"b\" target=\"a\"/></graph></graphml>", "g.graphml", {"--weights"},
       {"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, 1},
      // a second gzip member, as `cat a.gz b.gz` makes (its edge closes the cycle)
      {"GzipTwoMembers", Gzip("a b\nb c\n") + Gzip("c a\n"), "g.txt.gz", {}, {"a", "b", "c"},
       kCycle, 1},
      // libxml2's two lines folded into one; its size limit said as such,
      // at once (12 MB took 9 s to read)
      {"GraphmlNotUtf8", "<?xml version=\"1.0\"?>\n<graphml><graph><node id=\"caf\xe9\"/>"
       "</graph></graphml>", "g.graphml", {}, {}, {}, 0,
       ":2: GraphML: Input is not proper UTF-8"},
      {"GraphmlHugeAttribute", "<graphml><graph><node id=\"" + std::string(12 << 20, 'x') +
       "\"/></graph></graphml>", "g.graphml", {}, {}, {}, 0,
       ":1: GraphML: a text or attribute value longer than libxml2 reads"},
      {"GmlWeightNotANumber", "graph [ directed 1 node [ id 0 ] node [ id 1 ]\n"
       "edge [ source 0 target 1 weight NAN ] ]", "g.gml", {"--weights"}, {}, {}, 0,
       ":2: GML: the edge's weight 'NAN' is not a whole number"},
      {"GraphmlBroken", "<graphml><graph edgedefault=\"directed\"><node id=\"a\"/>", "g.graphml",
       {}, {}, {}, 0, ":1: GraphML: "},
  });
}

// Names that are not UTF-8 or hold control characters print apart, and
// each on its own line of an order. UTF-16's surrogates (ED A0..BF) are
// not UTF-8; U+D7FF just below them is.
TEST(GraphFiles, NamesPrintApart) {
  TempFile file("digraph { \"caf\xe9\" -> \"caf\xe8\" -> \"new\nline\" -> \"a\\\\xE9\" -> "
                "\"\xed\xa0\x80\" -> \"\xed\xbf\xbf\" -> \"\xed\x9f\xbf\" -> \"caf\xe9\" }",
                "g.gv");
  const std::vector<std::string> shown = {"caf\\xE9", "caf\\xE8", "new\\x0Aline",
                                          "a\\\\x5CxE9", "\\xED\\xA0\\x80", "\\xED\\xBF\\xBF",
                                          "\xed\x9f\xbf"};
  const RunResult json = RunDp({file.path(), "--output", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json answer = Json::parse(json.out);
  EXPECT_EQ(answer["vertices"].get<std::vector<std::string>>(), shown);
  EXPECT_EQ(answer["positions"].size(), 7u) << "names merged";
  const RunResult order = RunDp({file.path(), "--output", "order"});
  ASSERT_EQ(order.status, 0) << order.err;
  std::istringstream lines(order.out);
  std::vector<std::string> names;
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) names.push_back(line);
  std::vector<std::string> sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, sorted);
  // names that are all UTF-8 print as they are, a backslash before 'x'
  // included (a systemd unit's), in the JSON with JSON's escapes only; a
  // line end keeps the order's names escaped, not the JSON's
  TempFile utf8("digraph { \"system-systemd\\x2dcryptsetup.slice\" -> \"caf\xC3\xA9\" -> "
                "\"new\nline\" -> \"system-systemd\\x2dcryptsetup.slice\" }",
                "u.gv");
  const RunResult as_json = RunDp({utf8.path(), "--output", "json"});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  EXPECT_EQ(Json::parse(as_json.out)["vertices"],
            Json::array({"system-systemd\\x2dcryptsetup.slice", "caf\xC3\xA9", "new\nline"}));
  TempFile plain("digraph { \"system-systemd\\x2dcryptsetup.slice\" -> \"caf\xC3\xA9\" }",
                 "p.gv");
  const RunResult as_order = RunDp({plain.path(), "--output", "order"});
  ASSERT_EQ(as_order.status, 0) << as_order.err;
  EXPECT_EQ(as_order.out, "Z = 0 ;\ncaf\xC3\xA9\nsystem-systemd\\x2dcryptsetup.slice\n");
}

// The graph libraries' own files, and a compressed DOT file, give the
// width and the names of their DOT equivalent, by name and by content.
TEST(GraphFiles, LibraryFormatsAnswerAsTheirDotEquivalent) {
  const auto answer = [](const std::string &path, const std::vector<std::string> &more = {}) {
    std::vector<std::string> args = {path, "--output", "json"};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult run = RunDp(args);
    EXPECT_EQ(run.status, 0) << path << ": " << run.err;
    return run.status == 0 ? Json::parse(run.out) : Json();
  };
  const Json dot = answer(kGraphs + "graph.gv");
  ASSERT_EQ(dot["width"], 2);
  const auto edges = [](const Json &a) {
    std::multiset<std::pair<std::string, std::string>> set;
    for (const Json &e : a["edges"])
      set.insert({e["from"].get<std::string>(), e["to"].get<std::string>()});
    return set;
  };
  const struct {
    const char *file, *format;
  } files[] = {{"graph.gv.gz", "dot"},          {"networkx.graphml", "graphml"},
               {"networkx.gml", "gml"},         {"igraph.gml", "gml"},
               {"igraph.net", "pajek"}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.file);
    const Json by_name = answer(kGraphs + f.file);
    EXPECT_EQ(by_name["format"], f.format);
    EXPECT_EQ(by_name["width"], dot["width"]);
    EXPECT_EQ(edges(by_name), edges(dot));
    // the same file under a name that tells nothing
    TempFile copy(quorvel_test::ReadFile(kGraphs + f.file), "graph.txt");
    const Json by_content = answer(copy.path());
    EXPECT_EQ(by_content["format"], f.format);
    EXPECT_EQ(by_content["width"], dot["width"]);
  }
  // an undirected graph counts each edge both ways, as DOT's graph does
  const Json undirected = answer(kGraphs + "igraph-undirected.graphml");
  EXPECT_EQ(undirected["vertices"], Json::array({"x", "y", "z"}));
  EXPECT_EQ(undirected["edges"].size(), 4u);
  EXPECT_EQ(undirected["width"], 1);
  // every format through gzip: an edge list, CSV, a Quorvel file, standard input
  const struct {
    const char *name, *contents, *file;
  } compressed[] = {{"Edges", "a b\nb c\nc a\n", "g.txt.gz"},
                    {"Csv", "a,b\nb,c\nc,a\n", "g.csv.gz"},
                    {"Quorvel", "n=3\nm=3\n0 1\n1 2\n2 0\n", "g.gz"}};
  for (const auto &c : compressed) {
    SCOPED_TRACE(c.name);
    TempFile file(Gzip(c.contents), c.file);
    EXPECT_EQ(answer(file.path())["width"], 1);
    RunOptions from_input;
    from_input.input = file.path();
    const RunResult run = RunDp({"-", "--output", "order"}, from_input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.compare(0, 8, "Z = 1 ;\n"), 0) << run.out;
  }
}

// Standard output holds a whole answer or nothing, whatever fails.
TEST(GraphFiles, StandardOutputHoldsOnlyTheAnswer) {
  TempFile file("a b\nb a\n");
  const struct {
    const char *name;
    std::vector<std::string> args;
    const char *says;
  } failures[] = {
      {"MissingFile", {"missing.txt", "--output", "json"}, "Quorvel-dp: missing.txt: cannot open: "},
      {"MissingFileReport", {"missing.txt"}, "Quorvel-dp: missing.txt: cannot open: "},
      {"BadOption", {"--output", "json", "--bogus", file.path()}, "Quorvel-dp: unknown option"},
      {"BadValue", {file.path(), "--threads", "x"}, "Quorvel-dp: --threads wants"},
  };
  for (const auto &f : failures) {
    SCOPED_TRACE(f.name);
    const RunResult run = RunDp(f.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(f.says, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // as a user's pipeline sees it: jq is given nothing
  const RunResult jq = quorvel_test::Run(
      "/bin/sh", {"-c", "\"$0\" missing.txt --output json | jq .; echo \"status $?\"", kDp});
  EXPECT_EQ(jq.out, "status 0\n") << "jq is given nothing";
}

// Options as users write them: sizes with decimals, times with
// exponents, limits too large to matter are none.
TEST(GraphFiles, OptionsAsUsersWriteThem) {
  TempFile file("a b\nb c\nc a\n");
  const std::vector<std::vector<std::string>> good = {
      {"--memory", "1.5G"},       {"--memory", "0.5M"},   {"--memory", "99999999999T"},
      {"--time-limit", "1e9"},    {"--time-limit", "1e10"}, {"--time-limit", "1e300"},
      {"--time-limit", "2.5e1"},  {"--time-limit", ".5"},
  };
  for (const auto &options : good) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    std::vector<std::string> args = options;
    args.insert(args.end(), {file.path(), "--output", "order"});
    const RunResult run = RunDp(args);
    EXPECT_EQ(run.status, 0) << run.err;  // not stopped at once by an overflow
    EXPECT_EQ(run.out.compare(0, 8, "Z = 1 ;\n"), 0) << run.out;
  }
  for (const char *bad : {"1.5.2G", ".G", "-1G", "1e3G"}) {
    SCOPED_TRACE(bad);
    const RunResult run = RunDp({"--memory", bad, file.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--memory wants"), std::string::npos) << run.err;
  }
  for (const char *bad : {"0", "-5", "1e", "inf", "nan", "0x10", "1e-400"}) {
    SCOPED_TRACE(bad);
    const RunResult run = RunDp({"--time-limit", bad, file.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--time-limit wants"), std::string::npos) << run.err;
  }
}

// An explicit --threads runs that many threads, however small the memory
// they then share (the line saying so), where the threads' stacks once
// made the solve cut them to one.
TEST(GraphFiles, ExplicitThreadsAreHonoured) {
  TempFile file(RandomCycleGraph(24, 144, 24, ""));
  const RunResult run = RunDp({"--threads", "4", "--memory", "64M", "--no-echo", file.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n4 threads share the 64 MiB the tables and memos may take\n"),
            std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" with 4 threads\n"), std::string::npos) << run.out;
  const RunResult one = RunDp({"--threads", "1", "--memory", "64M", "--no-echo", file.path()});
  EXPECT_EQ(one.out.find(" threads share "), std::string::npos) << one.out;
  EXPECT_EQ(quorvel_test::Report(one.out).substr(0, 12), quorvel_test::Report(run.out).substr(0, 12));
}

// Every output holds its memory before it writes, or streams: under any
// address-space limit a graph of a million vertices is answered whole or
// refused with one line, never ended by a signal.
TEST(GraphFiles, EveryOutputRunsOutOfMemoryAsOneLine) {
#if QUORVEL_TEST_ASAN || QUORVEL_TEST_TSAN
  GTEST_SKIP() << "the sanitizers' shadow memory needs terabytes of address space";
#endif
  TempFile file("vertices=1000000\nedges=0\n");
  for (const char *output : {"json", "order", "report"}) {
    int answered = 0, refused = 0;  // both, so that the limits cross the need
    for (const int limit : {40000, 100000, 400000}) {
      SCOPED_TRACE(std::string(output) + " at ulimit -v " + std::to_string(limit));
      RunOptions options;
      options.limits = "ulimit -v " + std::to_string(limit);
      const std::string out = file.dir() + "/out";
      options.output = out;
      const RunResult run = RunDp({file.path(), "--output", output}, options);
      EXPECT_EQ(run.signal, 0);
      const std::string text = quorvel_test::ReadFile(out);
      std::remove(out.c_str());
      if (run.status == 0) {
        ++answered;
        EXPECT_EQ(run.err, "");
        if (std::string(output) == "json") {
          const Json answer = Json::parse(text);
          EXPECT_EQ(answer["order"].size(), 1000000u);
        } else {
          EXPECT_EQ(std::count(text.begin(), text.end(), '\n') >= 1000001, true);
        }
      } else {
        ++refused;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_NE(run.err.find("memory"), std::string::npos) << run.err;
        EXPECT_EQ(text, "") << "a refusal after some output";
      }
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);
  }
}

// The time limit counts from the start: a file whose reading never ends
// (a FIFO whose writer stays open) ends the run with one line.
TEST(GraphFiles, TimeLimitCoversTheReading) {
  const std::string dir = quorvel_test::MakeTempDir("quorvel-fifo");
  const std::string fifo = dir + "/graph.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // held open: no end of file
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "a b\n", 4), 4);
  RunOptions options;
  options.seconds = 60;
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = RunDp({"--time-limit", "0.5", fifo, "--output", "json"}, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(writer);
  unlink(fifo.c_str());
  rmdir(dir.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Quorvel-dp: " + fifo +
                         ": the time limit of 0.5 s ran out while reading the graph\n");
  EXPECT_LT(seconds, 30);
}

// A signal while the graph is read (a large generated file, fed through a
// FIFO that is never closed, so that the reading cannot have ended) ends
// the run with one line and status 1, not death by the signal.
TEST(GraphFiles, SignalWhileReadingEndsInOneLine) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const std::string dir = quorvel_test::MakeTempDir("quorvel-signal");
    const std::string fifo = dir + "/graph.txt", err = dir + "/err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR);  // held open: no end of file
    ASSERT_GE(writer, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addclose(&actions, writer);
    std::vector<std::string> args = {kDp, fifo, "--threads", "1", "--memory", "64M"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kDp.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // 4 MB of edges: each write returns once the reader has taken all but
    // a pipe's worth, so the program is reading when the signal comes
    std::string lines;
    for (int i = 0; i < 4096; ++i) lines += "v" + std::to_string(i) + " v" + std::to_string(i + 1) + "\n";
    size_t written = 0;
    while (written < (size_t{4} << 20)) {
      const ssize_t got = write(writer, lines.data(), lines.size());
      ASSERT_GT(got, 0);
      written += static_cast<size_t>(got);
    }
    ASSERT_EQ(kill(pid, signal_number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(writer);
    const std::string message = quorvel_test::ReadFile(err);
    unlink(fifo.c_str());
    unlink(err.c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(message, "Quorvel-dp: " + fifo + ": interrupted while reading the graph\n");
  }
}

// gzip bombs under a memory limit: NULs are refused with the first piece
// inflated, text past half the memory once that much is inflated; never
// the whole file held. Each 4 MB file inflates to 4 GiB, as members of
// 64 MiB one after the other.
TEST(GraphFiles, GzipBombsRefusedWithinTheirMemory) {
#if QUORVEL_TEST_ASAN || QUORVEL_TEST_TSAN
  GTEST_SKIP() << "the sanitizers' shadow memory needs terabytes of address space";
#endif
  const struct {
    const char *name;
    char byte;
    const char *says;
    const char *limit;  // of the address space, in KiB
  } bombs[] = {{"Nuls", '\0', ":1: a NUL byte: this is not a text file\n", "50000"},
               {"Text", '\n', "memory", "400000"}};
  for (const auto &bomb : bombs) {
    SCOPED_TRACE(bomb.name);
    const std::string member = Gzip(std::string(size_t{64} << 20, bomb.byte));
    std::string file;
    for (int i = 0; i < 64; ++i) file += member;
    TempFile bombed(file, "bomb.txt.gz");
    RunOptions limited;
    limited.limits = std::string("ulimit -v ") + bomb.limit;
    const RunResult run = RunDp({bombed.path(), "--threads", "1"}, limited);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(bomb.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// An edge list read with --undirected is the two-way file's graph, and is
// counted as its user has it, each edge once.
TEST(GraphFiles, UndirectedIsTheTwoWayFileCountedOnce) {
  TempFile one_way("a b\nb c\nc d\nd a\na c\n", "g.txt");
  TempFile two_way("a b\nb a\nb c\nc b\nc d\nd c\nd a\na d\na c\nc a\n", "g.txt");
  const RunResult undirected = RunDp({one_way.path(), "--undirected", "--output", "json"});
  const RunResult both = RunDp({two_way.path(), "--output", "json"});
  ASSERT_EQ(undirected.status, 0) << undirected.err;
  ASSERT_EQ(both.status, 0) << both.err;
  const Json a = Json::parse(undirected.out), b = Json::parse(both.out);
  EXPECT_EQ(a["width"], b["width"]);
  EXPECT_EQ(a["width"], 3);
  const auto arcs = [](const Json &answer) {
    std::multiset<std::pair<std::string, std::string>> set;
    for (const Json &e : answer["edges"])
      set.insert({e["from"].get<std::string>(), e["to"].get<std::string>()});
    return set;
  };
  EXPECT_EQ(arcs(a), arcs(b));
  EXPECT_EQ(a["file_edges"], 5);
  EXPECT_EQ(a["undirected_edges"], 5);
  EXPECT_EQ(b["file_edges"], 10);
  EXPECT_EQ(b["undirected_edges"], 0);
  const RunResult report = RunDp({one_way.path(), "--undirected"});
  EXPECT_NE(report.out.find("\nread as an edge list: 4 vertices, 5 edges, undirected\n"),
            std::string::npos)
      << report.out;
}

// A report past the crossing lines a user reads is announced on standard
// error before it is written whole; --no-crossings leaves them out.
TEST(GraphFiles, HugeReportsAnnouncedOrShortened) {
  // the 3-cycle's order has two crossing lines
  TempFile cycle("a b\nb c\nc a\n", "g.txt");
  const auto run = [&](const char *warning, std::vector<std::string> more = {}) {
    RunOptions options;
    options.environment = {std::string("QUORVEL_DP_CROSSINGS_WARNING=") + warning};
    more.insert(more.begin(), cycle.path());
    return RunDp(more, options);
  };
  const RunResult at = run("2"), past = run("1"), shortened = run("1", {"--no-crossings"});
  ASSERT_EQ(at.status, 0) << at.err;
  EXPECT_EQ(at.err, "");
  // past the count: the same report (the run's lines hold its time), said first
  const auto report = [](const std::string &out) { return out.substr(out.find("\nZ = ")); };
  EXPECT_EQ(report(past.out), report(at.out));
  const std::string said = "Quorvel-dp: " + cycle.path() + ": warning: the report's 2 crossing lines";
  EXPECT_EQ(past.err.compare(0, said.size(), said), 0) << past.err;
  EXPECT_EQ(past.err.find('\n'), past.err.size() - 1) << past.err;
  // shortened: the report up to its crossings
  ASSERT_EQ(shortened.status, 0) << shortened.err;
  EXPECT_EQ(shortened.err, "");
  const std::string whole = report(at.out);
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n') - 5, 2) << whole;  // the crossings
  EXPECT_EQ(report(shortened.out), whole.substr(0, whole.find("edge from=")));
}

// On a terminal the search shows a line at least once a second, rewritten
// in place and erased at the end; in a file, nothing.
TEST(GraphFiles, ProgressLineOnATerminalOnly) {
  TempFile file(HardGraph());
  const std::string out = file.dir() + "/out";
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    execl(kDp.c_str(), kDp.c_str(), "--time-limit", "4", "--output", "order",
          file.path().c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (int waited = 0; waited < 6000; ++waited) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;  // the child is gone
      shown.append(buffer, static_cast<size_t>(got));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << shown;
  // lines drawn in place: after the first second at least one a second,
  // whether the part's search has begun ("best ...") or its bounds are
  // still being computed ("solving"), which on a slow machine can take
  // the whole limit
  std::vector<std::string> drawn;
  std::istringstream parts(shown);
  for (std::string piece; std::getline(parts, piece, '\r');)
    if (piece.rfind("Quorvel-dp: ", 0) == 0 && piece.find(" s") != std::string::npos &&
        piece.find("not proven") == std::string::npos)
      drawn.push_back(piece);
  ASSERT_GE(drawn.size(), 3u) << shown;
  for (const char *second : {"1 s", "2 s", "3 s"})
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const std::string &d) {
      return d.find(std::string(", ") + second) != std::string::npos;
    })) << "no line in second " << second << ": " << shown;
  // a line of the part names it and carries its best width and the bound
  for (const std::string &d : drawn) {
    if (d.find("best ") != std::string::npos) {
      EXPECT_NE(d.find("part 1 of 1 (200 vertices)"), std::string::npos) << d;
      EXPECT_NE(d.find(", bound "), std::string::npos) << d;
    }
  }
  // erased before the not-proven line: blanks between carriage returns
  const size_t erased = shown.find("\r" + std::string(78, ' ') + "\r");
  ASSERT_NE(erased, std::string::npos) << shown;
  EXPECT_EQ(shown.find("best ", erased), std::string::npos) << "drawn after the erasing";
  EXPECT_NE(shown.find("not proven optimal", erased), std::string::npos) << shown;
  EXPECT_EQ(quorvel_test::ReadFile(out).find('\r'), std::string::npos);
  // standard error in a file: no progress
  RunOptions options;
  const RunResult run = RunDp({"--time-limit", "1.5", "--output", "order", file.path()}, options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
}

}  // namespace
