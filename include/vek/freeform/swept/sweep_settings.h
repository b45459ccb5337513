#pragma once

#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/frames/ref_element.h>
#include <vek/geometry/laws/law.h>
#include <vek/math/axis.h>
#include <vek/math/plane.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VekNoxProgressBar;
class VekSectionSolverEngine;

// What a geometric sweep is given. Laws are functions of w along the spine; angles are radians.

enum class VekWrapDetection : short { kOff = 0, kAsked = 1, kImplicit = 2 };

/// What every kind of geometric sweep takes.
struct VekSweepSettings {
  VekRef<VekSoftwareConfiguration> configuration = {};
  std::function<void(VekRef<VekNoxDiagnosis>)> warn = {};  ///< Receives the warnings; may be empty.
  VekNoxProgressBar* progress = nullptr;

  bool detects_planes = false;            ///< A fitted surface that is flat within the resolution becomes a plane.
  bool detects_canonic_surfaces = false;  ///< The same for cylinders, cones, spheres and tori.
  bool detects_twist = false;             ///< Without it no surface answers that it is twisted or wrapped.
  VekWrapDetection wrap_detection = VekWrapDetection::kOff;
  bool untwist = false;  ///< A twisted surface is still made, as well as it can be, so that its areas can be asked.

  /// The frames are blended across the spine's corners of up to this angle, so that the surfaces join there.
  double smooth_angle = 0;
  /// The frame that the sweep makes on its guide, when it is given none, has multiple viewing directions.
  bool multiple_viewing_directions = false;
  /// How far the clean may have moved the inputs; for the checker's findings.
  std::optional<double> guide_clean_tolerance = {};
  std::optional<double> profile_clean_tolerance = {};
  /// How far a fitted surface may be from the true one; by default half the resolution.
  std::optional<double> approximation_tolerance = {};
  /// How far a profile may move when it has to be converted to be swept; by default a tenth of the resolution.
  std::optional<double> profile_tolerance = {};
  /// Values of w at which a section is computed exactly, and is a knot line of fitted surfaces.
  std::vector<double> imposed_parameters = {};
};

/// Where a given profile goes.
struct VekProfilePosition {
  enum Type : int { kMovedToStart = 0, kInPlace = 1, kOnStartSection = 4 };

  /// In place, the profile is anchored where its plane cuts the spine. Moved, its own axis (centre of its box, normal
  /// of its mean plane) goes onto the frame at w = 0. On the start section, the profile lies in the section at w = 0,
  /// as a section of another sweep that ends there does, and is carried from where it lies, as in place.
  int type = kInPlace;
  /// With an axis, that axis is mapped onto the frame, whatever the type.
  std::optional<VekMathAxis> axis = {};
};

/// One profile carried along one guide.
struct VekCrvUnspecSweepInput {
  VekFrFCompositeCurveRef guide;  ///< Where it has supports, their normals are the reference unless another is given.
  VekFrFCompositeCurveRef profile;
  VekProfilePosition position = {};
  VekRef<VekLaw> angle =
      {};  ///< Turns the section about the normal of its plane, from the reference or else from the frame.
  std::shared_ptr<const VekFrFRefElement> reference = {};
  VekRef<VekLaw> scaling = {};  ///< Scales the section about the guide.
  VekSectionSolverEngine* solver = nullptr;
};

/// One profile whose two anchors follow two guides.
struct VekBiRailSweepInput {
  std::array<VekFrFCompositeCurveRef, 2> guides;
  VekFrFCompositeCurveRef profile;
  VekProfilePosition position = {};
  bool scales_profile = true;
  std::optional<std::array<VekMathPoint, 2>> anchors = {};  ///< By default the ends of the profile.
};

/// How a loft meets what lies beside one of its curves: the plane, or else the supports that the curve carries.
struct VekLoftContinuity {
  int order = 0;  ///< 0 position, 1 tangent, 2 curvature.
  std::optional<VekMathPlane> plane;
};

/// A surface through profiles and guides. Profiles have the same number of arcs, and so have guides.
struct VekCrvCrvSweepInput {
  std::vector<VekFrFCompositeCurveRef> guides;
  /// The first is the master profile; the others are in the caller's order. Each lies at its own place on the spine.
  std::vector<VekFrFCompositeCurveRef> profiles;
  int master_profile_rank = 0;  ///< The master profile's place, from 0, in the caller's order.
  /// Where each profile above was found along the spine, in w, or nothing; may be shorter. The loft starts its own
  /// search for the section plane that holds a profile there, and searches the whole spine where none close by does.
  std::vector<std::optional<double>> profile_ws;
  std::vector<VekFrFCompositeCurveRef> functional_guides;
  VekFrFCompositeCurveRef origin_guide;  ///< Carries the origin of the frame in which sections are interpolated.
  bool follows_reference =
      false;  ///< That frame turns with the normal of the origin guide's supports, or the first guide's.
  double mesh_tolerance = 0;  ///< The largest gap between a guide and a profile; by default the resolution.
  std::array<bool, 2> relimited = {false, false};         ///< Whether the first and the last profile end the surface.
  std::array<VekLoftContinuity, 2> profile_continuities;  ///< At the first and the last profile.
  std::vector<VekLoftContinuity> guide_continuities;      ///< By guide; may be shorter.
  VekRef<VekLaw> area;
  VekSectionSolverEngine* solver = nullptr;  ///< Computes the sections, in place of the profiles.
};

enum class VekCanonicProfileKind : int { kSegment = 1, kCircle = 2, kConic = 3, kInterpolation = 4, kBlend = 5 };

/// A guide of a computed section: a curve, or else a body that is no wire, such as a point.
struct VekSectionGuide {
  VekFrFCompositeCurveRef curve;
  VekRef<VekGeometry> geometry;
};

/// How a computed section leaves its first or last limit guide: at `angle` (by default 0, tangent) to the element, or
/// else to the supports that the guide carries; or towards the point of `towards`.
struct VekSectionSlope {
  /// For a blend without spine, the direction in which it leaves a vertex of the guide.
  struct BorderDirection {
    VekMathPoint origin;
    VekMathVector direction;
    int code = 0;
  };

  VekRef<VekLaw> angle;
  VekFrFCompositeCurveRef towards;
  std::shared_ptr<const VekFrFRefElement> element;
  int continuity = 1;  ///< 1 tangent, 2 curvature.
  std::vector<BorderDirection> border_directions;
};

/// A section computed from the points where its plane cuts the guides.
struct VekCanonicProfileSweepInput {
  VekCanonicProfileKind kind = VekCanonicProfileKind::kSegment;
  VekFrFCompositeCurveRef master_guide;  ///< One of the guides below.
  std::vector<VekSectionGuide> limit_guides;
  std::optional<VekSectionGuide> middle_guide;
  std::optional<VekSectionGuide> functional_guide;
  std::array<std::optional<VekSectionSlope>, 2> slopes;
  std::shared_ptr<const VekFrFRefElement> reference;  ///< By default the supports that the master guide carries.

  std::vector<VekRef<VekLaw>> angles;
  std::vector<VekRef<VekLaw>> radii;
  std::vector<VekRef<VekLaw>> lengths;  ///< A segment's two lengths; a blend's four tensions.
  VekRef<VekLaw> rho;
  std::vector<VekRef<VekGeometry>> limiting_elements;  ///< By side; entries may be null.
  bool limit_plane_follows_reference = false;  ///< The second element only gives a point; its plane is the reference's.
  int solution = 0;                            ///< From 1; 0 takes the first that exists.

  bool cone = false;  ///< Segments of a draft surface: in the plane that holds the reference's normal and is tangent to
                      ///< the cone.
  bool no_comb_deformation_on_c0_vertex = false;  ///< The sections on the two sides of a small corner are not blended.
  bool no_spine = false;            ///< A blend that pairs the points of its guides by arc and length ratio.
  bool guides_are_opposed = false;  ///< It pairs the start of the first with the end of the second.
  bool develop = false;             ///< Such a blend pairs them by `coupling_laws`, or else so that it is developable.
  double develop_clearance = 0;     ///< Where developable rulings fan out from a point of a guide, the length of that
                                    ///< guide over which they are spread (`VekFrFDevelopCoupling::SetClearance`).
  std::vector<VekRef<VekLaw>> coupling_laws;
};
