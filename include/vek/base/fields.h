#pragma once

#include <vek/base/output.h>
#include <vek/base/stream.h>

#include <vector>

// A record lists its stream fields once, in a template that any of the three visitors below can walk:
//
//   template <class Visitor, class Options>  // Options is const when it is written or dumped.
//   void VisitFields(Visitor& fields, Options& options) {
//     fields.Short("Mode", options.mode);
//     fields.Double("Tolerance", options.tolerance);
//   }
//
// The method gives the type in the stream; the member may be any number, bool or enumeration. A list is its count
// followed by its values.

class VekFieldWriter {
 public:
  static constexpr bool kReads = false;

  explicit VekFieldWriter(VekNoxStream& stream) : stream_(stream) {}
  VekNoxStream& GetStream() const { return stream_; }

  void Boolean(const char* label, const auto& value) { stream_.WriteBoolean(static_cast<bool>(value), label); }
  void Byte(const char* label, const auto& value) { stream_.WriteByte(static_cast<unsigned char>(value), label); }
  void Short(const char* label, const auto& value) { stream_.WriteShort(static_cast<short>(value), label); }
  void Long(const char* label, const auto& value) { stream_.WriteLong(static_cast<std::int32_t>(value), label); }
  void Double(const char* label, double value) { stream_.WriteDouble(value, label); }
  void String(const char* label, std::string_view value) { stream_.WriteString(value, label); }
  void LongList(const char* label, const std::vector<int>& values) {
    stream_.WriteCount(values.size(), label);
    stream_.WriteLongs(values, label);
  }
  void DoubleList(const char* label, const std::vector<double>& values) {
    stream_.WriteCount(values.size(), label);
    stream_.WriteDoubles(values, label);
  }

 private:
  VekNoxStream& stream_;
};

class VekFieldReader {
 public:
  static constexpr bool kReads = true;

  explicit VekFieldReader(VekNoxStream& stream) : stream_(stream) {}
  VekNoxStream& GetStream() const { return stream_; }

  void Boolean(const char* label, auto& value) { Assign(value, stream_.ReadBoolean(label)); }
  void Byte(const char* label, auto& value) { Assign(value, stream_.ReadByte(label)); }
  void Short(const char* label, auto& value) { Assign(value, stream_.ReadShort(label)); }
  void Long(const char* label, auto& value) { Assign(value, stream_.ReadLong(label)); }
  void Double(const char* label, double& value) { value = stream_.ReadFinite(label); }
  void String(const char* label, std::string& value) { value = stream_.ReadString(label); }
  void LongList(const char* label, std::vector<int>& values) {
    values = stream_.ReadLongs(stream_.ReadLong(label), label);
  }
  void DoubleList(const char* label, std::vector<double>& values) {
    values = stream_.ReadDoubles(stream_.ReadLong(label), label);
  }

 private:
  template <class T>
  static void Assign(T& member, auto value) {
    member = static_cast<T>(value);
  }

  VekNoxStream& stream_;
};

/// Prints "label = value", a field a line.
class VekFieldDumper {
 public:
  static constexpr bool kReads = false;

  explicit VekFieldDumper(VekNoxOutput& output) : output_(output) {}
  VekNoxOutput& GetOutput() const { return output_; }

  void Boolean(const char* label, const auto& value) { Line(label, static_cast<bool>(value)); }
  void Byte(const char* label, const auto& value) { Line(label, static_cast<int>(value)); }
  void Short(const char* label, const auto& value) { Line(label, static_cast<int>(value)); }
  void Long(const char* label, const auto& value) { Line(label, static_cast<int>(value)); }
  void Double(const char* label, double value) { Line(label, value); }
  void String(const char* label, std::string_view value) { Line(label, value); }
  void LongList(const char* label, const std::vector<int>& values) { List(label, values); }
  void DoubleList(const char* label, const std::vector<double>& values) { List(label, values); }

 private:
  void Line(const char* label, const auto& value) { output_ << label << " = " << value << '\n'; }
  void List(const char* label, const auto& values) {
    output_ << label << " =";
    for (const auto& value : values) output_ << ' ' << value;
    output_ << '\n';
  }

  VekNoxOutput& output_;
};
