#pragma once
// The one stream abstraction of the program: TQBStream with a memory stream and a file stream, and
// bounds-checked little-endian readers and writers on top of it.
//
// Error model. The raw primitives Read and Write answer how many bytes they moved (fewer at the end
// of the data, or when a file write fails); everything built on them (ReadBuffer, the typed readers
// and writers, the stream pieces) throws EStreamError on a short read or write, so that a short read
// is never a silent zero. A method that answers a Boolean catches these exceptions inside and
// answers False, leaving the object as it was before the call.
//
// Every count read from a stream is checked with CountFits (or CheckCountFits) against the bytes
// left before anything is allocated for it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace phrasel {

// The typed writers store values as they lie in memory.
static_assert(std::endian::native == std::endian::little, "streams assume a little-endian host");

// A short read or write, a corrupt count, a seek outside the data, or a file that can't be opened.
// what() is UTF-8 and names the stream (the file) when it has a name.
class EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const std::string &message) : std::runtime_error(message) {}
};

// What went wrong, from an exception that a stream of file name threw, without the name the
// stream puts in front: for a message that names the file itself.
UnicodeString StreamProblemText(const std::exception &e, UnicodeStringView name);
// The same for a problem text kept from such an exception.
UnicodeString StreamProblemText(UnicodeStringView problem, UnicodeStringView name);

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TQBStream {
public:
    virtual ~TQBStream() = default;
    TQBStream() = default;
    TQBStream(const TQBStream &) = delete;
    TQBStream &operator=(const TQBStream &) = delete;

    // Reads up to count bytes at the position; answers how many came (fewer only at the end).
    virtual size_t Read(void *buffer, size_t count) = 0;
    // Writes count bytes at the position, extending the data past its end; answers how many were
    // written (fewer only when the file system refuses).
    virtual size_t Write(const void *buffer, size_t count) = 0;
    virtual int64_t Position() const = 0;
    virtual int64_t Size() const = 0;
    // Moves the position; the new position must lie within 0..Size(), else EStreamError. Answers
    // the new position.
    int64_t Seek(int64_t offset, TSeekOrigin origin = TSeekOrigin::soBeginning);
    // The name used in error messages: the file name, empty for a memory stream.
    virtual UnicodeString Name() const { return {}; }

    int64_t BytesLeft() const;
    // True when count elements of element_size bytes can still be read: count is not negative and
    // count * element_size <= BytesLeft(). Test every count read from a stream before allocating.
    bool CountFits(int64_t count, int64_t element_size) const;
    // Throws EStreamError (naming what) when CountFits is false.
    void CheckCountFits(int64_t count, int64_t element_size, const char *what) const;

    // Exactly count bytes, or EStreamError.
    void ReadBuffer(void *buffer, size_t count);
    void WriteBuffer(const void *buffer, size_t count);
    // Exactly count raw bytes (checked against the bytes left first), or EStreamError.
    std::string ReadBytes(int64_t count);
    void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), bytes.size()); }

    int8_t ReadInt8() { return ReadValue<int8_t>(); }
    uint8_t ReadUInt8() { return ReadValue<uint8_t>(); }
    int16_t ReadInt16() { return ReadValue<int16_t>(); }
    uint16_t ReadUInt16() { return ReadValue<uint16_t>(); }
    int32_t ReadInt32() { return ReadValue<int32_t>(); }
    uint32_t ReadUInt32() { return ReadValue<uint32_t>(); }
    int64_t ReadInt64() { return ReadValue<int64_t>(); }
    float ReadSingle() { return ReadValue<float>(); }
    double ReadDouble() { return ReadValue<double>(); }
    // One byte; any value but 0 is True.
    bool ReadBoolean() { return ReadUInt8() != 0; }
    // The 10-byte x87 extended form.
    long double ReadExtended();
    // The 10-byte form converted to double: values beyond the double range become infinities,
    // values below it zero or denormals, NaNs stay NaN.
    double ReadExtendedAsDouble();

    void WriteInt8(int8_t v) { WriteBuffer(&v, 1); }
    void WriteUInt8(uint8_t v) { WriteBuffer(&v, 1); }
    void WriteInt16(int16_t v) { WriteBuffer(&v, 2); }
    void WriteUInt16(uint16_t v) { WriteBuffer(&v, 2); }
    void WriteInt32(int32_t v) { WriteBuffer(&v, 4); }
    void WriteUInt32(uint32_t v) { WriteBuffer(&v, 4); }
    void WriteInt64(int64_t v) { WriteBuffer(&v, 8); }
    void WriteSingle(float v) { WriteBuffer(&v, 4); }
    void WriteDouble(double v) { WriteBuffer(&v, 8); }
    // One byte, 1 for True and 0 for False.
    void WriteBoolean(bool v) { WriteUInt8(v ? 1 : 0); }
    void WriteExtended(long double v);

    // Throws EStreamError with "name: message" (the message alone for an unnamed stream).
    [[noreturn]] void Fail(const std::string &message) const;

protected:
    // Sets the position; the caller has checked 0 <= position <= Size().
    virtual void SetPosition(int64_t position) = 0;

private:
    template <typename T> T ReadValue() {
        T value;
        ReadBuffer(&value, sizeof value);
        return value;
    }
};

// Size of the x87 extended form in a file.
inline constexpr size_t kExtendedSize = 10;
// The 10-byte x87 form of a value and back. The conversions never overflow: a value outside the
// target's range becomes an infinity.
void ExtendedBytesFromLongDouble(long double v, uint8_t bytes[kExtendedSize]);
long double LongDoubleFromExtendedBytes(const uint8_t bytes[kExtendedSize]);
double DoubleFromExtendedBytes(const uint8_t bytes[kExtendedSize]);

// A stream over bytes in memory. Writers of files build their bytes here and then save them with
// WriteFileAtomically (platform/files.h), so that a failed save keeps the old file.
class TQBMemoryStream : public TQBStream {
public:
    TQBMemoryStream() = default;
    explicit TQBMemoryStream(std::string bytes) : fData(std::move(bytes)) {}

    size_t Read(void *buffer, size_t count) override;
    size_t Write(const void *buffer, size_t count) override;
    int64_t Position() const override { return fPosition; }
    int64_t Size() const override { return static_cast<int64_t>(fData.size()); }

    const std::string &Bytes() const { return fData; }
    // Hands the bytes over and leaves the stream empty.
    std::string TakeBytes();
    void Clear();

protected:
    void SetPosition(int64_t position) override { fPosition = position; }

private:
    std::string fData;
    int64_t fPosition = 0;
};

enum class TQBFileMode : uint8_t {
    fmOpenRead,      // an existing regular file, read only
    fmCreate,        // created, or emptied when it exists; read and write
    fmOpenReadWrite, // an existing regular file, read and write
};

// A stream over a file. Opening throws EStreamError naming the file and the reason, and so do Read
// and Write when the file system reports an error (the end of the file is not an error: Read then
// answers fewer bytes). Reads are buffered; writes go straight to the file, so a failed write is
// reported by the write itself and nothing waits in a buffer when the stream is destroyed.
class TQBFileStream : public TQBStream {
public:
    TQBFileStream(UnicodeStringView file_name, TQBFileMode mode);
    ~TQBFileStream() override;

    size_t Read(void *buffer, size_t count) override;
    // Reads up to count bytes at the position straight into buffer, never through the read buffer
    // (which keeps what it holds): for a caller that reads whole pieces into memory of its own.
    // Answers how many came (fewer only at the end of the file); a read error throws as in Read.
    size_t ReadDirect(void* buffer, size_t count);
    size_t Write(const void *buffer, size_t count) override;
    int64_t Position() const override { return fPosition; }
    int64_t Size() const override { return fSize; }
    UnicodeString Name() const override { return fName; }
    // The descriptor of the open file (to ask about the file itself, never to read or write it).
    int Handle() const { return fHandle; }

protected:
    void SetPosition(int64_t position) override { fPosition = position; }

private:
    // One positioned read of at most count bytes at fPosition (retried when interrupted); 0 at the
    // end of the file; a read error throws.
    size_t PreadAtPosition(void *buffer, size_t count) const;
    static constexpr size_t kBufferSize = 64 * 1024;

    UnicodeString fName;
    int fHandle = -1;
    int64_t fPosition = 0;
    int64_t fSize = 0;
    // Read buffer: the file bytes fBufferStart .. fBufferStart + fBufferLength.
    std::string fBuffer;
    int64_t fBufferStart = 0;
    size_t fBufferLength = 0;
};

} // namespace phrasel
