#pragma once

// The word encoding of the renderer state capture image. Every scalar is one 8-byte little-endian
// word whatever its type; a reader takes a word only in the form its field allows, so a corrupt
// image is refused at the first field it breaks. Byte runs are a length word and the bytes;
// collections a count word (checked against the collection's bound) and their entries.
//
// Writer and Reader offer the same operations on a non-const field, so that each record's codec is
// one template used for both directions (re64/state_io_records.hpp, re64/state_capture.hpp) and the two sides cannot disagree on
// the order of the fields or on the checks applied to them. Every failure is a std::runtime_error
// raised through check, with a fixed text.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace RE64::StateIO {

// The largest image, written or read (128 MiB).
inline constexpr uint64_t FileBudget = 134217728;
// GPU memory a restore may allocate (1 GiB).
inline constexpr uint64_t GPUBudget = 1073741824;
inline constexpr uint32_t Schema = 4;
inline constexpr uint32_t OldestSchema = 1;

// Throws std::runtime_error(message) when the condition is false.
void check(bool condition, const char* message);

// Scalar fields other than enumerations; signed 8-bit values are the sample locations.
template <typename T>
concept Scalar = std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> ||
                 std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> ||
                 std::is_same_v<T, uint64_t> || std::is_same_v<T, float>;

// Enumerations carried as sign-extended 32-bit words.
template <typename T>
concept Enumeration = std::is_enum_v<T> && sizeof(T) == sizeof(int32_t);

// The word a scalar is written as.
uint64_t encodeWord(bool value);
uint64_t encodeWord(uint8_t value);
uint64_t encodeWord(int8_t value);
uint64_t encodeWord(uint16_t value);
uint64_t encodeWord(uint32_t value);
uint64_t encodeWord(int32_t value);
uint64_t encodeWord(uint64_t value);
uint64_t encodeWord(float value);
// The value of a word read for a field of that type; throws the encoding's message for a word the
// field cannot hold and leaves value alone then.
void decodeWord(uint64_t word, bool& value);
void decodeWord(uint64_t word, uint8_t& value);
void decodeWord(uint64_t word, int8_t& value);
void decodeWord(uint64_t word, uint16_t& value);
void decodeWord(uint64_t word, uint32_t& value);
void decodeWord(uint64_t word, int32_t& value);
void decodeWord(uint64_t word, uint64_t& value);
void decodeWord(uint64_t word, float& value);
// An enumeration word: the sign extension of its low 32 bits, else "Renderer enum outside field range".
int32_t decodeEnumerationWord(uint64_t word);

class Writer {
public:
    Writer() = default;

    // Refuses an append of `length` bytes that would take the image past the file budget, with the
    // context fields in the message.
    void ensure(uint64_t length) const;
    void scalar(uint64_t word);

    template <Scalar T>
    void field(T& value) {
        scalar(encodeWord(value));
    }
    template <Enumeration T>
    void enumeration(T& value) {
        scalar(encodeWord(static_cast<int32_t>(value)));
    }
    // A collection's count: refused above its bound before anything is written.
    void count(uint64_t& value, uint64_t bound);
    // A byte run: length word, then the bytes.
    void bytes(std::vector<uint8_t>& run, uint64_t bound);

    // The section and resource being written, for the budget message only.
    void setContext(const char* component, const char* resource, uint32_t address = 0, uint32_t width = 0,
                    uint32_t height = 0, uint32_t samples = 0);

    std::vector<uint8_t> image;
    const char* component = "core";
    const char* resource = "metadata";
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 0;
};

class Reader {
public:
    // The input must outlive the reader; it is never copied.
    explicit Reader(const std::vector<uint8_t>& input) : input(input) {}

    uint64_t scalarWord();
    template <Scalar T>
    void scalar(T& value) {
        decodeWord(scalarWord(), value);
    }
    template <Scalar T>
    void field(T& value) {
        scalar(value);
    }
    template <Enumeration T>
    void enumeration(T& value) {
        value = static_cast<T>(decodeEnumerationWord(scalarWord()));
    }
    void count(uint64_t& value, uint64_t bound);
    // Replaces out by the run; a length above `maximum` or the unread rest is refused.
    void bytes(std::vector<uint8_t>& out, uint64_t maximum);
    // Adds to the GPU bytes a restore allocates; past the budget is refused.
    void addGPUBytes(uint64_t size);

    uint64_t remaining() const { return input.size() - offset; }
    bool atEnd() const { return offset == input.size(); }

    const std::vector<uint8_t>& input;
    uint64_t offset = 0;
    uint64_t gpuBytes = 0;
    uint32_t schema = Schema;
};

} // namespace RE64::StateIO
