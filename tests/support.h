// Helpers shared by the tests: temporary graph files and runs of the binary.
#ifndef QUORVEL_TESTS_SUPPORT_H
#define QUORVEL_TESTS_SUPPORT_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace quorvel_test {

// A file in a fresh temporary folder, removed with it at the end.
class TempFile {
 public:
  explicit TempFile(const std::string &contents, const char *name = "graph.txt") {
    char dir[] = "/tmp/quorvel-test-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/" + name;
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~TempFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &path() const { return path_; }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct RunResult {
  std::string out, err;
  int status = -1;  // exit status, or -1 when the process was killed
  int signal = 0;   // the signal that ended it, if any
};

// Runs the program with the given arguments (argv[0] is the binary's path),
// standard output and standard error each to a file of their own.
inline RunResult RunQuorvel(const std::vector<std::string> &args,
                            const char *binary = QUORVEL_BINARY) {
  char dir[] = "/tmp/quorvel-run-XXXXXX";
  const std::string d = mkdtemp(dir);
  const std::string out = d + "/out", err = d + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char *> argv{const_cast<char *>(binary)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  RunResult result;
  pid_t pid;
  if (posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  rmdir(d.c_str());
  return result;
}

// The program's own report: the lines from the empty line before the
// objective line on, without GLPK's progress messages before it.
inline std::string Report(const std::string &out) {
  const size_t at = out.find("\n\nZ = ");
  return at == std::string::npos ? "" : out.substr(at + 1);
}

// The program's own lines before the solver starts: everything up to the
// element-count line, which is the first line GLPK's banner follows.
inline std::string Preamble(const std::string &out) {
  const size_t at = out.find("GLPK ");
  return at == std::string::npos ? out : out.substr(0, at);
}

}  // namespace quorvel_test

#endif  // QUORVEL_TESTS_SUPPORT_H
