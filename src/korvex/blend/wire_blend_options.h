#pragma once

#include <vek/base/counted.h>
#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/geometry/laws/law.h>
#include <vek/topology/body.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace korvex::blend {

/// The coupling modes of the wire blend.
enum class BlendCoupling : int {
  kStandard = 0,
  kDomainG1 = 1,
  kDomainG2 = 2,
  kVertex = 3,
  kSpine = 4,
  kDevelop = 5,
  kDevelopWithoutTwist = 6,
};

/// The geometric/analytic mode: which engine builds the blend.
enum class BlendEngineMode : int { kGeometric = 0, kAnalytic = 1, kAutomatic = 2 };

/// The border modes, in the order side 1 start, side 1 end, side 2 start, side 2 end.
enum BorderSlot : int { kSide1Start = 0, kSide1End = 1, kSide2Start = 2, kSide2End = 3 };

/// A develop coupling's relimitation of one end: none, by guide 1 or 2, or by both.
enum DevelopRelimitation : int { kNoRelimitation = 0, kByGuide1 = 1, kByGuide2 = 2, kByBoth = 3 };

/// The defaults of the settings that only the run through the topological blend reads.
inline constexpr int kDefaultTangentDirectionMode = 1;
inline constexpr int kDefaultBasicTangentContinuityMode = 0;
inline constexpr int kDefaultSectionForm = 0;

/// The options of a wire blend: what the caller set, what the stream records and the dump prints. Sides are indexed
/// from 0 here.
struct WireBlendOptions {
  std::array<VekRef<const VekBody>, 2> wires;
  std::array<VekRef<const VekBody>, 2> supports;
  std::array<int, 2> continuities = {0, 0};
  std::array<int, 2> wire_orientations = {1, 1};
  std::array<int, 2> matter_orientations = {1, 1};
  int coupling_mode = 0;
  VekRef<VekBody> spine;
  /// As stored: 1 for the caller's mode 1 (along the support's edge), 0 for the caller's 2 (plain plane).
  std::array<int, 4> border_modes = {1, 1, 1, 1};
  bool border_modes_given = false;
  int tangent_direction_mode = kDefaultTangentDirectionMode;
  int basic_tangent_continuity_mode = kDefaultBasicTangentContinuityMode;
  int section_form = kDefaultSectionForm;
  int freeze_mode = 1;
  int create_merged_curve = 1;
  int engine_mode = 0;
  std::vector<VekRef<VekBody>> coupling_lines;  ///< Null entries keep their place.
  std::array<VekRef<VekLaw>, 2> tension_laws;
  std::array<VekRef<VekLaw>, 2> curvature_tension_laws;
  double surface_tolerance = -1;

  int smooth_option = 1;
  double smooth_angle_threshold = 0;  ///< Radians; set to half a degree at construction.
  int clean_option = 0;
  int max_deformation_given = 0;
  int small_curve_length_given = 0;
  int curvature_threshold_given = 0;
  double max_deformation = -1;
  double small_curve_length = -1;
  double curvature_threshold = -1;
  int lay_down_request = 0;  ///< 0 none, 1 without tolerance, 2 with it.
  double lay_down_tolerance = 0;

  double develop_clearance = -1;
  int develop_cut_cone = 0;
  VekRef<VekLaw> radius_law;
  int tolerant_blend = 0;
  /// Develop coupling: a `DevelopRelimitation` or a guide number, for the start and the end.
  std::array<int, 2> coupling_relimitations = {0, 0};
  int align_closure = 0;
  int planar_surfaces_detection = 0;
  int canonic_surfaces_detection = 0;

  BlendCoupling Coupling() const { return static_cast<BlendCoupling>(coupling_mode); }
  /// The develop coupling's relimitations of the start and the end, the guides as sections from 0; none when both
  /// stored values are -1. Another stored value throws 0x20001 "CouplingRelimOption".
  std::array<VekFrFDevelopRelimitation, 2> DevelopRelimitations() const;
};

/// The newest version of the stream.
inline constexpr short kWireBlendStreamVersion = 7;
/// The label of the tolerant-blend flag, which carries a release tag.
inline constexpr const char* kTolerantBlendLabel = "Sweep_TolerantBlendK26";

/// Visits the entries of a field that holds one value a side (or a border end), in order, each under its own label.
template <class Visit, class Values>
void VisitSides(const Visit& visit, std::initializer_list<const char*> labels, Values& values, int since) {
  std::size_t side = 0;
  for (const char* label : labels) visit(label, values[side++], since);
}

/// Lists the fields of the stream in their order to a visitor with these members, each given the label, the value and
/// the stream version from which the field exists:
///   Body(label, ref, since), Law(label, ref, since), Long(label, int, since), Double(label, double, since),
///   Lines(count label, tag label, lines, since).
/// `Options` is const for a writer and a dump.
template <class Visitor, class Options>
void VisitWireBlendFields(Visitor& v, Options& o) {
  const auto body = [&v](const char* label, auto& value, int since) { v.Body(label, value, since); };
  const auto law = [&v](const char* label, auto& value, int since) { v.Law(label, value, since); };
  const auto number = [&v](const char* label, auto& value, int since) { v.Long(label, value, since); };
  const auto border = [&v](const char* label, auto& value, int since) { v.Border(label, value, since); };
  VisitSides(body, {"TagWire [0]", "TagWire [1]"}, o.wires, 1);
  VisitSides(body, {"TagSupport [0]", "TagSupport [1]"}, o.supports, 1);
  VisitSides(number, {"Continuity [0]", "Continuity [1]"}, o.continuities, 1);
  VisitSides(number, {"OrientWire [0]", "OrientWire [1]"}, o.wire_orientations, 1);
  VisitSides(number, {"OrientMatter[0]", "OrientMatter[1]"}, o.matter_orientations, 1);
  v.Long("CouplingMode", o.coupling_mode, 1);
  v.Body("TagSpine", o.spine, 1);
  VisitSides(border, {"BorderMode [0]", "BorderMode [1]", "BorderMode [2]", "BorderMode [3]"}, o.border_modes, 1);
  v.Long("TangDir_Nor_Iso", o.tangent_direction_mode, 1);
  v.Long("BasicTangContinuityMode", o.basic_tangent_continuity_mode, 1);
  v.Long("SectionForm", o.section_form, 1);
  v.Long("FreezeMode", o.freeze_mode, 1);
  v.Long("CreateMergedCurve", o.create_merged_curve, 1);
  v.Long("ModeGeoAnaAuto", o.engine_mode, 1);
  v.Lines("NbCouplingLine", "ListCouplingLineTag[icpl]", o.coupling_lines, 1);
  VisitSides(law, {"TensionLawTag [0]", "TensionLawTag [1]"}, o.tension_laws, 1);
  VisitSides(law, {"TensionLawForCurvTag[0]", "TensionLawForCurvTag[1]"}, o.curvature_tension_laws, 1);
  v.Length("TolSurface", o.surface_tolerance, 1);
  v.Long("Sweep_SmoothOption", o.smooth_option, 2);
  v.Double("Sweep_AngleThreshold", o.smooth_angle_threshold, 2);
  v.Long("Sweep_CleanOption", o.clean_option, 2);
  v.Long("Sweep_CleanMaxDeformationIsSet", o.max_deformation_given, 2);
  v.Long("Sweep_CleanSmallCurvesMaxLengthIsSet", o.small_curve_length_given, 2);
  v.Long("Sweep_CleanCurvatureThresholdIsSet", o.curvature_threshold_given, 2);
  v.Length("Sweep_CleanMaxDeformation", o.max_deformation, 2);
  v.Length("Sweep_CleanSmallCurvesMaxLength", o.small_curve_length, 2);
  v.Double("Sweep_CleanCurvatureThreshold", o.curvature_threshold, 2);
  v.Long("Sweep_LayDownToleranceIsSet", o.lay_down_request, 2);
  v.Length("Sweep_LayDownTolerance", o.lay_down_tolerance, 2);
  v.Double("Develop_Clearance", o.develop_clearance, 3);
  v.Long("Develop_CutCone", o.develop_cut_cone, 3);
  v.Law("RadiusLawTag", o.radius_law, 4);
  v.Long(kTolerantBlendLabel, o.tolerant_blend, 4);
  VisitSides(number, {"CouplingRelimOption[0]", "CouplingRelimOption[1]"}, o.coupling_relimitations, 5);
  v.Long("AlignClosure", o.align_closure, 6);
  v.Long("Sweep_PlanarSurfacesDetection", o.planar_surfaces_detection, 7);
  v.Long("Sweep_CanonicSurfacesDetection", o.canonic_surfaces_detection, 7);
}

}  // namespace korvex::blend
