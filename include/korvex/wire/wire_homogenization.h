#pragma once

#include <vek/base/list.h>
#include <vek/freeform/coupling/coupling.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <optional>
#include <vector>

namespace korvex::homogenization {
class Homogenizer;
}

/// Which vertices of the sections are coupled with each other, rank by rank, between the guides.
enum class VekFrFWireHomogenization_AutomaticCouplingType {
  kNone = 0,
  kTangency = 1,               ///< the corners
  kTangencyThenCurvature = 2,  ///< the corners, then between them the jumps of curvature
  kVertices = 3,               ///< all vertices
};

/// Makes wires match edge for edge. A coupling pairs their points through one parameter w in [0, 1]; the operator trims
/// them to a common range of w, gives each a vertex wherever another has one, and starts closed wires at coupled
/// points.
///
/// By default the wires are guides: the planes normal to the first couple them. After `SetListOfIntersectWires` they
/// are sections, coupled by length ratio between the guides that cross them. A result runs the way its input does.
///
/// An error in reading the wires does not leave the constructor: the first setter, getter or run throws it. Arrays that
/// are handed out are the caller's, to `delete[]`.
class KORVEX_API VekFrFWireHomogenization : public VekNoxOperator {
 public:
  VEK_META_CLASS(VekFrFWireHomogenization, VekNoxOperator);

  /// Any higher type is `kCutAtLawsOnly` too.
  enum HomogenizationType : int { kLimitAndMatch = 0, kLimitOnly = 1, kMatchOnly = 2, kCutAtLawsOnly = 3 };
  /// Which ends of the range the limiting wires set: both, that of the first of them, or that of the last.
  enum LimitationMode : int { kBothLimits = 0, kFirstLimit = 1, kLastLimit = 2 };

  /// Stands for the w of a cutting vertex that has none.
  static constexpr double kUnprojected = -999.999;

  /// Each body is one wire. `supports` is null, or has for each wire null or the shell that it lies on. Throws
  /// "TopOpInNull" for null top data.
  VekFrFWireHomogenization(VekGeoFactory* factory, const VekTopData* top_data, VekBody* const* wires, int nb_wires,
                           VekBody* const* supports = nullptr);
  ~VekFrFWireHomogenization() override;

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekSoftwareConfiguration* GetSoftwareConfiguration() const override;
  void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) override;

  // Options.

  /// A behaviour number, read digit by digit. Units 1: every crossing with a guide is journalled, at old vertices too.
  /// Units 2: only those vertices carry a number in the journal. Hundred-thousands 1: degenerate edges that only some
  /// of the results have are removed.
  void SetVersion(int version);
  /// Closed results start where wire `reference_wire` (from 1) does; with 0 they keep their own starts.
  void SetHomogenizationType(int type, int reference_wire);
  /// Couples the wires by the section planes of a frame on the first. Either direction may be null.
  void SetMovingFrameType(VekMovingFrameType type, const VekMathDirection* normal_plane,
                          const VekMathDirection* viewing);
  /// A coupling of the caller's. If it has a curve for each wire, arc for edge, those stand for the wires.
  void SetCoupling(VekFrFCoupling* coupling);
  /// Trims the wires to these. `master_guide` numbers, from 1, the wire that they are located on; 0 is the first.
  void SetListOfLimitingWires(int nb, const VekBody* const* wires, int mode, int master_guide);
  /// Narrows the range of w.
  void ForceMinMax(double min, double max);
  /// Also cuts where these laws of w have a corner or a jump; null entries are dropped. With `force_closure` closed
  /// results start at the first such break. The laws span the trimmed range, or with `no_scaling` the first wire.
  void SetListOfLaws(int nb, VekLaw* const* laws, int force_closure, int no_scaling);
  /// Cuts every wire at the w of each vertex, which `params` gets. Closed results start at vertex `closing_vertex`
  /// (from 1; 0 for none). Call it after the choice of the coupling.
  void SetCuttingVertices(const VekList<VekVertex*>& vertices, int closing_vertex, VekRawColldouble& params);
  void SetScaleManager(VekNoxQHTScaleManager* manager) { SetNoxQHTScaleManager(manager); }

  // Options for sections. `SetListOfIntersectWires` reads them, and so comes last.

  /// Where the sections have unequal numbers of such vertices, `firsts` couples as many as all have; without it none
  /// is coupled, which `force_error` makes an error.
  void SetAutomaticCouplingMode(VekFrFWireHomogenization_AutomaticCouplingType mode, bool force_error, bool firsts);
  /// Couples vertices of two sections that are less than `value` from being coupled anyway: a length if `absolute`,
  /// else a fraction of their span. With `iterative` it goes on for as long as it finds any.
  void SetSnappingParameters(double value, bool absolute, bool iterative);
  /// A mode other than 0 is a `VekFrFDevelopMode`, for two sections. The arrays hold, for the start and the end, a
  /// `VekFrFDevelopRelimitation::Mode` and the number, from 1, of its section.
  void SetImposedPointMode(int mode, const int* relimitation_modes, const int* section_numbers);

  /// At once orders and orients the sections along the guides, or along the spine, and couples them through their
  /// crossings and then automatically. Coupling wires are guides that get no number and no output.
  ///
  /// `base_orientations` holds the sign of each section for where the guides do not decide; with a 0 in it they are
  /// computed. `tolerance` is how far a guide may pass from a section. Every pointer may be null. The outputs are:
  /// the sign of each guide, and of a spine without guides, against the order of the sections; the sign of each
  /// section; the rank of each guide, from 1, along the sections; and a flag for each section, which is 1 for the
  /// first, the last and one that a coupling wire crosses at a corner.
  void SetListOfIntersectWires(int nb_guides, const VekBody* const* guides, const VekBody* spine,
                               const VekRawCollint* base_orientations, int nb_coupling_wires,
                               const VekBody* const* coupling_wires, const double* tolerance,
                               VekRawCollint* guide_orientations = nullptr, int* spine_orientation = nullptr,
                               VekRawCollint* wire_orientations = nullptr, VekRawCollint* guide_ranks = nullptr,
                               VekRawCollint* section_flags = nullptr);

  // Results.

  int GetNumberOfWires() const;
  /// A body for each wire, claimed for the caller; it may be the input itself where nothing changed. The entries are
  /// null before a run, and the array is null without wires.
  VekBody** GetResult();
  /// The range that the wires were trimmed to; [0, 1] for the types that do not trim.
  void GetMinWMaxW(double& min, double& max) const;
  /// For each wire, 1 if it was trimmed.
  void GetRelimitationStatus(int*& status);
  /// The w at which the wires were matched, increasing. Without any, `params` is left as it is.
  void GetReportedParameters(double*& params, int& nb);
  /// After a run: the sign of each result against the first.
  void ComputeWiresOrientations(VekRawCollint& orientations);
  /// The number, from 1, of the first section that the guides do not pinch, by meeting each other or an end of it
  /// there; 0 if there is none.
  int GetGoodProfileNumber();
  /// Where each wire was found along the spine when the sections were set without guides, as w of the spine's
  /// orthogonal frame; nothing for a wire whose place was not found, and empty in every other case.
  std::vector<std::optional<double>> GetSectionWs() const;
  /// Appends, for each vertex that the automatic coupling left out: its pass, span, section and rank, all from 1.
  void GetNonCoupledVertices(VekRawCollint* passes, VekRawCollint* spans, VekRawCollint* wires, VekRawCollint* ranks,
                             VekList<VekVertex*>* vertices);
  /// The operator holds it.
  void GetCoupling(VekFrFCoupling*& coupling);
  /// Hands over, once, the laws of an untwisting develop coupling, claimed for the caller; null if there are none.
  VekLaw** GetCouplingLaw(int& nb);
  /// Appends the parameters at which the laws break.
  void ComputeLawCuttings(VekRawColldouble& cuttings);

  // Record and replay. A caller's coupling and a forced range are not recorded.

  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void WriteOutput(VekNoxStream& stream) override;
  bool ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int version) override;
  void Dump(VekNoxOutput& output) override;
  /// Rebuilds an operator from what `WriteInput` wrote; null if the record holds no object.
  static std::unique_ptr<VekFrFWireHomogenization> Load(VekNoxStream& stream);

 protected:
  /// Returns 1 when `SetListOfIntersectWires` failed, or the wires could not be read.
  int RunOperator() override;

 private:
  /// Throws, once, the error that the constructor kept.
  korvex::homogenization::Homogenizer& InitCheck();

  std::unique_ptr<korvex::homogenization::Homogenizer> homogenizer_;
};
