/*
 * Writes typed values into a string of bytes and reads them back in the same order. Each field is
 * a mark followed by its raw value, and reading rejects a field whose mark or length does not fit.
 * Labels serve error messages only and are not stored. Headers wrap a block with its length and
 * version, and may be nested. The stream also keeps one slot of shared state per type.
 */
#include <vek/base/error.h>
#include <vek/base/stream.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "values are stored as they lie in memory");

// A field is one of these marks followed by its value.
enum class VekNoxStream::Type : char {
  kBoolean = '?',
  kByte = 'b',
  kShort = 's',
  kLong = 'l',
  kULong = 'u',
  kDouble = 'd',
  // Capital letters mark arrays. Their count is not part of the field, so the reader has to know
  // it or read it from a field before.
  kShorts = 'S',
  kLongs = 'L',
  kDoubles = 'D',
  kCharacters = 'C',
  kHeader = '{',
};

struct VekNoxStream::Slot {
  std::type_index type;
  std::shared_ptr<void> state;
};

namespace {

std::string FieldName(const char* label) { return label && *label ? VekText("field \"", label, '"') : "a field"; }

}  // namespace

VekNoxStream::VekNoxStream() = default;
VekNoxStream::VekNoxStream(std::string bytes) : bytes_(std::move(bytes)) {}
VekNoxStream::VekNoxStream(VekNoxStream&&) noexcept = default;

VekNoxStream::~VekNoxStream() {
  while (!states_.empty()) states_.pop_back();  // A later state may rest on an earlier one.
}

template <class T>
void VekNoxStream::Put(Type type, std::span<const T> values) {
  // An empty array leaves no mark at all. TakeArray likewise reads nothing for a count of 0, and
  // the two must stay in step.
  if (values.empty()) return;
  bytes_ += static_cast<char>(type);
  bytes_.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

void VekNoxStream::WriteBoolean(bool value, const char*) { Put<bool>(Type::kBoolean, {&value, 1}); }
void VekNoxStream::WriteByte(unsigned char value, const char*) { Put<unsigned char>(Type::kByte, {&value, 1}); }
void VekNoxStream::WriteShort(short value, const char*) { Put<short>(Type::kShort, {&value, 1}); }
void VekNoxStream::WriteLong(std::int32_t value, const char*) { Put<std::int32_t>(Type::kLong, {&value, 1}); }
void VekNoxStream::WriteULong(std::uint32_t value, const char*) { Put<std::uint32_t>(Type::kULong, {&value, 1}); }
void VekNoxStream::WriteDouble(double value, const char*) { Put<double>(Type::kDouble, {&value, 1}); }
void VekNoxStream::WriteShorts(std::span<const short> values, const char*) { Put(Type::kShorts, values); }
void VekNoxStream::WriteLongs(std::span<const std::int32_t> values, const char*) { Put(Type::kLongs, values); }
void VekNoxStream::WriteDoubles(std::span<const double> values, const char*) { Put(Type::kDoubles, values); }

void VekNoxStream::WriteCount(std::size_t count, const char* label) {
  // Counts are stored as signed 32-bit values, so a larger one could not be read back.
  if (count > std::size_t{std::numeric_limits<std::int32_t>::max()})
    Reject(FieldName(label) + " is too large to write");
  WriteLong(static_cast<std::int32_t>(count));
}

// "hello" takes 11 bytes: a mark and four bytes for the count, then a mark and five characters. An
// empty string is its count alone.
void VekNoxStream::WriteString(std::string_view value, const char* label) {
  WriteCount(value.size(), label);
  Put<char>(Type::kCharacters, value);
}

void VekNoxStream::Expect(Type type, std::size_t payload_bytes, const char* label) {
  // Equality is already too short, because the mark takes one byte on top of the payload: a double
  // needs 9 bytes left.
  if (GetBytesLeft() <= payload_bytes) Reject("it ends before " + FieldName(label));
  if (bytes_[position_] != static_cast<char>(type)) Reject(FieldName(label) + " has the wrong type");
  ++position_;
}

template <class T>
T VekNoxStream::Take(Type type, const char* label) {
  Expect(type, sizeof(T), label);
  T value;
  // Fields lie at any offset, so the value is copied out rather than read through a pointer that
  // may be misaligned.
  std::memcpy(&value, bytes_.data() + position_, sizeof(T));
  position_ += sizeof(T);
  return value;
}

template <class T>
std::vector<T> VekNoxStream::TakeArray(Type type, long long count, const char* label) {
  // The check comes before the vector is built, so that a damaged count can neither ask for a huge
  // allocation nor, if negative, turn into a huge size.
  CheckCount(count, label, sizeof(T));
  if (count == 0) return {};
  Expect(type, count * sizeof(T), label);
  std::vector<T> values(count);
  std::memcpy(values.data(), bytes_.data() + position_, count * sizeof(T));
  position_ += count * sizeof(T);
  return values;
}

// Read as a char, because a byte other than 0 or 1 is no valid bool; every nonzero byte counts as
// true.
bool VekNoxStream::ReadBoolean(const char* label) { return Take<char>(Type::kBoolean, label) != 0; }
unsigned char VekNoxStream::ReadByte(const char* label) { return Take<unsigned char>(Type::kByte, label); }
short VekNoxStream::ReadShort(const char* label) { return Take<short>(Type::kShort, label); }
std::int32_t VekNoxStream::ReadLong(const char* label) { return Take<std::int32_t>(Type::kLong, label); }
std::uint32_t VekNoxStream::ReadULong(const char* label) { return Take<std::uint32_t>(Type::kULong, label); }
double VekNoxStream::ReadDouble(const char* label) { return Take<double>(Type::kDouble, label); }

double VekNoxStream::ReadFinite(const char* label) {
  const double value = ReadDouble(label);
  if (!std::isfinite(value)) Reject(FieldName(label) + " is not a finite number");
  return value;
}

std::string VekNoxStream::ReadString(const char* label) {
  const std::vector<char> characters = TakeArray<char>(Type::kCharacters, ReadLong(label), label);
  return {characters.begin(), characters.end()};
}

int VekNoxStream::ReadCount(const char* label, std::size_t item_bytes) {
  const int count = ReadLong(label);
  CheckCount(count, label, item_bytes);
  return count;
}

std::vector<short> VekNoxStream::ReadShorts(long long count, const char* label) {
  return TakeArray<short>(Type::kShorts, count, label);
}

std::vector<std::int32_t> VekNoxStream::ReadLongs(long long count, const char* label) {
  return TakeArray<std::int32_t>(Type::kLongs, count, label);
}

std::vector<double> VekNoxStream::ReadDoubles(long long count, const char* label) {
  return TakeArray<double>(Type::kDoubles, count, label);
}

// Accepts a count only if that many items could still fit in the rest of the stream. With 20 bytes
// left and items of 8, a count of 2 passes and 3 is rejected. Dividing the bytes left, rather than
// multiplying the count, avoids overflow; an item size of 0 is taken as 1.
void VekNoxStream::CheckCount(long long count, const char* label, std::size_t item_bytes) const {
  if (count < 0 || static_cast<std::size_t>(count) > GetBytesLeft() / (item_bytes > 0 ? item_bytes : 1)) {
    Reject(VekText(FieldName(label), " counts ", count, " items, with ", GetBytesLeft(), " bytes left"));
  }
}

void VekNoxStream::Reject(std::string_view reason) const {
  VekThrow<VekStreamError>("StreamDamaged", VekText("the stream is damaged at byte ", position_, ": ", reason));
}

// Writes a length of 0 to hold the place until CloseWriteStreamHeader fills it in. The position
// just after it is kept as an offset, since bytes_ may move in memory as it grows.
void VekNoxStream::OpenWriteStreamHeader(short version) {
  const std::uint64_t length_to_come = 0;
  Put<std::uint64_t>(Type::kHeader, {&length_to_come, 1});
  write_starts_.push_back(bytes_.size());
  WriteShort(version);
}

void VekNoxStream::CloseWriteStreamHeader() {
  if (write_starts_.empty()) Reject("no header is open for writing");
  // The length covers all that follows the length field, the version included: a version and one
  // double give 3 + 9 = 12.
  const std::uint64_t length = bytes_.size() - write_starts_.back();
  std::memcpy(bytes_.data() + write_starts_.back() - sizeof length, &length, sizeof length);
  write_starts_.pop_back();
}

short VekNoxStream::OpenReadStreamHeader() {
  const auto length = Take<std::uint64_t>(Type::kHeader, "header");
  // Checked before the end is stored, so that closing the header can never move the position
  // beyond the stream.
  if (length > GetBytesLeft()) Reject("it ends inside a block");
  read_ends_.push_back(position_ + length);
  return ReadShort("header version");
}

void VekNoxStream::CloseReadStreamHeader() {
  if (read_ends_.empty()) Reject("no header is open for reading");
  // Jumps to the end of the block wherever reading stopped, so a reader may leave the last fields
  // of a block unread.
  position_ = read_ends_.back();
  read_ends_.pop_back();
}

// A type asked for the first time gets a null slot, which the caller can fill through the
// reference. Slots stand in the order of first request, which the destructor undoes from the back.
std::shared_ptr<void>& VekNoxStream::StateSlot(std::type_index type) {
  for (Slot& slot : states_) {
    if (slot.type == type) return slot.state;
  }
  return states_.emplace_back(Slot{type, nullptr}).state;
}
