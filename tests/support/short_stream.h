// Test support: a memory stream that stops taking bytes at a limit, as a full disk does.
// Header only; every test executable can include it as "tests/support/short_stream.h".
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/streams.h"

namespace phrasel::testing_support {

// Takes the part of each write that lies before byte limit and no more, so a write reaching past
// it is short (what a full disk answers). Writes over bytes already there, before the limit, are
// taken as usual.
class TFullDiskStream : public TQBMemoryStream {
public:
    explicit TFullDiskStream(size_t limit) : fLimit(limit) {}
    size_t Write(const void* buffer, size_t count) override {
        const size_t at = static_cast<size_t>(Position());
        const size_t room = fLimit > at ? fLimit - at : 0;
        return TQBMemoryStream::Write(buffer, std::min(count, room));
    }

private:
    size_t fLimit;
};

} // namespace phrasel::testing_support
