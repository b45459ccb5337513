#pragma once

#include <vek/freeform/coupling/imposed_points_coupling.h>

#include <array>
#include <memory>

class VekLaw;

enum class VekFrFDevelopMode {
  kDevelop = 1,     ///< every ruling is coplanar with both tangents; it is an error when such rulings would cross
  kAvoidTwist = 2,  ///< the same where possible, and elsewhere the least twisted rulings that do not cross
};

/// What happens at an end of the sections, where the developable rulings seldom join the two extremities.
struct VekFrFDevelopRelimitation {
  enum class Mode {
    kNone = 0,     ///< a fan of rulings from the extremity that is reached first covers the rest of the other section
    kByGuide = 1,  ///< the coupling stops at the ruling through the extremity of `section`, if that is reached first
    kFree = 2,     ///< the coupling stops at the first extremity that is reached
  };
  Mode mode = Mode::kNone;
  int section = -1;
};

/// The key of the input error that refuses a clearance.
inline constexpr const char* kVekDevelopClearanceKey = "FrFOpeInDevelopClearance";

/// Couples two sections by the rulings of a developable surface, between the imposed lines. The rulings are computed
/// on first use, which throws VekFrFOpeInputError when there are none.
class VEK_API VekFrFDevelopCoupling final : public VekFrFImposedPointsCoupling {
 public:
  /// There must be exactly two sections.
  explicit VekFrFDevelopCoupling(std::span<const VekFrFCompositeCurveRef> sections);

  void SetMode(VekFrFDevelopMode mode);
  void SetRelimitation(const VekFrFDevelopRelimitation& start, const VekFrFDevelopRelimitation& end);
  /// Where the rulings fan out from one point of a section, its apex, the fan leaves that section instead along a
  /// stretch of it `length` long that ends at the apex on the fan's side, by length along both sections; the rest of
  /// the section's rulings close up to make room, by length between the fans. 0, the default, keeps the fans. Rulings
  /// are then no longer developable. A length that is negative or no finite number is an input error; one that leaves
  /// the section's other rulings no room throws "FrFOpeInDevelopClearance" on first use.
  void SetClearance(double length);

  VekFrFCouplingKind GetKind() const override { return VekFrFCouplingKind::kDevelop; }
  std::optional<VekFrFCCvParam> Eval(double w, int section) const override;
  std::optional<double> InvEval(int section, const VekFrFCCvParam& place) const override;
  std::vector<double> GetLineParameters() const override;

  /// Rulings from w = 0 to 1, dense enough for a coupling by length ratio between them to follow this one.
  std::vector<VekFrFCouplingLine> ComputeRulings() const;
  /// For each section a new law, not claimed, from the coupling's w to the section's own.
  std::array<VekRef<VekLaw>, 2> CreateLaws() const;

 private:
  class Rulings;

  ~VekFrFDevelopCoupling() override;
  void Invalidate() override;
  const Rulings& GetRulings() const;

  VekFrFDevelopMode mode_ = VekFrFDevelopMode::kDevelop;
  std::array<VekFrFDevelopRelimitation, 2> relimitations_;
  double clearance_ = 0;
  mutable std::unique_ptr<const Rulings> rulings_;
};

VEK_API VekRef<VekFrFDevelopCoupling> CreateDevelopCoupling(std::span<const VekFrFCompositeCurveRef> sections);
