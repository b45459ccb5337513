#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/curves/param_map.h>

#include <optional>
#include <span>
#include <vector>

/// The geometry of edges: a bundle of curves in space, p-curves and other edge curves that all follow one path, each
/// with its own parameter and sense. The first is the reference: the edge curve has its points and its parameter.
///
/// A "member" is the edge curve itself or any curve beneath it, at any depth.
class VEK_API VekEdgeCurve : public VekCurve {
 public:
  VEK_GEOMETRY_CLASS(VekEdgeCurve, VekCurve, kEdgeCurve);

  struct Representation {
    VekRef<VekCurve> curve;
    VekParamMap map;     ///< from the edge curve's parameter to the curve's
    VekCrvLimits range;  ///< the stretch of the edge curve for which it was given
  };

  std::span<const Representation> GetRepresentations() const { return representations_; }
  VekCurve& GetRefCurve() const { return *representations_.front().curve; }
  /// The reference, followed down to a curve that is no edge curve. It has the edge curve's parameter too.
  VekCurve& GetLeafCurve() const;
  /// The largest recorded distance between members.
  double GetGap() const;

  /// Adds a curve that follows this one within `gap`, on the stretch that `map` takes to its current limits. A curve
  /// that is a representation already is left as it is. A curve that uses this edge curve is an error.
  void AddCurve(VekCurve& curve, const VekParamMap& map = {}, double gap = 0);
  /// Adds a curve whose current limits face `range`, running with (+1) or against (-1) this one. The parameters in
  /// between are paired by projection, and the gap is measured.
  void AddFacingCurve(VekCurve& curve, const VekCrvLimits& range, VekOrientation orientation);
  /// Takes out a representation other than the reference.
  void RemoveCurve(const VekCurve& curve);

  bool Contains(const VekCurve& member) const;
  /// +1 if the member runs with the edge curve, -1 against it, kVekUnknownOrientation if it is no member.
  VekOrientation GetOrientation(const VekCurve& member) const;
  /// The stretch of the edge curve for which a member was given.
  VekCrvLimits GetRange(const VekCurve& member) const;
  /// The first member that is a p-curve on `surface`, or null.
  VekPCurve* GetPCurve(const VekSurface& surface) const;
  /// Of the p-curves on `surface`, the one that covers most of `range`; null when none reaches it. Edges that share an
  /// edge curve may each have brought their own.
  VekPCurve* GetPCurve(const VekSurface& surface, const VekCrvLimits& range) const;
  std::vector<VekPCurve*> GetPCurves(const VekSurface& surface) const;

  /// Parameters of facing points. A curve that is no member is an error.
  VekCrvParam ToMember(const VekCurve& member, VekCrvParam param) const;
  VekCrvParam FromMember(const VekCurve& member, VekCrvParam member_param) const;
  /// Each of `params` in place, as the one-parameter form gives it, finding the member once.
  void ToMember(const VekCurve& member, std::span<VekCrvParam> params) const;
  VekCrvLimits ToMember(const VekCurve& member, const VekCrvLimits& limits) const {
    return VekCrvLimits::Between(ToMember(member, limits.low), ToMember(member, limits.high));
  }
  VekCrvParam GetEquivalentParam(const VekCurve& from, VekCrvParam param, const VekCurve& to) const {
    return ToMember(to, FromMember(from, param));
  }
  /// ToMember as a map, when it is affine.
  std::optional<VekParamMap> GetAffineMap(const VekCurve& member) const;

  VekMathPoint EvalPoint(VekCrvParam param) const override { return GetRefCurve().EvalPoint(param); }
  std::optional<double> GetPeriod() const override { return GetRefCurve().GetPeriod(); }
  std::vector<VekKnot> GetInnerKnots(const VekCrvLimits& limits) const override;
  std::optional<VekLineForm> AsLine() const override { return GetRefCurve().AsLine(); }
  std::optional<VekEllipseForm> AsEllipse() const override { return GetRefCurve().AsEllipse(); }
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

 protected:
  VekEdgeCurve(VekGeoFactory& factory, VekCurve& reference);

  template <class Kind>
  VekGeometry* CloneAs(VekCloneManager& manager) const;
  template <class Kind>
  static VekGeometry* ReadAs(VekObjectReader& reader);

 private:
  VekCrvEvalResult Evaluate(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override { return GetRefCurve().GetMaxLimits(); }
  void Write(VekObjectWriter& writer) const override;

  void Append(Representation representation);
  const Representation* FindHolder(const VekCurve& member) const;
  const Representation& GetHolder(const VekCurve& member) const;

  std::vector<Representation> representations_;
  double gap_ = 0;
};

/// The edge curve of one curve, to which p-curves are added as it comes to bound faces.
class VEK_API VekSimCurve : public VekEdgeCurve {
 public:
  VEK_GEOMETRY_CLASS(VekSimCurve, VekEdgeCurve, kSimCurve);
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekSimCurve(VekGeoFactory& factory, VekCurve& reference) : VekEdgeCurve(factory, reference) {}
  VekGeometry* Clone(VekCloneManager& manager) const override;
};

/// The edge curve along which two surfaces meet. Its first two representations are the p-curves on them.
class VEK_API VekIntCurve : public VekEdgeCurve {
 public:
  VEK_GEOMETRY_CLASS(VekIntCurve, VekEdgeCurve, kIntCurve);
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekIntCurve(VekGeoFactory& factory, VekCurve& reference) : VekEdgeCurve(factory, reference) {}
  VekGeometry* Clone(VekCloneManager& manager) const override;
};

/// The edge curve of curves, often edge curves themselves, that were declared to be one.
class VEK_API VekMergedCurve : public VekEdgeCurve {
 public:
  VEK_GEOMETRY_CLASS(VekMergedCurve, VekEdgeCurve, kMergedCurve);
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekMergedCurve(VekGeoFactory& factory, VekCurve& reference) : VekEdgeCurve(factory, reference) {}
  VekGeometry* Clone(VekCloneManager& manager) const override;
};

/// The curves beneath an edge curve, depth first and each once:
///   for (VekCurve* curve : VekEdgeCurveIterator(edge_curve, VekGeometricType::kPCurve)) ...
class VEK_API VekEdgeCurveIterator {
 public:
  enum class Scan {
    kLeaves,      ///< only curves that are no edge curves
    kEverything,  ///< nested edge curves too, each before its own members
  };

  explicit VekEdgeCurveIterator(const VekEdgeCurve& curve, VekGeometricType type = VekGeometricType::kCurve,
                                Scan scan = Scan::kLeaves);

  /// The next curve; null at the end.
  VekCurve* Next() { return next_ < curves_.size() ? curves_[next_++] : nullptr; }
  auto begin() const { return curves_.begin(); }
  auto end() const { return curves_.end(); }

 private:
  std::vector<VekCurve*> curves_;
  std::size_t next_ = 0;
};
