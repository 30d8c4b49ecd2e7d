// Work cut into stretches that go on threads of their own, for the lists made after a run: each
// stretch touches only its own part, and the caller joins the parts in the order of the stretches,
// so that the result is that of one pass.

#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "engine/run_workers.h"
#include "platform/runtime.h"

namespace phrasel {

// How many stretches n items go in: one a run thread, each of at least per_stretch items, at most
// most, and at least one.
inline int32_t StretchesFor(int64_t n, int64_t per_stretch, int32_t most) {
    const int64_t by_size = per_stretch > 0 ? n / per_stretch : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(RunThreads(), by_size), 1, most));
}

// Runs job(k) for k = 0 .. count - 1: the first on the calling thread, each other on a thread of
// its own that never yields nor reports (MarkThisThreadAsWorker), and waits for them all. The
// failure of the lowest k goes on to the caller.
template <class TJob>
void RunStretchesOnThreads(int32_t count, const TJob& job) {
    if (count <= 1) {
        job(0);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    {
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<size_t>(count - 1));
        for (int32_t k = 1; k < count; ++k)
            threads.emplace_back([&job, &failures, k] {
                MarkThisThreadAsWorker();
                try {
                    job(k);
                } catch (...) {
                    failures[static_cast<size_t>(k)] = std::current_exception();
                }
            });
        try {
            job(0);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace phrasel
