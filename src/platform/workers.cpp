#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <vector>

namespace {

struct Started {
  void (*work)(void *);
  void *part;
};

void *RunPart(void *started) {
  const Started *what = static_cast<const Started *>(started);
  what->work(what->part);
  return nullptr;
}

}  // namespace

int WorkerThreads() {
  // The threads this process may be scheduled on, which a container or a
  // task set can make fewer than the processors online.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void RunWorkers(void (*work)(void *part), void *const *parts, int count) {
  if (count <= 0) return;
  std::vector<Started> started(static_cast<size_t>(count));
  std::vector<pthread_t> threads(static_cast<size_t>(count));
  std::vector<bool> running(static_cast<size_t>(count), false);
  for (int i = 1; i < count; ++i) {
    started[i] = Started{work, parts[i]};
    running[i] = pthread_create(&threads[i], nullptr, RunPart, &started[i]) == 0;
  }
  work(parts[0]);
  for (int i = 1; i < count; ++i)
    if (!running[i]) work(parts[i]);
  for (int i = 1; i < count; ++i)
    if (running[i]) pthread_join(threads[i], nullptr);
}
