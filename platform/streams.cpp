/*
 * Gives memory and file streams one set of checked operations, and converts numbers to and from
 * the ten-byte x87 form. Read and Write may transfer less than asked; ReadBuffer and WriteBuffer
 * turn a shortfall into an EStreamError through Fail, which puts the stream's name in front. The
 * file stream keeps its own fPosition and hands it to pread and pwrite, so the kernel's file
 * offset plays no part. Small file reads go through a single read buffer, large ones pass it by,
 * and a write discards what it holds.
 */
#include "platform/streams.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/files.h"

namespace phrasel {

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// pread and pwrite move at most this much at once on Linux.
constexpr size_t kMaxTransfer = 0x40000000;

// Biased exponent and explicit-integer-bit mantissa of the x87 form; the value of a normal number is
// mantissa * 2^(exponent - kExtendedShift).
constexpr int kExtendedShift = 16383 + 63;
constexpr int kExtendedMaxExponent = 0x7FFF;
constexpr uint64_t kIntegerBit = 0x8000000000000000ULL;

// The first 8 bytes are the mantissa, the last 2 the sign bit and a 15-bit exponent. For 1.0 the
// exponent is 16383 and the mantissa 2^63, so the result is 2^63 * 2^(16383 - 16446) = 1.
template <typename TFloat> TFloat FloatFromExtendedBytes(const uint8_t bytes[kExtendedSize]) {
    uint64_t mantissa;
    uint16_t sign_exponent;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    const bool negative = (sign_exponent & 0x8000) != 0;
    const int exponent = sign_exponent & 0x7FFF;
    TFloat value;
    if (exponent == kExtendedMaxExponent) {
        // Infinity when only the integer bit may be set, else NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<TFloat>::infinity()
                                     : std::numeric_limits<TFloat>::quiet_NaN();
    } else if (exponent == 0) {
        // Exponent 0 marks zero and the denormals, which scale as if the exponent were 1.
        value = std::ldexp(static_cast<TFloat>(mantissa), 1 - kExtendedShift);
    } else if ((mantissa & kIntegerBit) == 0) {
        value = std::numeric_limits<TFloat>::quiet_NaN(); // an "unnormal": not a valid number
    } else {
        // ldexp gives an infinity or zero when the value leaves TFloat's range; no overflow.
        value = std::ldexp(static_cast<TFloat>(mantissa), exponent - kExtendedShift);
    }
    // The sign is applied last, so negative zero and negative infinity come out right as well.
    return negative ? -value : value;
}

} // namespace

void ExtendedBytesFromLongDouble(long double v, uint8_t bytes[kExtendedSize]) {
    // signbit, unlike a test for v < 0, also catches negative zero.
    uint16_t sign_exponent = std::signbit(v) ? 0x8000 : 0;
    uint64_t mantissa = 0;
    if (std::isnan(v)) {
        sign_exponent |= kExtendedMaxExponent;
        // Sets the integer bit and the one below it. With the integer bit alone the reader would
        // take the pattern for an infinity.
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(v)) {
        sign_exponent |= kExtendedMaxExponent;
        mantissa = kIntegerBit;
    } else if (v != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(v), &e); // |v| = m * 2^e, 0.5 <= m < 1
        // m is at least 0.5 and below 1, so m * 2^64 fits 64 bits with the integer bit set. For
        // 1.0, m is 0.5 and e is 1: the mantissa is 2^63 and biased is 1 - 64 + 16446 = 16383.
        mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
        int biased = e - 64 + kExtendedShift;
        if (biased >= kExtendedMaxExponent) {
            biased = kExtendedMaxExponent;
            mantissa = kIntegerBit;
        } else if (biased <= 0) {
            // A biased exponent of 0 already shifts by one, because field 0 scales like field 1.
            // Shifting a 64-bit number by 64 or more is undefined, so such tiny values become zero
            // explicitly.
            const int shift = 1 - biased; // a denormal of the extended form
            mantissa = shift >= 64 ? 0 : mantissa >> shift;
            biased = 0;
        }
        sign_exponent |= static_cast<uint16_t>(biased);
    }
    std::memcpy(bytes, &mantissa, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
}

long double LongDoubleFromExtendedBytes(const uint8_t bytes[kExtendedSize]) {
    return FloatFromExtendedBytes<long double>(bytes);
}

// The cast to double rounds the 64-bit mantissa to 53 bits before the scaling.
double DoubleFromExtendedBytes(const uint8_t bytes[kExtendedSize]) {
    return FloatFromExtendedBytes<double>(bytes);
}

// ---- TQBStream -------------------------------------------------------------------------------

UnicodeString StreamProblemText(const std::exception &e, UnicodeStringView name) {
    return StreamProblemText(UTF8ToUnicode(e.what()), name);
}

// Undoes the prefix that Fail adds, for callers that show the name themselves: "a.txt: short
// write" with the name "a.txt" gives "short write". A text that is nothing but the prefix stays
// whole.
UnicodeString StreamProblemText(UnicodeStringView problem, UnicodeStringView name) {
    UnicodeString text(problem);
    if (!name.empty() && text.size() > name.size() + 2 && text.compare(0, name.size(), name) == 0 &&
        text.compare(name.size(), 2, u": ") == 0)
        text.erase(0, name.size() + 2);
    return text;
}

// Both paths throw. Callers count on that and carry on after their check without a return.
void TQBStream::Fail(const std::string &message) const {
    const UnicodeString name = Name();
    if (name.empty())
        throw EStreamError(message);
    throw EStreamError(UnicodeToUTF8(name) + ": " + message);
}

// The target may equal the size but not pass it: with size 100, offset -10 from soEnd gives 90 and
// offset 1 is refused. The check comes before SetPosition, so a refused seek leaves the position
// alone.
int64_t TQBStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        base = 0;
        break;
    case TSeekOrigin::soCurrent:
        base = Position();
        break;
    case TSeekOrigin::soEnd:
        base = Size();
        break;
    }
    const int64_t size = Size();
    // base is within 0..size, so the sum stays in range when offset is within -size..size.
    if (offset < -size || offset > size || base + offset < 0 || base + offset > size)
        Fail("seek outside the data (offset " + std::to_string(offset) + " from " + std::to_string(base) +
             ", size " + std::to_string(size) + ")");
    SetPosition(base + offset);
    return base + offset;
}

int64_t TQBStream::BytesLeft() const {
    const int64_t left = Size() - Position();
    // A position past the end counts as nothing left. The memory stream casts this result to
    // size_t, where a negative number would turn huge.
    return left > 0 ? left : 0;
}

bool TQBStream::CountFits(int64_t count, int64_t element_size) const {
    if (count < 0 || element_size <= 0)
        return false;
    // Dividing avoids the overflow that count * element_size could cause. With 10 bytes left and
    // elements of 4, two fit and a count of 3 is refused.
    return count <= BytesLeft() / element_size;
}

void TQBStream::CheckCountFits(int64_t count, int64_t element_size, const char *what) const {
    if (!CountFits(count, element_size))
        Fail(std::string("corrupt count of ") + what + ": " + std::to_string(count) + " of " +
             std::to_string(element_size) + " bytes with " + std::to_string(BytesLeft()) +
             " bytes left at offset " + std::to_string(Position()));
}

void TQBStream::ReadBuffer(void *buffer, size_t count) {
    // Noted before Read moves the position, so the message gives the start of the failed read.
    // After a short read the position stays behind the bytes that came.
    const int64_t at = Position();
    const size_t got = count ? Read(buffer, count) : 0;
    if (got != count)
        Fail("the data ends too soon, cut short or damaged (at offset " + std::to_string(at) + ": needed " +
             std::to_string(count) + " bytes, " + std::to_string(got) + " came)");
}

void TQBStream::WriteBuffer(const void *buffer, size_t count) {
    const int64_t at = Position();
    const size_t put = count ? Write(buffer, count) : 0;
    if (put != count)
        Fail("short write at offset " + std::to_string(at) + ": " + std::to_string(put) + " of " +
             std::to_string(count) + " bytes written");
}

std::string TQBStream::ReadBytes(int64_t count) {
    // Refuses a negative or oversized count before the string is allocated.
    CheckCountFits(count, 1, "bytes");
    std::string bytes(static_cast<size_t>(count), '\0');
    ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

long double TQBStream::ReadExtended() {
    uint8_t bytes[kExtendedSize];
    ReadBuffer(bytes, kExtendedSize);
    return LongDoubleFromExtendedBytes(bytes);
}

double TQBStream::ReadExtendedAsDouble() {
    uint8_t bytes[kExtendedSize];
    ReadBuffer(bytes, kExtendedSize);
    return DoubleFromExtendedBytes(bytes);
}

void TQBStream::WriteExtended(long double v) {
    uint8_t bytes[kExtendedSize];
    ExtendedBytesFromLongDouble(v, bytes);
    WriteBuffer(bytes, kExtendedSize);
}

// ---- TQBMemoryStream -------------------------------------------------------------------------

size_t TQBMemoryStream::Read(void *buffer, size_t count) {
    const size_t left = static_cast<size_t>(BytesLeft());
    const size_t n = std::min(count, left);
    if (n) {
        std::memcpy(buffer, fData.data() + fPosition, n);
        fPosition += static_cast<int64_t>(n);
    }
    return n;
}

size_t TQBMemoryStream::Write(const void *buffer, size_t count) {
    if (!count)
        return 0;
    const size_t at = static_cast<size_t>(fPosition);
    // Written as a subtraction because at + count could wrap round and slip past the limit.
    if (count > fData.max_size() - at)
        Fail("memory stream too large");
    // Grows only for the part beyond the end: 4 bytes written at position 8 of 10 replace two and
    // make the size 12. The copy must follow, since resizing may move the data.
    if (at + count > fData.size())
        fData.resize(at + count);
    std::memcpy(fData.data() + at, buffer, count);
    fPosition += static_cast<int64_t>(count);
    return count;
}

std::string TQBMemoryStream::TakeBytes() {
    std::string bytes = std::move(fData);
    // A moved-from string has unspecified contents, so it is cleared explicitly, and the position
    // goes back to 0 with it.
    Clear();
    return bytes;
}

void TQBMemoryStream::Clear() {
    fData.clear();
    fPosition = 0;
}

// ---- TQBFileStream ---------------------------------------------------------------------------

TQBFileStream::TQBFileStream(UnicodeStringView file_name, TQBFileMode mode) : fName(file_name) {
    int flags = O_CLOEXEC | O_NONBLOCK; // non-blocking only while opening: a FIFO must not hang us
    switch (mode) {
    case TQBFileMode::fmOpenRead:
        flags |= O_RDONLY;
        break;
    case TQBFileMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case TQBFileMode::fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    }
    const std::filesystem::path path = PathFromUnicode(file_name);
    // A signal can interrupt the call before the file is open; that is no failure, so it is tried
    // again.
    do
        fHandle = ::open(path.c_str(), flags, 0666);
    while (fHandle < 0 && errno == EINTR);
    if (fHandle < 0)
        Fail("can't be opened: " + ErrnoText(errno));
    struct stat info {};
    std::string problem;
    // Examines the opened handle rather than the path, so the answer is about the very file that
    // will be read. The text is built before close, which may change errno.
    if (::fstat(fHandle, &info) != 0)
        problem = "can't be opened: " + ErrnoText(errno);
    else if (!S_ISREG(info.st_mode))
        problem = "is not a regular file";
    if (!problem.empty()) {
        ::close(fHandle);
        // The destructor does not run when a constructor throws, so the handle has to be closed
        // here before Fail.
        fHandle = -1;
        Fail(problem);
    }
    ::fcntl(fHandle, F_SETFL, ::fcntl(fHandle, F_GETFL) & ~O_NONBLOCK);
    fSize = info.st_size;
}

TQBFileStream::~TQBFileStream() {
    if (fHandle >= 0)
        ::close(fHandle);
}

// Leaves fPosition where it is; callers advance it themselves. A result of 0 for a non-zero count
// means the end of the file.
size_t TQBFileStream::PreadAtPosition(void *buffer, size_t count) const {
    ssize_t got;
    do
        got = ::pread(fHandle, buffer, std::min(count, kMaxTransfer), fPosition);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        Fail("read error at offset " + std::to_string(fPosition) + ": " + ErrnoText(errno));
    return static_cast<size_t>(got);
}

size_t TQBFileStream::ReadDirect(void *buffer, size_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    // One pread may bring less than asked, if only because of kMaxTransfer, so this goes on until
    // the request is met or the file ends.
    while (done < count) {
        const size_t got = PreadAtPosition(out + done, count - done);
        if (got == 0)
            break; // end of the file
        done += got;
        fPosition += static_cast<int64_t>(got);
    }
    return done;
}

size_t TQBFileStream::Read(void *buffer, size_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < count) {
        // The buffer mirrors the file from fBufferStart for fBufferLength bytes. As it is matched
        // by position, it stays usable after a seek, and a request that straddles its end takes
        // the first part here.
        if (fPosition >= fBufferStart && fPosition < fBufferStart + static_cast<int64_t>(fBufferLength)) {
            const size_t offset = static_cast<size_t>(fPosition - fBufferStart);
            const size_t n = std::min(count - done, fBufferLength - offset);
            std::memcpy(out + done, fBuffer.data() + offset, n);
            done += n;
            fPosition += static_cast<int64_t>(n);
            continue;
        }
        const size_t want = count - done;
        // A remainder of at least a whole buffer goes straight into the caller's memory, saving a
        // copy. ReadDirect has then met the request or reached the end, so the loop is over either
        // way.
        if (want >= kBufferSize) {
            done += ReadDirect(out + done, want);
            break;
        }
        if (fBuffer.size() != kBufferSize)
            fBuffer.resize(kBufferSize);
        const size_t got = PreadAtPosition(fBuffer.data(), kBufferSize);
        if (got == 0)
            break; // end of the file
        // Refilling does not move fPosition; the next turn of the loop finds it inside the buffer
        // and copies from there.
        fBufferStart = fPosition;
        fBufferLength = got;
    }
    return done;
}

size_t TQBFileStream::Write(const void *buffer, size_t count) {
    const auto *in = static_cast<const uint8_t *>(buffer);
    fBufferLength = 0; // the read buffer may hold bytes that this write replaces
    size_t done = 0;
    while (done < count) {
        ssize_t put;
        do
            put = ::pwrite(fHandle, in + done, std::min(count - done, kMaxTransfer), fPosition);
        while (put < 0 && errno == EINTR);
        if (put < 0)
            Fail("write error at offset " + std::to_string(fPosition) + ": " + ErrnoText(errno));
        // No progress without an error ends the loop; the smaller result lets WriteBuffer report a
        // short write.
        if (put == 0)
            break;
        done += static_cast<size_t>(put);
        fPosition += put;
    }
    // Overwriting inside the file leaves the size alone; only a write that ends past the old end
    // raises it.
    fSize = std::max(fSize, fPosition);
    return done;
}

} // namespace phrasel
