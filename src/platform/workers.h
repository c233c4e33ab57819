// A few workers for a job that splits into independent parts: the parts are
// shared out among a few threads, each taking the next part not yet taken
// when it is done with one, and the caller waits for them all. The author's
// tools use it on large documents, and the look-up of a name far into a
// large index file.
#pragma once

// How many threads are worth running at once here: the processor threads
// the program may run on, at least 1.
int WorkerThreads();

// Runs work(parts[i]) for each of the `count` parts, on at most `threads`
// threads at once (the calling thread one of them), and returns when all
// have ended. Where the host refuses a thread, the others do its share, so
// every part is always done. Nothing a part touches may be touched by
// another.
void RunWorkers(void (*work)(void *part), void *const *parts, int count, int threads);

// The same on threads of their own, the caller's thread left to its own
// work meanwhile: WaitWorkers returns when all parts have ended and frees
// the run. Where the host refuses every thread (or memory for the run), the
// parts are done before StartWorkers returns.
struct WorkerRun;
WorkerRun *StartWorkers(void (*work)(void *part), void *const *parts, int count, int threads);
void WaitWorkers(WorkerRun *run);
