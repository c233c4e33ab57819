// A few workers for a job that splits into independent parts: each part runs
// on a thread of its own, and the caller waits for them all. The viewer
// itself never uses this; the author's tools do, on large documents.
#pragma once

// How many parts are worth running at once here: the processor threads the
// program may run on, at least 1.
int WorkerThreads();

// Runs work(parts[i]) for each of the `count` parts at the same time and
// returns when all have ended. The first part runs on the calling thread; a
// part whose thread the host refuses runs there too, after it, so every part
// is always done. Nothing a part touches may be touched by another.
void RunWorkers(void (*work)(void *part), void *const *parts, int count);
