#pragma once

#include <korvex/blend/topological_blend.h>
#include <vek/freeform/blend/geometric_blend_surface.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/coupling/coupling.h>
#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/freeform/coupling/imposed_points_coupling.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "blend/level_flags.h"
#include "blend/topological/blend_angle_laws.h"
#include "blend/topological/blend_cut_list.h"
#include "blend/topological/blend_segments.h"

class VekFrFWireHomogenization;

namespace korvex::blend {

/// What the preparation knows of one side: its wire as a composite curve, on its support when the support is usable.
struct BlendSide {
  VekRef<const VekBody> wire;
  VekRef<const VekBody> given_support;
  const VekBody* support = nullptr;  ///< null when the given one cannot carry the wire
  VekFrFCompositeCurveRef curve;
  std::vector<VekEdge*> edges;
  bool lies_on_support = false;  ///< every curve of the composite curve is on a surface
  /// By wire edge, as the support's locator takes them: the support's edge that it lies on, null inside a face.
  std::vector<VekEdge*> support_edges;
  /// The support when the wire lies on its cells, linked to them or made of its edges; null otherwise.
  const VekBody* cell_support = nullptr;
  bool lying_on = false;     ///< the wire's cells are linked to the support's
  bool on_boundary = false;  ///< every edge of the wire lies on an edge of the support
  /// 0 one curve that the engine of single-curve wires takes; -1 the engine of composite wires is needed.
  int kind = 0;
  int boundary_orientation = 0;  ///< +1 or -1 when the wire runs along the support's border, else 0
  int continuity = 0;
  /// At the start and the end of the blend: not 0 makes the blend end along the support's edge there.
  std::array<int, 2> border_modes = {0, 0};
  VekOrientation default_wire = 1, default_matter = 1;
  VekOrientation wire_factor = 1, matter_factor = 1;
  /// What the blend of single curves adds to the matter orientation, so that it leaves the support on the side that
  /// the blend of composite wires would.
  VekOrientation geometric = 1;
  VekRef<VekLaw> tension, curvature_tension;
  std::array<VekRef<VekLaw>, 2> zyd_laws;  ///< the two angle laws to the support, which add up

  VekOrientation WireOrientation() const { return default_wire * wire_factor; }
  VekOrientation MatterOrientation() const { return default_matter * matter_factor; }
};

/// The geometry of a run in result mode 1, kept until the caller takes it.
struct BlendGeometryLists {
  std::vector<VekRef<VekSurface>> surfaces;
  std::vector<int> counts;  ///< with one wire, the number of curves of each surface
  /// By side from 0, the number of curves along that side in each surface's block.
  std::array<std::vector<int>, 2> side_counts;
  std::vector<VekRef<VekCurve>> curves;  ///< null where a boundary is a point
  std::vector<int> flags;
};

/// Lines of a surface's parameter space along its four sides, v low, u high, v high, u low; null where a side is a
/// point.
std::array<VekRef<VekCurve>, 4> MakeBoundaries(VekGeoFactory& factory, VekSurface& surface);

}  // namespace korvex::blend

/// The topological blend: preparation of the wires, orientations, the run and its three kinds of result.
class VekTopologicalBlendCx2 : public VekTopologicalBlendInt {
 public:
  VEK_META_CLASS(VekTopologicalBlendCx2, VekTopologicalBlendInt);

  /// `wire2` null makes a one-wire blend. Throws what the preparation of the wires throws.
  VekTopologicalBlendCx2(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1, const VekBody* wire2,
                         const VekBody* support1, const VekBody* support2, int result_mode);
  ~VekTopologicalBlendCx2() override;

  const VekString* GetOperatorId() const override;
  int Run() override;

  void GetResultSurface(VekSurface*& surface) override;
  void GetResultLists(VekListPtrVekGeometry& surfaces, VekRawCollint& counts, VekListPtrVekGeometry& curves,
                      VekRawCollint& flags) override;
  void GetOrientationsByTopology(int* wire1, int* wire2, int* matter1, int* matter2) override;
  void SetWireOrientation(int side, int orientation) override;
  void InvertWireOrientation(int side) override;
  void SetContinuity(int side, int continuity) override;
  void SetMatterOrientation(int side, int orientation) override;
  void SetWholeWireMode(int mode) override;
  void SetBorderMode(int side, int mode, int end) override;
  void SetSurfaceTolerance(double tolerance) override;
  void SetZYDMode(int mode) override;
  int GetZYDMode() override { return zyd_effective_; }
  int GetAskedZYDMode() override { return zyd_asked_; }
  int IsZYDModeRequired() override { return zyd_required_; }
  void SetRadiusLaw(VekLaw* law) override;
  void SetUntilBody(VekBody* body) override;
  void SetTensionLaw(int side0, VekLaw* law) override;
  void SetCurvatureTensionLaw(int side0, VekLaw* law) override;
  void SetZYDLaw1(int side0, VekLaw* law) override;
  void SetZYDLaw2(int side0, VekLaw* law) override;
  VekFrFCCvLimits* GetLimits() override;
  void SetLimits(VekFrFCCvLimits* limits) override;
  int GetComputationStatus() override { return computation_status_; }
  void SetMiniAreaOrientation(int mode) override { mini_area_ = mode; }
  int GetMiniAreaOrientation() override { return mini_area_; }
  std::unique_ptr<VekFrFSweepChecker> CreateSweepChecker() override;
  void SetCreateMergedCurve(bool on) override { merged_curves_ = on; }
  void SetTangentDirectionMode(int mode) override { tangent_direction_mode_ = mode; }
  void SetCouplingPoint(int index, int count, VekFrFCCvParam* places) override;
  /// In result mode 1, as `GetResultLists`, with by side the number of curves along it in each block in place of the
  /// curve counts, and the two wires matched edge for edge that the blocks follow (null for an extension). Other modes
  /// leave everything alone.
  void GetResultListsAndWires(VekListPtrVekGeometry& surfaces, VekRawCollint& side0_counts, VekRawCollint& side1_counts,
                              VekListPtrVekGeometry& curves, VekRawCollint& flags, VekBody** wire1, VekBody** wire2);
  void GetCouplingPoint(int index, VekFrFCCvParam* places) override;
  int GetNbCouplingPoints() override;
  void SetCouplingOption(int option) override;
  int GetCouplingOption() override;
  void SetCouplingState(int state) override;
  int GetCouplingState() override;
  void SetBasicTangContinuityMode(int mode) override { basic_tangency_mode_ = mode; }
  void SetAuxiliaryMode(int mode) override { auxiliary_mode_ = mode; }
  int GetAuxiliaryMode() override { return auxiliary_mode_; }
  void SetSurfaceMode(int mode) override { surface_mode_ = mode; }
  int GetSurfaceMode() override { return surface_mode_; }
  void Reserved1(int /*side*/, void* /*pointer*/) override {}
  void Reserved2(int /*side*/, void* /*pointer*/) override {}
  void Reserved3(void* /*pointer*/) override {}
  void Reserved4(int /*side*/, void* /*pointer*/) override {}
  void Reserved5(int /*value*/) override {}
  int Reserved6() override { return 0; }

  /// With wires matched edge for edge (`SetWholeWireMode(0)`), how the blend of composite wires cuts its pieces: 0 (the
  /// default) one piece for each pair of matched edges, which is the one it has; with another form a run on that
  /// engine throws "TopOpIntBlendTopologicalBlendNotAvailable".
  void SetSectionForm(int form) { section_form_ = form; }
  /// Releases what the preparation and the runs made for computing: the coupling, the composite curves of the wires,
  /// the matched wires, the geometry lists and the segments. The checker of the last run's surfaces
  /// (`CreateSweepChecker`) can still be made; the operator runs no more, nor analyses its orientations: those throw
  /// 0x20007 "CleanPreparedData".
  void CleanPreparedData();

  /// The segments of the last run of the blend of composite wires, with their junction angles and kinds.
  const korvex::blend::BlendSegments& GetSegments() const { return segments_; }
  /// The run's own angle law of a 0-based side in the last run of the blend of composite wires, added to the caller's
  /// laws; null where the segments asked for no turn.
  VekLaw* GetJunctionLaw(int side0) const;

  /// The method that computed the surfaces of the last run: 0 the blend of single curves, 1 the blend of composite
  /// wires, which makes every extension whatever `GetZYDMode` answers; -1 before a run.
  int GetEngineOfLastRun() const { return engine_of_last_run_; }
  /// How the wires are matched edge for edge: 0 by the blend's coupling, 1 at their corners, 2 at their corners and
  /// jumps of curvature, 3 at all their vertices. -1 couples two wires of one curve each by developable rulings, and
  /// others as 0. Anything else throws 0x20003 "CouplingMode".
  void SetCouplingMode(int mode);
  int GetCouplingMode() const { return coupling_mode_; }
  /// Where the develop coupling (-1) stops at the start and at the end of the wires, where its rulings seldom join
  /// both extremities: by default a fan of rulings from the extremity reached first covers the rest of the other
  /// wire; otherwise the blend ends on the ruling through an extremity, and the rest of the other wire is left out.
  /// A guide is a side from 0. Throws what the develop coupling throws for a wrong one.
  void SetDevelopRelimitations(const VekFrFDevelopRelimitation& start, const VekFrFDevelopRelimitation& end);
  /// With the develop coupling (-1): where its rulings fan out from a point of one wire, they leave that wire along a
  /// stretch of this length that ends there. 0, the default, keeps the fans. A negative length is the input error
  /// 0x20003 "DevelopClearance".
  void SetDevelopClearance(double length);
  /// The rulings of the develop coupling (-1): developable (the default), or without twist, which takes the least
  /// twisted rulings that do not cross where there are no developable ones.
  void SetDevelopMode(VekFrFDevelopMode mode) { develop_mode_ = mode; }
  /// Wires that cross both wires and couple the points where they cross them; null entries are dropped, and a null
  /// list clears them.
  void SetCouplingLines(const VekListPtrVekBody* lines);
  /// The wire of a side (from 0) matched edge for edge by the last run of two wires without taking them whole; null
  /// before such a run.
  const VekBody* GetHomogenizedWire(int side0) const { return homogenized_wires_.at(side0).Get(); }
  /// The curve across the first surface of the last run, halfway along it, from its side along wire 1 to the other
  /// side; null before a run and where it is a point.
  VekRef<VekCurve> ComputeMiddleCurve() const;
  /// The groups of matched edges of the last run of two wires without taking them whole, each of which the blend
  /// makes one segment of; empty before such a run.
  const korvex::blend::BlendCutList& GetCutList() const { return cut_list_; }
  /// Where the matching of the wires reports the edges it makes from theirs; none at first.
  void SetHomogenizationJournal(VekNoxJournalList* journal) { homogenization_journal_ = journal; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  int NbWires() const { return static_cast<int>(sides_.size()); }
  korvex::blend::BlendSide& SideAt(int side);
  korvex::blend::BlendSide& SideAt0(int side0);
  bool WireLiesOnSupport(const korvex::blend::BlendSide& side) const;

  int RunOnce();
  void PrepareWires();
  void PrepareSide(korvex::blend::BlendSide& side);
  void ComputeSideKinds();
  /// Whether the side's wire lies on the cells of its support; a wire that does not keeps its support for its
  /// geometry only.
  void WireIsLyingOn(int side0);
  /// Whether every edge of the side's wire lies on an edge of its support. Throws "TopOpIntBadTopology" for a wire
  /// edge linked to no cell, or to several, of the support.
  void WireIsOnSupportBoundary(int side0);
  /// With warnings on, at continuity 2: "TopOpInBlendCurvatureContinuityAskedOnInternalEdge_ERR_7086" for each edge
  /// under the side's wire between two faces of its support, across which the support's curvature may jump.
  void CheckCurvatureOnInternalEdges(int side0);
  /// Below the level that takes it from the support's border: the matter orientation of a side whose wire runs along
  /// the support's edges, from the first of them: the one that continues the support beyond it. 0, with the kernel's
  /// null report, where that edge bounds other than one face or does not start the wire.
  int OrientAlongSupportEdge(const korvex::blend::BlendSide& side) const;
  void UpdateZYDModeRequired();
  void CreateCoupling();
  /// Whether the couplings measure w by length inside each arc too; below the level that does, in proportion to the
  /// arc's own parameter.
  bool PreciseCoupling() const { return GetLevel() >= VekNoxVersionLevel_Blend_PreciseCCVMapping; }
  /// Whether the coupling's limits keep less than the whole wires.
  bool HasLimits() const;
  /// The stretches of the wires that the coupling's limits keep, with a coupling of their own when they are not whole.
  void RestrictToLimits();
  /// With the develop coupling relimited: the stretches of the wires between the rulings where it starts and stops.
  void RelimitDevelopCoupling();
  /// Where this run's stretch of wire 1 lies on the whole of it, in w as the blend runs.
  void ComputeLawStretch();
  /// A tension law of the caller's, over the whole blend, on this run's stretch: the same values at the same places,
  /// with w from 0 to 1 along the stretch. Null for null.
  VekRef<VekLaw> ScaledLaw(const VekLaw* law) const;
  /// Whether this run pairs the wires by developable rulings.
  bool IsDevelopRun() const;
  /// Where a side's wire ends (0 where the sections start, 1 where they stop) and the support edge that leaves it
  /// there, other than those the wire runs along.
  struct EndDirection {
    VekMathPoint point;
    VekMathVector normal;  ///< of the support
    VekMathVector along;   ///< the support edge, towards the side where the sections leave
    double angle = 0;      ///< in the support's tangent plane, from the square leaving direction to `along`
    /// Between the support edge, as its curve runs, and the wire's tangent, in [0, pi]: near 0 or pi the edge
    /// continues the wire rather than leaving it.
    double off_wire = 0;
    /// Whether the edge lies within `within` of the wire's line, either way.
    bool ContinuesWire(double within) const { return off_wire < within || off_wire > VekPI - within; }
    /// At an end of the blend: whether the edge lies within 0.05 pi / 2 of the wire as it runs, or beyond 0.95 pi. The
    /// sections then leave square to the wire instead of along the edge.
    bool ContinuesWireAtEnd() const { return off_wire < 0.05 * VekPI / 2 || off_wire > 0.95 * VekPI; }
  };
  /// None without a single such edge.
  std::optional<EndDirection> FindEndDirection(const korvex::blend::BlendSide& side, int end) const;
  /// The same at any place of a composite curve of the side.
  std::optional<EndDirection> FindLeavingEdge(const korvex::blend::BlendSide& side, const VekFrFCompositeCurve& curve,
                                              const VekFrFCCvParam& place) const;
  /// For the four bodies blended without topology, from the level that smooths the blend: where the side's support
  /// says the sections leave its wire, from the planes of `VekTopWireOnShellDirection` along the support's edges.
  std::vector<EndDirection> FindShellDirections(const korvex::blend::BlendSide& side) const;
  /// For the four bodies blended without topology, from the level that checks it: the wires' orientations that the
  /// coupling lines give against those of the sides, which must agree on both sides or on neither.
  void CheckLinesOrientations(const VekRawCollint& given, const VekRawCollint& computed) const;
  /// The angle in the support's tangent plane from the direction in which the sections leave the wire to the support
  /// edge that leaves that end of it; 0 without one.
  double ComputeSupportAngle(const korvex::blend::BlendSide& side, int end) const;
  /// The ends whose border mode is set and whose sections are tangent to the support, by side from 0; in result mode 1
  /// with two wires also the inner vertices of the wires where a support edge leaves them; and the junctions of kind
  /// 2 of this run.
  std::vector<std::pair<int, EndDirection>> ImposedEnds() const;
  /// Throws "TopOpIntBadGeometry" unless the surfaces leave each imposed end along its support edge.
  void CheckFollowsImposedEnds() const;

  /// The surfaces of the run: engine 0 the blend of single curves (two wires only), 1 the blend of composite wires.
  /// Throws "TopOpIntBadGeometry" when it computes nothing.
  void ComputeBlendSurfaces(int engine);
  void ComputeAnalyticSurface();
  /// With `radius` as the length of an extension.
  void ComputeGeometricSurfaces(VekLaw* radius);
  /// The blend of composite wires of this run, with the caller's options; a trial has continuity 1 on every side on
  /// its support and no angle law, and gives the sections that the junction angles are measured on.
  std::unique_ptr<VekGeometricBlendSurface> MakeGeometricSurface(VekLaw* radius, bool trial) const;
  /// Cuts the blend into segments and measures, on a trial blend that makes the turns of the blend surface's own, by
  /// how much the sections must still turn at each junction and at the ends whose border mode is set.
  void PrepareSegments(VekLaw* radius);
  /// The junction at the end of segment `k` on side `side` (from 0), to segment k + 1 or, after the last, to 0.
  korvex::blend::JunctionAngles ComputeJunctionAngles(int side, int k, const VekGeometricBlendSurface& trial) const;
  /// The turn of the sections at the start (0) and the end (1) of each side towards the support edge there.
  void ComputeSupportAngles(const VekGeometricBlendSurface& trial);
  /// What the trial's section at w says of one side, on one side of a junction.
  korvex::blend::SectionEnd EvalSectionEnd(const VekGeometricBlendSurface& trial, int side, double w) const;
  /// The tangency status (0 corner, 1 tangent, 2 better) of side `side`'s vertex where curve `curve` of this run
  /// starts, as the blend runs.
  int TangencyStatusAt(int side, int curve) const;
  /// The run's own angle law of each side, from the segments' angles; none where no section needs a turn.
  void CreateAngleLaws();
  std::vector<korvex::blend::AngleLawSide> AngleLawSides() const;
  /// Sides on their supports whose junction kinds are kept.
  bool KeepsJunctionKinds() const;
  /// The extension just long enough to pass through the until body.
  void ComputeUntilResult();
  /// The wires matched edge for edge, replacing the composite curves of the sides for this run.
  void HomogenizeWires();
  /// The blend's coupling, or a copy of it that runs wire 2 backwards when the wires run against each other.
  VekRef<VekFrFImposedPointsCoupling> CreateMatchingCoupling() const;
  /// The cut list of the matched wires. From the level that detects it, a corner on a side asked to be tangent throws
  /// "TopOpInBlendShellNonG1_ERR_7080"; below it the blend is cut there.
  void AnalyseHomogenizedWireContinuity();
  /// With coupling lines in the standard mode: the blend's coupling points, as lines of the coupling that the lines
  /// made. A point that crosses a line is the input error 0x20003 "CouplingPoint".
  void KeepCouplingPoints(VekFrFWireHomogenization& homogenization) const;
  /// The places along matched wire 1 where the matching cut the wires or its coupling has a line.
  void FindMatchedPlaces(VekFrFWireHomogenization& homogenization, std::span<const double> reported);
  /// For the four bodies blended without topology: throws "TopOpIntBadGeometry" unless the segments that the matched
  /// places bound are as many as the edges of the cut list.
  void CheckCutListAgainstSegments() const;
  /// With warnings on: "TopOpInSweepSmallEdge_ERR_7031", located on the small edges of the matched wires, with their
  /// neighbours and the long edges facing them as context.
  void WarnOfSmallEdges(const std::vector<korvex::blend::SmallEdgePair>& pairs);
  void CreateResultTopology();
  /// The result body, holding `domains` in place of what it held; made by the first run that fills it.
  VekBody& RefillResultBody(const std::vector<VekDomain*>& domains);
  /// Throws "TopOpIntBadGeometry" unless the surfaces pass through the wires, tangent to the supports from continuity
  /// 1 on and with their curvature across the wires from continuity 2 on.
  void CheckMeetsWires() const;
  /// Throws "TopOpIntBadGeometry" unless, at `param` of `arc` on wire `s`, the curvature of `surface` across the wire
  /// is the support's.
  void CheckCurvatureAcross(std::size_t s, const VekFrFArc& arc, VekCrvParam param, const VekSurface& surface,
                            const VekSurParam& on) const;
  /// The angle between the blend and the support of side `s` that the side's angle laws ask for at `on`, a point of
  /// the surface `surface`; 0 without angle laws.
  double ExpectedTilt(std::size_t s, const VekSurface& surface, const VekSurParam& on) const;
  void BuildGeometryResult();

  VekTopData plain_;  ///< the operator's top data without its journal
  int result_mode_;
  std::vector<korvex::blend::BlendSide> sides_;
  VekRef<VekFrFCoupling> coupling_;
  int whole_wire_ = 1;
  int coupling_mode_ = 0;
  std::vector<VekRef<const VekBody>> coupling_lines_;
  std::array<VekFrFDevelopRelimitation, 2> develop_relimitations_;
  double develop_clearance_ = 0;
  VekFrFDevelopMode develop_mode_ = VekFrFDevelopMode::kDevelop;
  int zyd_required_ = 0;
  int zyd_asked_ = 2;
  int zyd_effective_ = 0;
  VekRef<VekLaw> radius_;
  VekRef<const VekBody> until_;
  double until_radius_ = 1;
  /// The centres of the boxes of wire 1 and of the until body.
  std::array<VekMathPoint, 2> until_points_{};
  /// The last run extended until a body that it never met: by a length of 0, with no surface.
  bool until_not_reached_ = false;
  std::optional<double> surface_tolerance_;
  int computation_status_ = 1;
  int mini_area_ = 0;
  bool merged_curves_ = true;
  int basic_tangency_mode_ = 0;
  int auxiliary_mode_ = 0;
  int surface_mode_ = 1;
  int section_form_ = 0;
  bool prepared_ = true;  ///< until `CleanPreparedData`
  /// Throws 0x20007 "CleanPreparedData" once the prepared data is released.
  void RequirePrepared() const;
  int engine_of_last_run_ = -1;

  /// The composite curves of this run: the homogenised ones, or those of the preparation.
  std::vector<VekFrFCompositeCurveRef> run_curves_;
  /// Where the composite curves of this run lie on the whole of wire 1, in w as the blend runs.
  VekMathInterval law_stretch_{0, 1};
  /// The coupling of this run's composite curves: the blend's own, or one over the stretches that its limits keep.
  VekRef<VekFrFCoupling> run_coupling_;
  std::vector<VekFrFCCvLimits> limits_;  ///< the last limits read back from the coupling
  std::vector<VekRef<VekSurface>> result_surfaces_;
  korvex::blend::BlendGeometryLists lists_;
  std::array<VekRef<VekBody>, 2> homogenized_wires_;
  korvex::blend::BlendCutList cut_list_;
  /// Where the last matching of the wires cut them or coupled them through a line, as fractions of the length of
  /// matched wire 1; and whether it followed the blend's coupling alone.
  std::vector<double> matched_parameters_;
  bool homogenized_on_coupling_ = false;
  /// The blend's coupling as the matching takes it, in the standard mode.
  VekRef<VekFrFImposedPointsCoupling> matching_coupling_;
  VekNoxJournalList* homogenization_journal_ = nullptr;
  VekRef<VekSurface> mode2_surface_;
  VekRef<VekBody> result_body_;
  korvex::blend::TopologicalBlendLevels levels_;
  int tangent_direction_mode_ = 2;
  korvex::blend::BlendSegments segments_;
  korvex::blend::BlendAngleLaws angle_laws_;
  /// By side from 0: the turn at the start and at the end of the blend towards the support edge there.
  std::vector<std::array<double, 2>> support_angles_;
  /// The support edges along which the sections leave the junctions of kind 2, by side from 0.
  std::vector<std::pair<int, EndDirection>> junction_directions_;
  /// The composite curves of this run as the blend runs along them.
  std::vector<VekFrFCompositeCurveRef> oriented_curves_;
};
