#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/topology/oriented.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class VekNoxOutput;
class VekNoxStream;
namespace vek::freeform {
class ArcPath;
}

/// An end of an arc of a composite curve.
struct VekFrFCCvVertex {
  VekFrFCCvParam param;
  VekFrFArcEnd end = VekFrFArcEnd::kStart;
};

/// An ordered chain of arcs, counted from 0, that is used as one curve. Gaps are legal, and the closed flag is what the
/// caller says. It is counted but is no factory object: make it with CreateCompositeCurve and hold it by VekRef.
///
/// Mappings, frames and couplings keep the chain as it was when they got it; later edits do not reach them.
/// A bad index or a bad arc throws VekFrFOpeInputError.
class VEK_API VekFrFCompositeCurve final : public VekNoxRefCounted {
 public:
  enum class Sameness {
    kLoose,   ///< arc by arc the same points, within the resolution
    kStrict,  ///< arc by arc the same curve objects, limits and senses
  };

  /// There must be an arc at least.
  explicit VekFrFCompositeCurve(std::vector<VekFrFArc> arcs, bool closed = false);

  // The chain.

  int GetNbCurves() const { return static_cast<int>(arcs_.size()); }
  const std::vector<VekFrFArc>& GetArcs() const { return arcs_; }
  const VekFrFArc& GetArc(int index) const;
  VekCurve& GetCurve(int index) const { return *GetArc(index).curve; }
  /// The first arc on that curve object.
  std::optional<int> FindCurve(const VekCurve& curve) const;
  bool IsClosed() const { return closed_; }
  /// Whether every arc has a declared support.
  bool HasSupport() const;
  /// The factory of the curves.
  VekGeoFactory& GetFactory() const { return arcs_.front().curve->GetFactory(); }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  /// A label for people; it does not follow copies.
  const std::string& GetName() const { return name_; }

  void SetArc(int index, VekFrFArc arc);
  void SetLimits(int index, const VekCrvLimits& limits);
  void SetClosed(bool closed);
  /// One number for each arc.
  void SetDomainNumbers(std::span<const int> numbers);
  void SetName(std::string name) { name_ = std::move(name); }

  // Places.

  VekFrFCCvParam GetArcStart(int index) const { return {index, GetArc(index).GetStart()}; }
  VekFrFCCvParam GetArcEnd(int index) const { return {index, GetArc(index).GetEnd()}; }
  VekFrFCCvParam GetStart() const { return GetArcStart(0); }
  VekFrFCCvParam GetEnd() const { return GetArcEnd(GetNbCurves() - 1); }
  VekFrFCCvLimits GetLimits() const { return {GetStart(), GetEnd()}; }
  /// The value of a place on the inverse curve.
  VekFrFCCvParam OnInverse(const VekFrFCCvParam& place) const { return {GetNbCurves() - 1 - place.index, place.param}; }

  /// -1 when a comes before b, +1 after it, 0 when they are within the resolution along the curve. The two sides of a
  /// junction are equal; the start and the end of a closed curve are not.
  int Compare(const VekFrFCCvParam& a, const VekFrFCCvParam& b) const;
  bool AreEqual(const VekFrFCCvParam& a, const VekFrFCCvParam& b) const { return Compare(a, b) == 0; }
  bool IsAfter(const VekFrFCCvParam& a, const VekFrFCCvParam& b) const { return Compare(a, b) > 0; }
  /// The end of the place's own arc that is within a distance of it, by default the resolution.
  std::optional<VekFrFCCvVertex> FindVertex(const VekFrFCCvParam& place, std::optional<double> tolerance = {}) const;

  // Geometry. Derivatives and tangents are in the direction of travel.

  VekMathPoint EvalPoint(const VekFrFCCvParam& place) const { return GetArc(place.index).EvalPoint(place.param); }
  VekCrvEvalResult Eval(const VekFrFCCvParam& place, int order = 1) const {
    return GetArc(place.index).Eval(place.param, order);
  }
  VekMathVector EvalTangent(const VekFrFCCvParam& place) const { return GetArc(place.index).EvalTangent(place.param); }
  std::optional<VekMathVector> EvalSupportNormal(const VekFrFCCvParam& place) const {
    return GetArc(place.index).EvalSupportNormal(place.param);
  }
  VekMathPoint GetStartPoint() const { return arcs_.front().GetStartPoint(); }
  VekMathPoint GetEndPoint() const { return arcs_.back().GetEndPoint(); }
  /// Gaps do not count.
  double GetLength() const;
  /// Negative when `to` comes before `from`.
  double GetLength(const VekFrFCCvParam& from, const VekFrFCCvParam& to) const;
  VekMathBox GetBox() const;
  /// Whether the whole curve lies along one line, within the resolution.
  bool IsStraight() const;
  /// A plane that holds the curve within the resolution; one of many when it is straight.
  std::optional<VekMathPlane> FindPlane() const;

  // Continuity. The thresholds are by default the resolutions.

  /// Entry k ends arc k. There are n - 1, or n when the curve is closed.
  std::vector<VekFrFJunction> GetJunctions(std::optional<VekFrFContinuityThresholds> thresholds = {}) const;
  /// In order, the places that fall short of a continuity: junctions, as the end of the arc before, and inner knots.
  std::vector<VekFrFCCvParam> FindDiscontinuities(VekFrFContinuity required,
                                                  std::optional<VekFrFContinuityThresholds> thresholds = {}) const;
  bool IsC2() const { return FindDiscontinuities(VekFrFContinuity::kG2).empty(); }

  bool IsSameAs(const VekFrFCompositeCurve& other, Sameness sameness) const;

  void Dump(VekNoxOutput& output, std::string_view title) const;
  /// Writes the chain with its curves, every kind of which can be streamed.
  void Write(VekNoxStream& stream) const;
  /// The curves are held by the result and are not claimed.
  static VekRef<VekFrFCompositeCurve> Read(VekNoxStream& stream, VekGeoFactory& factory);

  /// For the kernel: the lengths and the search tree of the chain as it is now, made on first use.
  const std::shared_ptr<const vek::freeform::ArcPath>& GetPath() const;

 private:
  ~VekFrFCompositeCurve() override;

  std::vector<VekFrFArc> arcs_;
  bool closed_;
  VekTolerance tolerance_;
  std::string name_;
  mutable std::shared_ptr<const vek::freeform::ArcPath> path_;
};

using VekFrFCompositeCurveRef = VekRef<VekFrFCompositeCurve>;

VEK_API VekFrFCompositeCurveRef CreateCompositeCurve(std::vector<VekFrFArc> arcs, bool closed = false);
/// Arc k is on the first representation of edge k.
VEK_API VekFrFCompositeCurveRef CreateCompositeCurve(std::span<const VekOrientedEdge> edges, bool closed = false);
/// A copy on the same curves.
VEK_API VekFrFCompositeCurveRef CreateCompositeCurve(const VekFrFCompositeCurve& original);
/// The stretch between two places. On a closed curve, a start after the end runs on through the closure.
VEK_API VekFrFCompositeCurveRef CreateCompositeCurve(const VekFrFCompositeCurve& original,
                                                     const VekFrFCCvLimits& stretch);
/// The same curves in the opposite order and sense. Curve parameters and support normals stay.
VEK_API VekFrFCompositeCurveRef CreateCompositeCurve_InvertCcv(const VekFrFCompositeCurve& original);
/// A copy in which neighbouring arcs that continue each other on one curve are one arc.
VEK_API VekFrFCompositeCurveRef CreateCompositeCurve_PackCcv(const VekFrFCompositeCurve& original);

/// A copy on the manager's images of the curves: moved, or in another factory. It takes no claim.
VEK_API VekFrFCompositeCurveRef VekCloneCompositeCurve(const VekFrFCompositeCurve& original, VekCloneManager& manager);

struct VekFrFSeparatedCurves {
  VekFrFCompositeCurveRef curve;
  /// The curves that had to be made, perhaps none. They are held by `curve` and are not claimed.
  std::vector<VekCurve*> created;
};

/// A copy in which no two arcs share a curve: the first arc on a curve keeps it and the others get clones.
VEK_API VekFrFSeparatedCurves VekSeparateCurves(const VekFrFCompositeCurve& original);

/// +1 when two curves run the same way, -1 when they run against each other. Closed ones compare their turning.
VEK_API VekOrientation RelativeCCvOrientation(const VekFrFCompositeCurve& first, const VekFrFCompositeCurve& second);

/// Whether the curve is tangent-continuous at all its junctions, its closure included.
VEK_API bool CheckSpineContinuity(const VekFrFCompositeCurve& spine);
