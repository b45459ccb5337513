/*
 * Holds a vertex together with a code, three numbers and a direction, behind an abstract
 * interface. Two functions create such objects on the heap, from values or as a copy, and the
 * caller gives them back through Remove.
 */
#include <korvex/wire/connection_constraint.h>

#include <vek/base/error.h>

#include <array>
#include <string_view>
#include <utility>

namespace {

// Serves as the answer of IsA, the name IsAKindOf compares with, and the argument named in the
// error for a null original.
constexpr char kClassName[] = "VekConnectionConstraint";
constexpr char kFactoryName[] = "CreateConnectionConstraint";

// Stores what it is given without interpreting it. The vertex is a plain pointer that is not
// deleted with the constraint.
class VekConnectionConstraintImpl final : public VekConnectionConstraint {
 public:
  VekConnectionConstraintImpl(VekVertex* vertex, int code, const std::array<double, 3>& values,
                              const VekMathDirection& direction)
      : vertex_(vertex), code_(code), values_(values), direction_(direction) {}

  const char* IsA() const override { return kClassName; }
  // Null is tested first because a string_view cannot be made from it. Names are compared by text,
  // not by address.
  bool IsAKindOf(const char* name) const override { return name && std::string_view(name) == kClassName; }

  VekVertex* GetVertex() const override { return vertex_; }
  void SetVertex(VekVertex* vertex) override { vertex_ = vertex; }
  void SetCode(int code) override { code_ = code; }
  int GetCode() const override { return code_; }
  void SetFirstValue(double value) override { values_[0] = value; }
  double GetFirstValue() const override { return values_[0]; }
  void SetSecondValue(double value) override { values_[1] = value; }
  double GetSecondValue() const override { return values_[1]; }
  void SetThirdValue(double value) override { values_[2] = value; }
  double GetThirdValue() const override { return values_[2]; }
  void SetDirection(const VekMathDirection& direction) override { direction_ = direction; }
  void GetDirection(VekMathDirection& direction) const override { direction = direction_; }

 private:
  VekVertex* vertex_;
  int code_;
  std::array<double, 3> values_;
  VekMathDirection direction_;
};

}  // namespace

VekConnectionConstraint::~VekConnectionConstraint() = default;

VekConnectionConstraint* CreateConnectionConstraint(VekVertex* vertex, int code, double first, double second,
                                                    double third, const VekMathDirection* direction) {
  if (!vertex) VekThrowInput(VekKorvexInputError::kNullInput, {kFactoryName, "VekVertex"});
  // A null `direction` is allowed and stands for VekMathI; only the vertex is required.
  return new VekConnectionConstraintImpl(vertex, code, {first, second, third}, direction ? *direction : VekMathI);
}

// Copies through the public getters, so it does not depend on the class behind `original`. The
// copy refers to the same vertex.
VekConnectionConstraint* CreateConnectionConstraint(const VekConnectionConstraint* original) {
  if (!original) VekThrowInput(VekKorvexInputError::kNullInput, {kFactoryName, kClassName});
  VekMathDirection direction;
  original->GetDirection(direction);
  return new VekConnectionConstraintImpl(
      original->GetVertex(), original->GetCode(),
      {original->GetFirstValue(), original->GetSecondValue(), original->GetThirdValue()}, direction);
}

// The caller's pointer is null afterwards, so a second call deletes nothing.
void Remove(VekConnectionConstraint*& constraint) { delete std::exchange(constraint, nullptr); }
