// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' own lines: their messages, the lines of the echo and the
// report. Quorvel and Quorvel-dp print them; Quorvel-draw reads them back.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "quorvel_shared.h"

namespace quorvel {

const char *program_name = "Quorvel";

namespace {

// Memory held back from the start for the failure path. Under a tight
// address-space limit libstdc++ may have had none for its emergency pool,
// and then throwing the exception that says memory ran out would itself
// end the program. Any thread may give it back, once.
void *Reserve() {
  void *reserve = std::malloc(16 << 10);
  if (!reserve) {
    // Not even that, before main: no failure could be reported, so the
    // program says so at once, before any output, instead of aborting
    // at the first exception.
    std::fprintf(stderr, "%s: out of memory: cannot start\n",
                 program_invocation_short_name);
    std::_Exit(1);
  }
  return reserve;
}

std::atomic<void *> failure_reserve{Reserve()};

// A failed operator new fails as before, but with the reserve given back.
[[noreturn]] void OnOutOfMemory() {
  ReleaseFailureReserve();
  throw std::bad_alloc();
}

const std::new_handler previous_new_handler = std::set_new_handler(OnOutOfMemory);

}  // namespace

void ReleaseFailureReserve() { std::free(failure_reserve.exchange(nullptr)); }

// Every line of the output is made by one of the formats below, in one place.
std::string Format(const char *format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

void ReportFailure(const char *path) {
  try {
    throw;
  } catch (const CannotOpenError &error) {
    std::printf("%s", error.what());
  } catch (const Error &error) {
    PrintMessage(path, error.line, error.what());
  } catch (const std::bad_alloc &) {
    PrintMessage(path, 0, "out of memory");
  } catch (const std::exception &error) {
    PrintMessage(path, 0, error.what());
  } catch (...) {
    PrintMessage(path, 0, "stopped on an unknown error");
  }
}

namespace {

// Whether text holds a control character, which would break the line it is
// printed on (a newline could even forge lines of the output).
bool HasControlCharacter(const char *text) {
  for (const char *c = text; *c; ++c)
    if (static_cast<unsigned char>(*c) < 32 || *c == 127) return true;
  return false;
}

// How Quote shows one byte of outside text.
char Shown(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 32 && u < 127 ? c : '?';
}

// Writes text quoted as Quote does, without a limit, allocating nothing.
void PutQuoted(const char *text, std::FILE *stream) {
  std::fputc('\'', stream);
  for (const char *c = text; *c; ++c) std::fputc(Shown(*c), stream);
  std::fputc('\'', stream);
}

}  // namespace

std::string Quote(std::string_view text, size_t limit) {
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < limit; ++i) out += Shown(text[i]);
  if (text.size() > limit) out += "...";
  return out + "'";
}

std::string MemoryAmount(int64_t bytes, bool round_up) {
  const int64_t MiB = int64_t{1} << 20, GiB = int64_t{1} << 30;
  const int64_t unit = bytes < 10 * GiB ? MiB : GiB;
  const int64_t amount = bytes / unit + (round_up && bytes % unit != 0);
  return std::to_string(amount) + (unit == MiB ? " MiB" : " GiB");
}

std::string Count(int64_t count, const char *singular, const char *plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

void PrintMessage(const char *path, long line, std::string_view text) {
  std::fflush(stdout);
  const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  if (!path) {
    std::fprintf(stderr, "%s: %.*s\n", program_name, size, text.data());
    return;
  }
  // A newline in the path would split the line; quote a path that holds
  // any control character, and only then, so that a plain one reads as
  // typed and costs no allocation.
  const bool plain = !HasControlCharacter(path);
  std::string quoted;
  try {
    if (!plain) quoted = Quote(path, SIZE_MAX);
  } catch (const std::bad_alloc &) {
    // no memory even for that: the same line in pieces
    flockfile(stderr);
    std::fprintf(stderr, "%s: ", program_name);
    PutQuoted(path, stderr);
    if (line > 0) std::fprintf(stderr, ":%ld", line);
    std::fprintf(stderr, ": %.*s\n", size, text.data());
    funlockfile(stderr);
    return;
  }
  const char *shown = plain ? path : quoted.c_str();
  if (line > 0)
    std::fprintf(stderr, "%s: %s:%ld: %.*s\n", program_name, shown, line, size,
                 text.data());
  else
    std::fprintf(stderr, "%s: %s: %.*s\n", program_name, shown, size,
                 text.data());
}

void IgnoreFileSizeSignal() {
  // By default a write past the file size limit kills the process; ignored,
  // the write fails with EFBIG and CloseOutput names it like any lost output.
  signal(SIGXFSZ, SIG_IGN);
}

int CloseOutput(const char *path, int status) {
  // A write that failed while the buffer was flushed midway leaves the
  // error flag set and its data in the buffer, so this flush fails again
  // with the same cause. A large write that bypassed the buffer leaves
  // nothing to flush: its cause is the errno the caller comes back with.
  const int earlier_error = errno;
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  const int flush_error = errno ? errno : earlier_error;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int close_error = errno;
  if (!lost && closed) return status;
  const int error = lost ? flush_error : close_error;
  PrintMessage(path, 0,
               std::string("cannot write to standard output: ") +
                   (error ? std::strerror(error) : "write error"));
  return 1;
}

std::string CountsLine(int32_t n, int32_t m) { return Format("%d %d\n", n, m); }

std::string EdgeLine(const Edge &edge) {
  return Format("%d %d %lld \n", edge.from, edge.to,
                static_cast<long long>(edge.weight));
}

std::string WidthLine(int64_t width) {
  return Format("Z = %lld ;\n", static_cast<long long>(width));
}

std::string PlacementLine(int32_t v, int32_t p, double value) {
  return Format("%d corresponds to %d, isBelongTo=%e\n", v, p, value);
}

std::string CrossingLine(const Edge &edge, int32_t g, double value) {
  return Format("edge from=%d to=%d k=%d, isBelongTo=%e\n", edge.from, edge.to,
                g, value);
}

void PrintReport(int64_t width,
                 const std::function<bool(ReportPlacement *)> &next_placement,
                 const std::function<bool(ReportCrossing *)> &next_crossing) {
  std::printf("\n%s", WidthLine(width).c_str());
  ReportPlacement p{};
  while (next_placement(&p))
    std::fputs(PlacementLine(p.vertex, p.position, p.value).c_str(), stdout);
  ReportCrossing c{};
  while (next_crossing(&c))
    std::fputs(CrossingLine(c.edge, c.gap, c.value).c_str(), stdout);
}

void EchoArguments(int argc, char **argv) {
  std::printf("argc = %d\n", argc);
  // An argument is quoted like a path in a message when it holds a control
  // character, and only then: the echo stays argc + 1 lines, so a newline
  // in an argument or a file name cannot write lines that read as a graph.
  // It allocates nothing, so a long argument cannot run the memory out
  // before the run has begun.
  for (int i = 0; i < argc; ++i) {
    std::printf("arg %d: ", i);
    if (HasControlCharacter(argv[i]))
      PutQuoted(argv[i], stdout);
    else
      std::fputs(argv[i], stdout);
    std::putchar('\n');
  }
}

}  // namespace quorvel
