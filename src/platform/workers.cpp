// Workers on POSIX threads. The parts are handed out through one atomic
// counter, so a thread that finishes early takes the next part, and the
// caller's own thread works too; the number of threads is what the process
// may be scheduled on, not the processors the machine has.
#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

struct Share {
  void (*work)(void *);
  void *const *parts;
  int count;
  std::atomic<int> next{0};
};

void *TakeParts(void *given) {
  Share *share = static_cast<Share *>(given);
  for (int part; (part = share->next.fetch_add(1)) < share->count;) share->work(share->parts[part]);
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

void RunWorkers(void (*work)(void *part), void *const *parts, int count, int threads) {
  if (count <= 0) return;
  Share share;
  share.work = work;
  share.parts = parts;
  share.count = count;
  int extra = (threads < count ? threads : count) - 1;
  std::vector<pthread_t> started;
  for (int i = 0; i < extra; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, TakeParts, &share) == 0) started.push_back(thread);
  }
  TakeParts(&share);
  for (pthread_t thread : started) pthread_join(thread, nullptr);
}
