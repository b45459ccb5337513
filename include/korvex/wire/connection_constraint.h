#pragma once

#include <vek/base/export.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

/// How a curve or surface that is to be built must connect at a vertex. It is a plain value: what its integer and its
/// three reals mean is up to whoever reads it, and it does not hold its vertex.
class KORVEX_API VekConnectionConstraint {
 public:
  virtual ~VekConnectionConstraint();

  virtual const char* IsA() const = 0;
  virtual bool IsAKindOf(const char* name) const = 0;

  virtual VekVertex* GetVertex() const = 0;
  virtual void SetVertex(VekVertex* vertex) = 0;
  virtual void SetCode(int code) = 0;
  virtual int GetCode() const = 0;
  virtual void SetFirstValue(double value) = 0;
  virtual double GetFirstValue() const = 0;
  virtual void SetSecondValue(double value) = 0;
  virtual double GetSecondValue() const = 0;
  virtual void SetThirdValue(double value) = 0;
  virtual double GetThirdValue() const = 0;
  virtual void SetDirection(const VekMathDirection& direction) = 0;
  virtual void GetDirection(VekMathDirection& direction) const = 0;
};

/// The direction is (1, 0, 0) unless given. A null vertex throws `VekKorvexInputError` 0x20002.
KORVEX_API VekConnectionConstraint* CreateConnectionConstraint(VekVertex* vertex, int code, double first, double second,
                                                               double third,
                                                               const VekMathDirection* direction = nullptr);
/// A copy. Null throws the same.
KORVEX_API VekConnectionConstraint* CreateConnectionConstraint(const VekConnectionConstraint* original);
/// Deletes a constraint, if there is one, and clears the pointer.
KORVEX_API void Remove(VekConnectionConstraint*& constraint);
