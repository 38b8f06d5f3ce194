// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a run of the real binary (LD_PRELOAD) to make one open of
// one file go wrong, as a disk or another process could:
//   QUORVEL_SHIM_PATH        the file, as the program names it
//   QUORVEL_SHIM_OPEN        which open of it goes wrong (1, 2, ...)
//   QUORVEL_SHIM_REWRITE     text the file holds from that open on
//   QUORVEL_SHIM_READ_ERROR  bytes that open reads before reads fail (EIO)
// The reader opens with open(2) and reads through fdopen(3), so these two
// are the calls to catch.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

static int opens;            // opens of the file so far
static int failing_fd = -1;  // the descriptor whose reads fail

static int Watched(const char *path) {
  const char *watched = getenv("QUORVEL_SHIM_PATH");
  return watched && path && strcmp(path, watched) == 0;
}

static int Open(const char *path, int flags, mode_t mode) {
  auto real = reinterpret_cast<int (*)(const char *, int, ...)>(
      dlsym(RTLD_NEXT, "open"));
  const char *which = getenv("QUORVEL_SHIM_OPEN");
  if (!Watched(path) || ++opens != (which ? atoi(which) : 2))
    return real(path, flags, mode);
  const char *text = getenv("QUORVEL_SHIM_REWRITE");
  if (text) {
    FILE *file = fopen(path, "w");
    if (file) {
      fputs(text, file);
      fclose(file);
    }
  }
  const int fd = real(path, flags, mode);
  if (getenv("QUORVEL_SHIM_READ_ERROR")) failing_fd = fd;
  return fd;
}

static mode_t Mode(int flags, va_list args) {
  return (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = Mode(flags, args);
  va_end(args);
  return Open(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = Mode(flags, args);
  va_end(args);
  return Open(path, flags, mode);
}

struct Budget {
  int fd;
  long left;  // bytes still read as they are
};

static ssize_t ReadSome(void *cookie, char *buffer, size_t size) {
  Budget *budget = static_cast<Budget *>(cookie);
  if (budget->left <= 0) {
    errno = EIO;
    return -1;
  }
  if (static_cast<long>(size) > budget->left)
    size = static_cast<size_t>(budget->left);
  const ssize_t got = read(budget->fd, buffer, size);
  if (got > 0) budget->left -= got;
  return got;
}

static int CloseBudget(void *cookie) {
  Budget *budget = static_cast<Budget *>(cookie);
  const int result = close(budget->fd);
  free(budget);
  return result;
}

FILE *fdopen(int fd, const char *mode) {
  auto real = reinterpret_cast<FILE *(*)(int, const char *)>(
      dlsym(RTLD_NEXT, "fdopen"));
  if (fd != failing_fd) return real(fd, mode);
  failing_fd = -1;
  Budget *budget = static_cast<Budget *>(std::malloc(sizeof *budget));
  if (!budget) return NULL;
  budget->fd = fd;
  budget->left = atol(getenv("QUORVEL_SHIM_READ_ERROR"));
  cookie_io_functions_t io = {ReadSome, NULL, NULL, CloseBudget};
  return fopencookie(budget, mode, io);
}

}  // extern "C"
