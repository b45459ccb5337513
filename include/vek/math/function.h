#pragma once

#include <vek/base/export.h>
#include <vek/math/tolerance.h>

#include <array>
#include <memory>
#include <type_traits>
#include <utility>

template <class Signature>
class VekFunctionRef;

/// Refers to a lambda or a function object for the length of a call, without copying it.
template <class Result, class... Arguments>
class VekFunctionRef<Result(Arguments...)> {
 public:
  template <class Callable>
  requires std::is_invocable_r_v<Result, const Callable&, Arguments...> VekFunctionRef(const Callable& callable)
      : callable_(std::addressof(callable)), call_([](const void* target, Arguments... arguments) -> Result {
          return (*static_cast<const Callable*>(target))(std::forward<Arguments>(arguments)...);
        }) {}

  Result operator()(Arguments... arguments) const { return call_(callable_, std::forward<Arguments>(arguments)...); }

 private:
  const void* callable_;
  Result (*call_)(const void*, Arguments...);
};

/// What the solvers take: a lambda, or a VekMathFunctionX or VekMathFunctionXY.
using VekFunctionXRef = VekFunctionRef<double(double)>;
using VekFunctionXYRef = VekFunctionRef<double(double, double)>;

/// A real function of one variable. Derivatives that a subclass does not give are taken by central differences.
class VEK_API VekMathFunctionX {
 public:
  virtual ~VekMathFunctionX();

  virtual double Eval(double x) const = 0;
  virtual double EvalFirstDeriv(double x) const;
  virtual double EvalSecondDeriv(double x) const;
  virtual double EvalThirdDeriv(double x) const;

  double operator()(double x) const { return Eval(x); }
};

/// A real function of two variables. Derivatives that a subclass does not give are taken by central differences.
class VEK_API VekMathFunctionXY {
 public:
  virtual ~VekMathFunctionXY();

  virtual double Eval(double x, double y) const = 0;
  virtual double EvalFirstDerivX(double x, double y) const;
  virtual double EvalFirstDerivY(double x, double y) const;
  virtual double EvalSecondDerivX2(double x, double y) const;
  virtual double EvalSecondDerivXY(double x, double y) const;
  virtual double EvalSecondDerivY2(double x, double y) const;

  double operator()(double x, double y) const { return Eval(x, y); }
};

/// The step factors of the basis functions' differences: a derivative of order k is taken with the step
/// resolution x VekMathhk.
inline constexpr double VekMathh1 = 1e-2;
inline constexpr double VekMathh2 = 0.2;
inline constexpr double VekMathh3 = 10.0;

/// A named function of one variable with its own difference steps h1, h2, h3, read from a tolerance set, and a copy.
class VEK_API VekMathBasisFunctionX : public VekMathFunctionX {
 public:
  explicit VekMathBasisFunctionX(const VekTolerance& tolerance);

  virtual const char* IsA() const = 0;
  virtual std::unique_ptr<VekMathBasisFunctionX> Duplicate() const = 0;
  /// Central differences with the function's steps.
  double EvalFirstDeriv(double x) const override;
  double EvalSecondDeriv(double x) const override;
  double EvalThirdDeriv(double x) const override;

  const VekTolerance& GetTolerance() const { return tolerance_; }
  /// The step of the derivative of that order, 1 to 3.
  double GetStep(int order) const { return steps_.at(order - 1); }

 protected:
  VekMathBasisFunctionX(const VekMathBasisFunctionX&) = default;
  void SetStep(int order, double step) { steps_.at(order - 1) = step; }

 private:
  VekTolerance tolerance_;
  std::array<double, 3> steps_;
};

/// A named function of two variables with difference steps in each, third derivatives, isoparametric restrictions
/// and a copy.
class VEK_API VekMathBasisFunctionXY : public VekMathFunctionXY {
 public:
  explicit VekMathBasisFunctionXY(const VekTolerance& tolerance);

  virtual const char* IsA() const = 0;
  virtual std::unique_ptr<VekMathBasisFunctionXY> Duplicate() const = 0;
  double EvalFirstDerivX(double x, double y) const override;
  double EvalFirstDerivY(double x, double y) const override;
  double EvalSecondDerivX2(double x, double y) const override;
  double EvalSecondDerivXY(double x, double y) const override;
  double EvalSecondDerivY2(double x, double y) const override;
  virtual double EvalThirdDerivX3(double x, double y) const;
  virtual double EvalThirdDerivX2Y(double x, double y) const;
  virtual double EvalThirdDerivXY2(double x, double y) const;
  virtual double EvalThirdDerivY3(double x, double y) const;

  /// y -> f(x, y) at this x, and x -> f(x, y) at this y; they refer to this function, which must outlive them.
  std::unique_ptr<VekMathBasisFunctionX> CreateIsoparX(double x) const;
  std::unique_ptr<VekMathBasisFunctionX> CreateIsoparY(double y) const;

  const VekTolerance& GetTolerance() const { return tolerance_; }
  double GetStep(int order) const { return steps_.at(order - 1); }

 protected:
  VekMathBasisFunctionXY(const VekMathBasisFunctionXY&) = default;

 private:
  VekTolerance tolerance_;
  std::array<double, 3> steps_;
};

/// A lambda as a VekMathFunctionX: `VekMathLambdaX square([](double x) { return x * x; });`
template <class Lambda>
class VekMathLambdaX final : public VekMathFunctionX {
 public:
  explicit VekMathLambdaX(Lambda lambda) : lambda_(std::move(lambda)) {}
  double Eval(double x) const override { return lambda_(x); }

 private:
  Lambda lambda_;
};

/// A lambda as a VekMathFunctionXY.
template <class Lambda>
class VekMathLambdaXY final : public VekMathFunctionXY {
 public:
  explicit VekMathLambdaXY(Lambda lambda) : lambda_(std::move(lambda)) {}
  double Eval(double x, double y) const override { return lambda_(x, y); }

 private:
  Lambda lambda_;
};
