#pragma once

#include <vek/base/export.h>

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
