#pragma once
// The thread a derived list counts on while the walk of the lines goes on: the walk copies what
// counting a line reads into a block, hands each full block over, and the thread counts the blocks
// one by one in the order handed over, so that what is counted is what counting every line on the
// walk's thread would give. The walk copies rather than pointing at the lines, since its yields
// let the user change the lines meanwhile. The thread never yields nor reports; the first failure
// of its counting stops it counting and goes on to the caller of Finish.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace phrasel {

// TBlock has Clear() (emptied for reuse, keeping its memory).
template <class TBlock>
class TBlockCountingThread {
public:
    // count is called on the thread for each block handed over; blocks_ahead is how many full
    // blocks the walk may be ahead of it.
    TBlockCountingThread(std::function<void(const TBlock&)> count, size_t blocks_ahead)
        : fCount(std::move(count)), fBlocksAhead(blocks_ahead), fFilling(std::make_unique<TBlock>()) {
        fThread = std::thread([this] { Work(); });
    }
    ~TBlockCountingThread() {
        try {
            Finish();
        } catch (...) {
            // The failure was reported by Finish, or the walk is being abandoned.
        }
    }
    TBlockCountingThread(const TBlockCountingThread&) = delete;
    TBlockCountingThread& operator=(const TBlockCountingThread&) = delete;

    // The block the walk fills; once it is full, HandOver.
    TBlock& Block() { return *fFilling; }
    // Gives the block filled to the thread (waiting while it is far enough ahead).
    void HandOver() {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return fFull.size() < fBlocksAhead; });
        fFull.push_back(std::move(fFilling));
        if (fFree.empty()) {
            fFilling = std::make_unique<TBlock>();
        } else {
            fFilling = std::move(fFree.back());
            fFree.pop_back();
        }
        fChanged.notify_all();
    }
    // Counts what is left (the block being filled too) and ends the thread; the first failure of
    // its counting goes on to the caller. Later calls do nothing.
    void Finish() {
        if (!fThread.joinable())
            return;
        {
            std::unique_lock lock(fMutex);
            if (fFilling)
                fFull.push_back(std::move(fFilling));
            fEnding = true;
            fChanged.notify_all();
        }
        fThread.join();
        if (fFailure)
            std::rethrow_exception(std::exchange(fFailure, nullptr));
    }

private:
    void Work() {
        MarkThisThreadAsWorker();
        for (;;) {
            std::unique_ptr<TBlock> block;
            {
                std::unique_lock lock(fMutex);
                fChanged.wait(lock, [this] { return !fFull.empty() || fEnding; });
                if (fFull.empty())
                    return;
                block = std::move(fFull.front());
                fFull.pop_front();
            }
            // After a failure the rest is not counted, as a walk that failed counts no more lines.
            if (!fFailure) {
                try {
                    fCount(*block);
                } catch (...) {
                    fFailure = std::current_exception();
                }
            }
            block->Clear();
            std::unique_lock lock(fMutex);
            fFree.push_back(std::move(block));
            fChanged.notify_all();
        }
    }

    std::function<void(const TBlock&)> fCount;
    size_t fBlocksAhead;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<std::unique_ptr<TBlock>> fFull;
    std::vector<std::unique_ptr<TBlock>> fFree;
    std::unique_ptr<TBlock> fFilling;
    bool fEnding = false;
    // Set and read on the thread alone until it is joined.
    std::exception_ptr fFailure;
    std::thread fThread;
};

// Ends the thread (when there is one: TBlockCountingThread or a class with its Finish) and lets it
// go, answering its counting's failure (none: null).
template <class TThread>
std::exception_ptr EndCountingThread(std::unique_ptr<TThread>& thread) {
    std::exception_ptr failure;
    if (thread) {
        try {
            thread->Finish();
        } catch (...) {
            failure = std::current_exception();
        }
        thread.reset();
    }
    return failure;
}

} // namespace phrasel
