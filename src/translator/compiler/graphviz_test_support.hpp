#pragma once
// Graphs of the compiler's back end (class trees, interference graphs, flow
// graphs) written as Graphviz dot for the tests, and a run of `dot -Tsvg`
// over such a text that tells whether Graphviz accepts it and how many
// vertices and edges it drew.

#include "common/temporary_directory_test_support.hpp"

#include <sys/wait.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::compiler::graphviz_test {

struct Vertex {
  std::string name;
  std::string label;
  std::string colour;
};

struct Edge {
  std::string from;
  std::string to;
};

// Vertices and edges in the order they are written.
struct Graph {
  std::vector<Vertex> vertices;
  std::vector<Edge> edges;
};

// A dot identifier or label in double quotes, with its quotes and
// backslashes escaped.
inline std::string dotQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A word for the shell in single quotes.
inline std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  out += '\'';
  return out;
}

inline std::string dotText(const Graph& g) {
  std::string out = "digraph {\n";
  for (const Vertex& v : g.vertices)
    out += "  " + dotQuoted(v.name) + " [label=" + dotQuoted(v.label) +
           ", color=" + dotQuoted(v.colour) + "];\n";
  for (const Edge& e : g.edges)
    out += "  " + dotQuoted(e.from) + " -> " + dotQuoted(e.to) + ";\n";
  out += "}\n";
  return out;
}

struct Drawing {
  // The exit status of dot; -1 when it did not end normally.
  int status;
  std::size_t vertices;
  std::size_t edges;
};

inline std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Runs `dot -Tsvg` over the graph's text in a directory of its own and
// counts the drawn vertices and edges in the picture.
inline Drawing drawWithDot(const Graph& g) {
  const common::testing::TemporaryDirectory dir("vornale-graphviz-");
  const auto input = dir / "graph.dot";
  const auto output = dir / "graph.svg";
  std::ofstream(input) << dotText(g);
  const std::string command = "dot -Tsvg " + shellQuoted(input.string()) + " -o " +
                              shellQuoted(output.string()) + " 2>" +
                              shellQuoted((dir / "err").string());
  const int raw = std::system(command.c_str());
  const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(output);
  const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return {status, occurrences(svg, "class=\"node\""), occurrences(svg, "class=\"edge\"")};
}

} // namespace vornale::translator::compiler::graphviz_test
