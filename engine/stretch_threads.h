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

// Where the first d elements of the merge of the sorted a and b end in a (the rest of them being
// b's first ones), for less a strict order in which no two elements are equivalent.
template <class TIter, class TLess>
size_t MergeSplit(TIter a, size_t a_size, TIter b, size_t b_size, size_t d, const TLess& less) {
    size_t low = d > b_size ? d - b_size : 0;
    size_t high = std::min(d, a_size);
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (less(a[static_cast<std::ptrdiff_t>(mid)], b[static_cast<std::ptrdiff_t>(d - mid - 1)]))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Sorts v by less, a strict order in which no two elements are equivalent (so that the order is
// that of one sort): in stretches, each on a thread of its own (the first on this one), then
// merged pairwise, round after round, the merges of a round also on threads of their own; when a
// round has fewer merges than stretches, each merge is cut into pieces of its output (at the
// places MergeSplit finds), one a thread. Neither the sort nor the merge of such an order fails.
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
        const size_t pairs = (runs + 1) / 2;
        const size_t pieces = std::max<size_t>(1, stretches / pairs);
        RunStretchesOnThreads(static_cast<int32_t>(pairs * pieces), [&](int32_t job) {
            const size_t k = static_cast<size_t>(job) / pieces;
            const size_t piece = static_cast<size_t>(job) % pieces;
            const size_t first = bounds[2 * k];
            const size_t middle = bounds[std::min(2 * k + 1, runs)];
            const size_t last = bounds[std::min(2 * k + 2, runs)];
            const size_t from = (last - first) * piece / pieces;
            const size_t to = (last - first) * (piece + 1) / pieces;
            const auto split = [&](size_t d) {
                return MergeSplit(at(v, first), middle - first, at(v, middle), last - middle, d, less);
            };
            const size_t a_from = split(from);
            const size_t a_to = split(to);
            std::merge(at(v, first + a_from), at(v, first + a_to), at(v, middle + (from - a_from)),
                       at(v, middle + (to - a_to)), at(merged, first + from), less);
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
