// Work cut into stretches that go on threads of their own, for the lists made after a run: each
// stretch touches only its own part, and the caller joins the parts in the order of the stretches,
// so that the result is that of one pass.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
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

// Sorts v by less, a strict order in which no two elements are equivalent (so that the order is
// that of one sort): in stretches, each on a thread of its own (the first on this one), then
// merged pairwise, round after round, the merges of a round also on threads of their own. Neither
// the sort nor the merge of such an order fails.
template <class T, class TLess>
void SortInStretches(std::vector<T>& v, TLess less, size_t stretches) {
    const size_t n = v.size();
    if (stretches <= 1 || n < 2) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<size_t> bounds(stretches + 1);
    for (size_t k = 0; k <= stretches; ++k)
        bounds[k] = n * k / stretches;
    const auto at = [](std::vector<T>& of, size_t place) { return of.begin() + static_cast<std::ptrdiff_t>(place); };
    RunStretchesOnThreads(static_cast<int32_t>(stretches), [&](int32_t k) {
        std::sort(at(v, bounds[static_cast<size_t>(k)]), at(v, bounds[static_cast<size_t>(k) + 1]), less);
    });
    std::vector<T> merged(n);
    while (bounds.size() > 2) {
        const size_t runs = bounds.size() - 1;
        RunStretchesOnThreads(static_cast<int32_t>((runs + 1) / 2), [&](int32_t pair) {
            const auto k = static_cast<size_t>(pair);
            const size_t first = bounds[2 * k];
            const size_t middle = bounds[std::min(2 * k + 1, runs)];
            const size_t last = bounds[std::min(2 * k + 2, runs)];
            std::merge(at(v, first), at(v, middle), at(v, middle), at(v, last), at(merged, first), less);
        });
        v.swap(merged);
        std::vector<size_t> next;
        for (size_t k = 0; k < bounds.size(); k += 2)
            next.push_back(bounds[k]);
        if (next.back() != n)
            next.push_back(n);
        bounds.swap(next);
    }
}

} // namespace phrasel
