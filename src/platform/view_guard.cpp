// The fault of a viewed file cut short, on POSIX signals: a handler in place
// for the run alone, and on each thread a jump back to the part it works on.
#include "platform/view_guard.h"

#include <csetjmp>
#include <csignal>

#include "platform/heap.h"
#include "platform/workers.h"

namespace {

// The part's place to jump back to; null while the thread reads no view.
thread_local sigjmp_buf *armed = nullptr;
// The view's bytes, for telling its faults from the program's own.
const char *view_from = nullptr;
const char *view_to = nullptr;
struct sigaction bus_before;

void OnBusFault(int, siginfo_t *info, void *) {
  const char *at = static_cast<const char *>(info->si_addr);
  sigjmp_buf *jump = armed;
  if (jump != nullptr && at >= view_from && at < view_to) siglongjmp(*jump, 1);
  // A fault of the program itself: the action there before takes it when
  // the same instruction faults again.
  sigaction(SIGBUS, &bus_before, nullptr);
}

struct GuardedPart {
  void (*work)(void *);
  void *part;
  bool *faulted;
};

void RunGuarded(void *given) {
  auto *guarded = static_cast<GuardedPart *>(given);
  sigjmp_buf jump;
  // The mask is saved with the place: the jump leaves the handler, whose
  // signal would stay blocked otherwise.
  if (sigsetjmp(jump, 1) == 0) {
    armed = &jump;
    guarded->work(guarded->part);
  } else {
    *guarded->faulted = true;
  }
  armed = nullptr;
}

}  // namespace

bool RunGuardedOverView(const StreamView &view, void (*work)(void *part), void *const *parts, int count, int threads,
                        bool *faulted) {
  if (count <= 0) return true;
  auto *guarded = static_cast<GuardedPart *>(HeapAlloc(sizeof(GuardedPart) * static_cast<size_t>(count)));
  auto **wrapped = static_cast<void **>(HeapAlloc(sizeof(void *) * static_cast<size_t>(count)));
  if (guarded == nullptr || wrapped == nullptr) {
    HeapFree(guarded);
    HeapFree(wrapped);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    guarded[i] = {work, parts[i], &faulted[i]};
    wrapped[i] = &guarded[i];
  }
  view_from = static_cast<const char *>(view.mapped);
  view_to = view_from + view.span;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = OnBusFault;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &action, &bus_before);
  // A thread that holds the signal back would be ended by the host at the
  // fault; the threads take the caller's mask.
  sigset_t bus, mask_before;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  pthread_sigmask(SIG_UNBLOCK, &bus, &mask_before);
  RunWorkers(RunGuarded, wrapped, count, threads);
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGBUS, &bus_before, nullptr);
  view_from = view_to = nullptr;
  HeapFree(wrapped);
  HeapFree(guarded);
  return true;
}
