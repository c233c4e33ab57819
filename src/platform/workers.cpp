// Workers on POSIX threads. The parts are handed out through one atomic
// counter, so a thread that finishes early takes the next part, and the
// caller's own thread works too; the number of threads is what the process
// may be scheduled on, not the processors the machine has.
#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <new>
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
  // Each fetch_add yields a different index, so no part runs twice; with 3 parts, a thread that
  // draws 3 or more stops.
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

struct WorkerRun {
  Share share;
  std::vector<pthread_t> started;
};

WorkerRun *StartWorkers(void (*work)(void *part), void *const *parts, int count, int threads) {
  WorkerRun *run = new (std::nothrow) WorkerRun;
  if (run == nullptr) {
    RunWorkers(work, parts, count, 1);
    return nullptr;
  }
  run->share.work = work;
  run->share.parts = parts;
  run->share.count = count;
  int wanted = threads < count ? threads : count;
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, TakeParts, &run->share) == 0) run->started.push_back(thread);
  }
  if (run->started.empty()) {
    TakeParts(&run->share);
    delete run;
    return nullptr;
  }
  return run;
}

void WaitWorkers(WorkerRun *run) {
  if (run == nullptr) return;
  for (pthread_t thread : run->started) pthread_join(thread, nullptr);
  delete run;
}

void RunWorkers(void (*work)(void *part), void *const *parts, int count, int threads) {
  if (count <= 0) return;
  Share share;
  share.work = work;
  share.parts = parts;
  share.count = count;
  // The caller takes one place: 8 threads for 3 parts start 2 more, and a limit of 1 or less
  // starts none.
  int extra = (threads < count ? threads : count) - 1;
  std::vector<pthread_t> started;
  for (int i = 0; i < extra; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, TakeParts, &share) == 0) started.push_back(thread);
  }
  TakeParts(&share);
  for (pthread_t thread : started) pthread_join(thread, nullptr);
}
