#pragma once

#include <vek/base/text.h>
#include <vek/mesh/poly_body.h>

#include <variant>
#include <vector>

class VekNoxStream;

/// Describes one attribute of a recorded run.
struct VekechMeta {
  enum class Format { kDouble = 3, kBoolean = 7, kPoint = 8, kVector = 11, kPolyBody = 12 };

  VekString name;
  Format format = Format::kDouble;
  int count = 1;

  friend bool operator==(const VekechMeta&, const VekechMeta&) = default;
};

/// The input attributes of an operator.
struct VekechSchema {
  VekString name;
  std::vector<VekechMeta> roles;
};

using VekechBodies = std::vector<VekRef<VekPolyBody>>;
using VekechValue = std::variant<double, bool, VekMathPoint, VekMathVector, VekechBodies>;

/// The attributes of one recorded run, inputs and outputs, in the order in which they were put.
class VEK_API VekechSet {
 public:
  struct Attribute {
    VekechMeta meta;
    VekechValue value;
  };

  /// Replaces an attribute of the same descriptor. The value must be of the descriptor's format.
  void Put(const VekechMeta& meta, VekechValue value);
  /// Null when there is none.
  const VekechValue* Find(const VekechMeta& meta) const;
  const std::vector<Attribute>& GetAttributes() const { return attributes_; }

  void Write(VekNoxStream& stream) const;
  /// Throws VekStreamError on a damaged stream.
  static VekechSet Read(VekNoxStream& stream);

 private:
  std::vector<Attribute> attributes_;
};
