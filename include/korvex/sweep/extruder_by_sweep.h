#pragma once

#include <korvex/sweep/extruder_curve_index.h>
#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/freeform/extrusion/extruder.h>
#include <vek/topology/operator/top_data.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VekExtrudedSweepSurface;
class VekGeneralizedSweepSurface;
class VekFrFMovingFrame;

namespace korvex::sweep {

/// The cusps of the section at one junction, in the order found: the piece of the profile, the parameter on its curve
/// and the ratio of each root, and codes that tell where the roots lie (0 at an end of the piece, 1 well inside it, 2
/// or 3 just inside its start or its end, 4 and 5 for two roots that lie just apart).
struct CuspSolution {
  std::vector<int> sectionIndices;
  std::vector<VekCrvParam> parameters;
  std::vector<double> roots;
  std::vector<int> codes;
};

}  // namespace korvex::sweep

/// What an extruder needs of the operator that it works for.
class VekExtruderOwner {
 public:
  virtual void AppendExtruderWarning(VekRef<VekNoxDiagnosis> warning) = 0;
  /// One line of the analysis trace.
  virtual void TraceExtruder(std::string_view line) = 0;
  /// A block of the analysis trace, whose lines are indented until it closes.
  virtual void OpenExtruderTraceBlock(std::string_view name) { TraceExtruder(std::string("{").append(name)); }
  virtual void CloseExtruderTraceBlock(std::string_view name) { TraceExtruder(std::string("}").append(name)); }
  /// The section at a ratio of the spine, to locate a warning; may be null.
  virtual VekBody* CreateProfileBodyAt(double ratio) = 0;

 protected:
  ~VekExtruderOwner() = default;
};

/// Answers the requests of a topological sweep from a geometric sweep. It keeps the master guide and profile of the
/// geometric sweep in step with the bodies that it is given, and is where twisted, wrapped and too sharp surfaces and a
/// spine with corners are first seen.
class KORVEX_API VekExtruderBySweep : public VekExtruderByMatrix {
 public:
  VEK_META_CLASS(VekExtruderBySweep, VekExtruderByMatrix);

  struct RunStatus {
    bool ran = false;
    bool failed = false;
  };

  using SaveFunction = std::function<void(const VekBody& body, std::string_view name)>;

  /// The owner may be null. It and the geometric sweep stay the caller's.
  VekExtruderBySweep(VekGeoFactory* factory, const VekTopData* top_data, VekExtruderOwner* owner,
                     VekGeneralizedSweepSurface* geometric_sweep);
  ~VekExtruderBySweep() override;

  // Set-up.

  /// Null when the geometric sweep is about to go.
  void SetGeomSweep(VekGeneralizedSweepSurface* geometric_sweep);
  /// The bodies for which the geometric sweep was made. Other bodies, given later, change its master curves.
  void SetInitialCenterBody(const VekBody* center, bool unstable = false);
  void SetInitialProfileBody(const VekBody* profile);
  /// The curves that the geometric sweep was given for them; by default its master curves.
  void SetInitialMasterGuide(const VekFrFCompositeCurve* guide) { initial_master_guide_ = guide; }
  void SetInitialMasterProfile(const VekFrFCompositeCurve* profile) { initial_master_profile_ = profile; }
  /// A negative value or 1: the master guide is not that of the centre body, and is made anew from it.
  void SetInconsistentCenterBody(int value) { inconsistent_center_ = value; }
  /// The centre body may be edited between runs, so it always counts as changed.
  void SetInstableCenterBody() { unstable_center_ = true; }
  /// The body or face on which a new master guide is laid. `mode` is 10 x hybrid + ignore the parts outside it.
  void SetMasterGuideSupport(const VekGeometry* support, int mode);
  /// Receives every profile and centre body that the extruder is given.
  void SetSaveIntermediateBodyMethod(SaveFunction save) { save_ = std::move(save); }

  void SetWarningMode(bool on) { warning_mode_ = on; }
  void ConvertWrapErrorInWarning() { wrap_as_warning_ = true; }
  /// A twisted surface is no error. Without `keep_detection` no surface is tested at all.
  void InactiveTwistError(bool keep_detection);
  void SetOptimNoTwistedSurfaceDiagnosis() { shows_twisted_surfaces_ = false; }
  /// A spine with corners does not stop the run; `SpineContinuityRaiseError` tells of it afterwards.
  void SpineContinuityDifferError() { spine_error_deferred_ = true; }
  /// A debugging aid: the master guide is not run on past its corners, which the topological sweep then meets as they
  /// are.
  void SetWithoutExtrapolation() { extends_across_corners_ = false; }

  // The geometric sweep.

  /// Passes a changed centre or profile on to it.
  void UpdateGeometricOperator();
  /// Checks the spine and runs it, once.
  void RunGeometricOperator();
  RunStatus GetRunStatus() const { return status_; }
  /// The master guide that was made from a changed centre; null while there is none.
  const VekFrFCompositeCurve* GetNewMasterGuide() const { return master_guide_; }
  /// The vertices of the centre at which its tangent turns, found by the last request for surfaces.
  const std::vector<VekRef<VekVertex>>& GetDiscontinuityVertices() const { return discontinuity_vertices_; }
  /// Two for each of these vertices: the lengths of the guide before and after it that the trim of the corner takes
  /// back.
  const std::vector<double>& GetC0RecoilLengths() const { return c0_recoil_lengths_; }
  /// The corners that the master guide is carried across, corner by corner, appended to the outputs: for each corner
  /// whose sections need an extension its vertex (when the centre is a wire of one edge per arc), and two
  /// recoil lengths, before and after it; for each edge whose curve was extended, the edge and its new limits. The
  /// geometric sweep then runs on the extended guide; once it does, the call answers for the guide the extension was
  /// made from. With a non-zero `store_mode` the first call keeps copies of the vertices, edges and limits.
  /// When curves are extended and `new_master_guide_body` is given, it receives a wire body on the guide as it was,
  /// laid on the extended curves: a centre in the place of the caller's that the topological sweep can carry on along
  /// them. Null otherwise.
  void GetDiscontinuityVerticesOnCenter(int store_mode, std::vector<VekVertex*>& vertices,
                                        std::vector<const VekEdge*>& edges, std::vector<VekCrvLimits>& limits,
                                        std::vector<double>& recoil_lengths, VekBody** new_master_guide_body = nullptr);
  /// A wire body on a new master guide, named for the corner treatment ("_SpecialCase_InitialWithReplace" when it
  /// replaces the caller's guide) and handed to the save function. Null when it cannot be made.
  VekBody* BuildBodyFromNewMasterGuide(const VekFrFCompositeCurve& guide, bool special_case) const;
  /// Makes the sweep's choice of length stand for what each corner computes: both curves are carried on by `length`
  /// past the corner and recoil by it. A length of 0 treats no corner.
  void SetImposedExtrapolation(double length) { imposed_extrapolation_ = length; }
  /// Makes the sweep's `guide` stand for the master guide carried past the corners: the corners are still found and
  /// reported, but no guide is built for them, no wire is handed out, and the guide is never taken as the base of an
  /// extrapolated centre. Null takes the imposition back.
  void SetImposedExtrapolatedMasterGuide(VekFrFCompositeCurve* guide) { imposed_extended_guide_ = guide; }
  /// The junctions that the last crossing of the corners carried the master guide across, by the number from 1 of the
  /// arc before each, and the number of arcs of the guide they were found on. They go to the geometric sweep with every
  /// master guide of that many arcs.
  const std::vector<int>& GetExtrapolatedConnexions() const { return extrapolated_connexions_; }
  int GetExtrapolatedConnexionCurveCount() const { return extrapolated_connexion_curve_count_; }
  bool AreDiscontinuitiesStored() const { return discontinuities_stored_; }
  const std::vector<VekVertex*>& GetStoredDiscontinuityVertices() const { return stored_discontinuity_vertices_; }
  const std::vector<const VekEdge*>& GetStoredDiscontinuityEdges() const { return stored_discontinuity_edges_; }
  const std::vector<VekCrvLimits>& GetStoredDiscontinuityLimits() const { return stored_discontinuity_limits_; }
  /// The lengths, as ratios of the master guide's length, by which the sweep recoils before an area that starts at
  /// `start` and after one that ends at `end` (w of the master guide) when it treats the area as a corner.
  void ComputeRecoilOnTwistedArea(double start, double end, double& recoil1, double& recoil2);

  // Corners of the master guide.

  /// One side of a corner of the master guide: side 1 is the arc that ends there, side 2 the one that starts there.
  struct DiscontinuitySide {
    VekMathPoint point;
    int sign = 1;      ///< +1 when the guide runs along the curve's parameter.
    VekMathVector d1;  ///< Along the curve's parameter.
    VekMathVector d2;
    int index = 0;  ///< Of the arc, from 0.
    VekCrvParam param = 0;
  };
  /// How far each side of a corner must be carried on past it, on the guide and on its curve.
  struct DiscontinuityExtrapolation {
    struct Side {
      double extrapolationLength = 0;
      double curveOvershoot = 0;  ///< Beyond the arc's limits.
      double parameterShift = 0;
      VekCrvParam extendedParameter = 0;
      double recoilLength = 0;
    };
    std::array<Side, 2> sides;
    double maxTotalExtension = 0;
    double maxResidualGap = 0;
  };

  /// What the analysis of the centre's wires finds, for the kernel's own treatment of its corners: the vertices that
  /// wires share, the corners, and each edge end that must be swept past its vertex, by how far.
  struct Discontinuities {
    std::vector<VekVertex*> junctionVertices;
    std::vector<VekVertex*> c0Vertices;
    std::vector<const VekEdge*> extendedEdges;
    std::vector<int> extendedArcs;  ///< Of the master guide, from 0, beside each edge; -1 when none carries it.
    std::vector<double> startLengths;
    std::vector<double> endLengths;
    /// With a cusp treatment: the junctions at which the section has cusps, and for each what was found there.
    std::vector<VekVertex*> cuspVertices;
    std::vector<korvex::sweep::CuspSolution> cusps;
  };
  /// Empty unless the centre is the spine of the geometric sweep.
  Discontinuities ComputeDiscontinuities();
  /// Non-zero: the corners are crossed as the analysis of the wires says, rather than corner by corner.
  void SetDiscontinuityTreatment(int mode) { discontinuity_treatment_ = mode; }
  /// Non-zero: the analysis of the wires also finds, at each junction, where the section reverses its motion.
  void SetCuspTreatment(int mode) { cusp_treatment_ = mode; }

  // Errors and warnings.

  /// Marks the centre invalid, for the error or the warning below, when the spine of the frame is not planar.
  void ComputeCenterBodyPlaneity(const VekFrFCompositeCurve& center);
  /// Throws "TopOpInSweepNonG1Spine_ERR_7022", located at the corners, if the spine has any and no twist came first;
  /// else "TopOpInSweepInvalidCenterCurve_ERR_7003" for a centre marked invalid.
  void SpineContinuityRaiseError();
  /// In warning mode, and once for the extruder: warns of a centre marked invalid.
  void SpineContinuityRaiseWarning();
  /// After a good run: warns of an invalid centre, and of section edges that are off the planes of the frames.
  void FinalRaiseWarning();
  void AddAllTwistedSurfaceBodiesForDiagnosis(VekNoxDiagnosis::Bodies& bodies) const;
  void AddAllSharpSurfaceBodiesForDiagnosis(VekNoxDiagnosis::Bodies& bodies) const;

  // The requests of the topological sweep.

  void SetProfileBody(const VekBody* profile) override;
  void SetCenterBody(const VekBody* center) override;
  /// Throws "TopOpInSweepTopologicalTwist_ERR_7027", located on all surfaces at fault.
  void CreateParallelSurfaces(std::span<const VekExtrudedEdge> profile,
                              std::span<const VekExtrudedEdge> center) override;
  std::array<Border, 2> CreateParallelPCurves(int i, int j) override;
  std::array<Border, 2> CreateMeridianPCurves(int i, int j) override;
  VekMathTransformation GetTransformation(int j, VekOrientation limit) override;
  std::optional<VekMathPoint> GetProfileOrigin() override;
  std::vector<VekExtrudedCusp> ComputeCusps() override;

 private:
  /// A surface of the geometric sweep; the arcs count from 0.
  struct ArcPair {
    int guide;
    int profile;
    auto operator<=>(const ArcPair&) const = default;
  };

  struct SpinePlace {
    double w;
    int arc;  ///< -1 when either side will do.
  };

  VekGeneralizedSweepSurface& GeometricSweep() const;
  const VekExtrudedSweepSurface& SurfaceAt(int i, int j) const;
  void Trace(std::string_view line) const;
  void DumpInput(const VekBody* body, std::string_view label) const;

  VekFrFCompositeCurveRef CreateCCV(const VekBody& body) const;
  VekFrFCompositeCurveRef CreateCCVGuide(const VekBody& center) const;
  /// A centre that left the support only by one or two straight edges at its ends, around the curves of `previous`
  /// (or of `other`, or of `other_body`'s curve): the curve of `previous` on its support, with each straight edge laid
  /// on the plane that touches the support at the end that it continues. Null when the centre is not such.
  VekFrFCompositeCurveRef CreateExtrapolatedCCVGuide(const VekFrFCompositeCurve* previous,
                                                     const VekFrFCompositeCurve* other, const VekBody* other_body,
                                                     const VekBody& guide_body) const;
  bool ChangeMasterGuide();
  /// Puts `guide` in the geometric sweep with the extrapolated connexions, when they were found for as many arcs.
  void HandMasterGuide(const VekFrFCompositeCurve& guide);
  bool ChangeMasterProfile();
  /// Gives the geometric sweep a master guide whose arcs run on past each corner, far enough for the surfaces of both
  /// sides to reach the plane that halves it. Returns that guide, or null when there is no corner.
  const VekFrFCompositeCurve* ExtendAcrossCorners();
  VekFrFCompositeCurveRef ExtendEdgeEnds(const VekFrFCompositeCurve& guide);

  /// Samples the sections of both sides at the corner and finds where the paths of their points cross.
  DiscontinuityExtrapolation ComputeExtrapolationOnDiscontinuity(const VekFrFCompositeCurve& guide,
                                                                 const DiscontinuitySide& side1,
                                                                 const DiscontinuitySide& side2);

  SpinePlace GetLambda(int j, VekOrientation limit) const;

  void CheckParallelSurfaces();
  VekNoxDiagnosis::Bodies LocateTwists(const std::vector<ArcPair>& surfaces) const;
  void NoteEdgesOffFramePlanes();
  bool IsSectionInPlane(int j, VekCrvParam on_guide, const VekMathPlane& plane) const;
  void Warn(const char* key, VekNoxDiagnosis::Bodies location) const;
  /// What the treatment of the corners works from, with the geometric sweep brought up to date: its frame, whether
  /// it is a sweep whose corners the extruder crosses (curve-unspec or canonic-profile) and whether the profile may be
  /// warned of at a corner.
  struct C0TreatmentContext {
    const VekFrFMovingFrame* frame = nullptr;
    /// The curve that the frame follows; null for other sweeps and without a frame.
    const VekFrFCompositeCurve* frameCurve = nullptr;
    /// The master guide, or the initial one when it is made of the same curves in the same order.
    const VekFrFCompositeCurve* masterGuide = nullptr;
    /// The wires of `counted` to walk: none unless the frame follows the master guide.
    int count = 0;
    bool notUnspec = false;
    bool warning = false;
  };
  /// `counted`, when given, is the body whose wires the treatment walks; the spine is then no longer checked, as its
  /// corners are crossed.
  C0TreatmentContext GetC0TreatmentContext(const VekBody* counted);
  /// Warns, once true is returned, that the profile lies at a corner of the master guide: `corner` and `profile` are
  /// their w, and the corner counts when they are 0.001 apart at most.
  bool RaiseProfileNearC0Warning(const VekFrFCompositeCurve& guide, double corner, double profile) const;

  VekGeoFactory& factory_;
  VekTopData top_data_;
  VekExtruderOwner* owner_;
  VekGeneralizedSweepSurface* geometric_sweep_;
  SaveFunction save_;

  VekRef<const VekBody> center_body_;
  VekRef<const VekBody> initial_center_body_;
  VekFrFCompositeCurveRef center_guide_curve_;  ///< The curve of the initial centre body.
  VekRef<const VekBody> profile_body_;
  VekRef<const VekFrFCompositeCurve> initial_master_guide_;
  VekRef<const VekFrFCompositeCurve> initial_master_profile_;
  VekFrFCompositeCurveRef master_guide_;
  VekFrFCompositeCurveRef master_profile_;
  VekFrFCompositeCurveRef extended_guide_;
  VekFrFCompositeCurveRef imposed_extended_guide_;
  std::vector<VekRef<VekVertex>> discontinuity_vertices_;
  std::vector<double> c0_recoil_lengths_;
  /// What the last crossing of the corners found, for the guide that `extended_guide_` was made from.
  struct CornerCrossing {
    std::vector<VekVertex*> vertices;
    std::vector<const VekEdge*> edges;
    std::vector<VekCrvLimits> limits;
    std::vector<double> recoils;
  };
  CornerCrossing crossing_;
  std::vector<VekVertex*> stored_discontinuity_vertices_;
  std::vector<const VekEdge*> stored_discontinuity_edges_;
  std::vector<VekCrvLimits> stored_discontinuity_limits_;
  bool discontinuities_stored_ = false;
  std::optional<double> imposed_extrapolation_;
  std::vector<int> extrapolated_connexions_;
  int extrapolated_connexion_curve_count_ = 0;
  int discontinuity_treatment_ = 0;
  int cusp_treatment_ = 0;
  VekRef<const VekGeometry> master_guide_support_;
  bool ignore_outside_edge_parts_ = false;
  bool hybrid_mode_ = false;
  int inconsistent_center_ = 0;
  bool unstable_center_ = false;
  bool center_changed_ = false;
  bool profile_changed_ = false;
  RunStatus status_;

  VekExtruderCurveIndex profile_curve_index_;
  VekExtruderCurveIndex center_curve_index_;
  std::vector<ArcPair> extruded_surfaces_;  ///< Those handed out, each once.

  bool warning_mode_ = false;
  bool wrap_as_warning_ = false;
  bool detects_twist_ = true;
  bool twist_is_error_ = true;
  bool shows_twisted_surfaces_ = true;
  bool spine_error_deferred_ = false;
  bool spine_check_pending_ = true;
  bool extends_across_corners_ = true;
  VekRef<const VekFrFCompositeCurve> non_g1_spine_;
  VekRef<const VekFrFCompositeCurve> invalid_center_;
  bool spine_warning_raised_ = false;
  std::vector<double> not_in_frame_plane_parameters_;
};
