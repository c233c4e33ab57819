// Read errors made real under a text stream, with no hook in the program:
// the host's own read fails, as it would on a failing disk or a file cut on
// a network share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// A file that opens for reading and whose first read fails (EIO): the
// process's own memory from address 0, which is never mapped.
inline constexpr char UNREADABLE_FILE[] = "/proc/self/mem";

// The descriptor the next open will take (the lowest free one), so a test
// knows which one a stream it opens next reads from.
inline int NextDescriptor() {
  int fd = open("/dev/null", O_RDONLY);
  if (fd >= 0) close(fd);
  return fd;
}

// From here on every read of the descriptor fails (EBADF): it is replaced by
// one open for writing only. What the stream holds in its buffer stays.
inline bool FailReadsOn(int fd) {
  int write_only = open("/dev/null", O_WRONLY);
  if (write_only < 0) return false;
  bool done = dup2(write_only, fd) == fd;
  close(write_only);
  return done;
}
