#pragma once

#include <vek/base/fields.h>
#include <vek/math/axis.h>
#include <vek/math/value_stream.h>
#include <vek/topology/replay/loader.h>

namespace korvex::services {

inline std::string DescribeValue(const VekMathVector& vector) {
  return VekText("(", vector.x, ", ", vector.y, ", ", vector.z, ")");
}
inline std::string DescribeValue(const VekMathPoint& point) { return DescribeValue(point - VekMathPoint()); }
inline std::string DescribeValue(const VekMathPlane& plane) {
  return VekText(DescribeValue(plane.GetOrigin()), " ", DescribeValue(plane.GetFirstDirection()), " ",
                 DescribeValue(plane.GetSecondDirection()));
}
inline std::string DescribeValue(const VekMathAxis& axis) {
  return VekText(DescribeValue(axis.GetPlane()), " ", DescribeValue(axis.GetThirdDirection()));
}

/// A field writer or reader (see vek/base/fields.h) that also traces each field, and that takes objects by their tag.
template <class Fields>
class TracedFields {
 public:
  static constexpr bool kReads = Fields::kReads;

  explicit TracedFields(VekNoxStream& stream) : fields_(stream) {}
  VekNoxStream& GetStream() const { return fields_.GetStream(); }

  void Boolean(const char* label, auto&& value) {
    fields_.Boolean(label, value);
    Trace("(boolean)", static_cast<bool>(value), label);
  }
  void Byte(const char* label, auto&& value) {
    fields_.Byte(label, value);
    Trace("(uchar)  ", static_cast<int>(value), label);
  }
  void Short(const char* label, auto&& value) {
    fields_.Short(label, value);
    Trace("(short)  ", static_cast<short>(value), label);
  }
  void Long(const char* label, auto&& value) {
    fields_.Long(label, value);
    Trace("(long)   ", static_cast<int>(value), label);
  }
  void Double(const char* label, auto&& value) {
    fields_.Double(label, value);
    Trace("(double) ", value, label);
  }

  void String(const char* label, auto&& value) {
    fields_.String(label, value);
    Trace("(string) ", value, label);
  }
  /// A point, a direction, an axis or a plane.
  template <class T>
  void Value(const char* label, T& value) {
    if constexpr (kReads) {
      VekRead(GetStream(), value);
    } else {
      VekWrite(GetStream(), value);
    }
    Trace(std::is_same_v<T, VekMathDirection> ? "(vector) " : "(point)  ", DescribeValue(value), label);
  }

  /// The tag of an object that is in the stream already. A tag of another class, or an unknown one, reads as null.
  template <class T>
  void Object(const char* label, const VekRef<T>& object) requires(!kReads) {
    Long(label, object ? object->GetPersistentTag() : 0);
  }
  template <class T>
  void Object(const char* label, VekRef<T>& object) requires kReads {
    VekTag tag = 0;
    Long(label, tag);
    object = dynamic_cast<T*>(VekFindReadObject(GetStream(), tag));
  }

 private:
  static void Trace(const char* type, const auto& value, const char* label) {
    VekNoxOutput& trace = VekNoxOutput::GetOut();
    if (!trace.IsActive()) return;
    trace << VekText(kReads ? "read  in stream, " : "write in stream, ", type, "   ", value, " ", label, "\n");
  }

  Fields fields_;
};

using TracedWriter = TracedFields<VekFieldWriter>;
using TracedReader = TracedFields<VekFieldReader>;

/// A loader reads what it knows of a stream that is newer than itself, and says so.
inline void ReportNewerStream(const char* loader, int stream_version, int known_version) {
  if (stream_version <= known_version) return;
  VekNoxOutput::GetOut() << loader << ", version replay=" << stream_version << " version soft=" << known_version
                         << " some information will be lost\n";
  veknoxerror();
}

}  // namespace korvex::services
