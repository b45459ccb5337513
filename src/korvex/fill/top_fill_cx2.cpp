/*
 * Fills a closed loop of wires with a face, in plane or in space, with a continuity and a tension
 * for each wire. A run builds a composite curve per wire, chains the curves head to tail into
 * `order_` with an orientation each, gives each wire a comb of cross directions that point into
 * the hole, and passes the oriented loop to the fill engine. The light class holds the options,
 * the run and the replay block; the derived class supplies the curves and combs. Stages after the
 * chaining depend on its order and orientations. Writing and loading follow the same sequence of
 * fields and inputs, so they must change together.
 */
#include "fill/top_fill_cx2.h"

#include <korvex/fill/extract_comb.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/fill_surface.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The version that WriteInput records. Load accepts 1 up to this number and skips the fields that
// an older block lacks.
constexpr std::int32_t kStreamVersion = 4;
constexpr int kAreaSamplesPerArc = 16;
/// A tooth whose cosine with the loop's left is below this lies too near the area vector to tell a side.
constexpr double kDecisiveSide = 0.05;

VekFrFCompositeCurveRef Reversed(const VekFrFCompositeCurve& curve) {
  std::vector<VekFrFArc> arcs;
  // The order of the arcs and the sense of each arc must both turn: A, B becomes B reversed, A
  // reversed. Turning one alone would break the chain.
  for (auto arc = curve.GetArcs().rbegin(); arc != curve.GetArcs().rend(); ++arc) arcs.push_back(arc->Reversed());
  return CreateCompositeCurve(std::move(arcs));
}

}  // namespace

// Each wire starts with continuity 0 and tension 1. The list of supports may be shorter than that
// of the wires, or empty: the wires beyond its end have no support.
VekTopologicalFillCx2Light::VekTopologicalFillCx2Light(VekGeoFactory* factory, const VekTopData* top_data,
                                                       std::vector<VekBody*> wires, std::vector<VekBody*> supports)
    : VekTopologicalFill(factory, top_data), continuities_(wires.size(), 0), tensions_(wires.size(), 1.0) {
  for (std::size_t i = 0; i < wires.size(); ++i) {
    Wire wire;
    wire.body = wires[i];
    wire.support = i < supports.size() ? supports[i] : nullptr;
    wires_.push_back(std::move(wire));
  }
}

const VekString* VekTopologicalFillCx2Light::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopFill);
}

VekRef<VekExtNoxReplay> VekTopologicalFillCx2Light::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

// Wires are numbered from 1 in the order they were given, not in the order of the loop. The value
// is copied to the wire at the start of a run.
void VekTopologicalFillCx2Light::SetTransitionContinuity(int index, int continuity) {
  if (index < 1 || index > static_cast<int>(continuities_.size())) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Wire index"});
  }
  if (continuity < 0 || continuity > 2) VekThrowInput(VekKorvexInputError::kBadInput, {"Continuity"});
  continuities_[index - 1] = continuity;
}

int VekTopologicalFillCx2Light::GetTransitionContinuity(int index) const {
  if (index < 1 || index > static_cast<int>(continuities_.size())) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Wire index"});
  }
  return continuities_[index - 1];
}

void VekTopologicalFillCx2Light::SetTangencyParameter(int index, double tension) {
  if (index < 1 || index > static_cast<int>(tensions_.size())) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Wire index"});
  }
  // Written as a negated range so that a value that is not a number is refused as well, since its
  // comparisons are false.
  if (!(tension > 0 && tension <= VekMathInfinite)) VekThrowInput(VekKorvexInputError::kBadInput, {"Tangency"});
  tensions_[index - 1] = tension;
}

double VekTopologicalFillCx2Light::GetTangencyParameter(int index) const {
  if (index < 1 || index > static_cast<int>(tensions_.size())) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Wire index"});
  }
  return tensions_[index - 1];
}

// A tolerance that is not a number would let every gap pass, so that an open loop is filled as if it closed.
void VekTopologicalFillCx2Light::SetGapTolerance(double tolerance) {
  if (!(tolerance >= 0 && tolerance <= VekMathInfinite))
    VekThrowInput(VekKorvexInputError::kBadInput, {"GapTolerance"});
  gap_tolerance_ = tolerance;
}

double VekTopologicalFillCx2Light::GetGapTolerance() const {
  // Until a tolerance is set, the factory's resolution is read at each call.
  return gap_tolerance_.value_or(Factory().GetResolution());
}

// Chains the wires into a loop and leaves the result in `order_` and in each wire's orientation.
// Each wire must have its curve by now. `order_` holds positions from 0, while the messages number
// the wires from 1.
void VekTopologicalFillCx2Light::ValidateWires() {
  const double gap = GetGapTolerance();
  if (wires_.empty()) VekThrow<VekTopOpInError>("TopOpInFillOpenLoop", "there is no wire to fill");
  const int n = static_cast<int>(wires_.size());
  // A wire that the loop runs through backwards ends where its curve starts.
  auto end_of = [](const Wire& wire) {
    return wire.orientation > 0 ? wire.curve->GetEndPoint() : wire.curve->GetStartPoint();
  };
  auto start_of = [](const Wire& wire) {
    return wire.orientation > 0 ? wire.curve->GetStartPoint() : wire.curve->GetEndPoint();
  };
  // The distance from a point to the nearer end of another wire.
  auto nearest_end = [](const Wire& wire, const VekMathPoint& point) {
    return std::min(point.DistanceTo(wire.curve->GetStartPoint()), point.DistanceTo(wire.curve->GetEndPoint()));
  };
  // The first wire keeps its sense unless only its start meets another wire; then each next wire is the one whose
  // end is nearest to where the loop has got, in the order given among equals.
  Wire& first = wires_.front();
  first.orientation = 1;
  if (n > 1) {
    double at_end = VekMathInfinite, at_start = VekMathInfinite;
    for (int i = 1; i < n; ++i) {
      at_end = std::min(at_end, nearest_end(wires_[i], first.curve->GetEndPoint()));
      at_start = std::min(at_start, nearest_end(wires_[i], first.curve->GetStartPoint()));
    }
    // Being nearer at the start is not enough: the end must also miss every other wire. With a gap
    // of 0.001, distances of 5 at the end and 0 at the start turn the wire, but 0.0005 at the end
    // and 0 at the start leave it.
    if (at_start < at_end && at_end > gap) first.orientation = -1;
  }
  order_ = {0};
  std::vector<bool> used(n, false);
  used[0] = true;
  // Each step takes the nearest unused wire and doesn't go back on a choice, so where several
  // wires meet at one point the given order decides.
  for (int k = 1; k < n; ++k) {
    const VekMathPoint previous = end_of(wires_[order_.back()]);
    int best = -1;
    double best_distance = VekMathInfinite;
    for (int i = 0; i < n; ++i) {
      if (used[i]) continue;
      const double distance = nearest_end(wires_[i], previous);
      if (distance < best_distance) best = i, best_distance = distance;
    }
    if (best_distance > gap) {
      VekThrow<VekTopOpInError>("TopOpInFillOpenLoop",
                                VekText("no wire starts where wire ", order_.back() + 1, " ends: the nearest is ",
                                        best_distance, " away, more than ", gap));
    }
    Wire& wire = wires_[best];
    // When both ends are equally near, as for a wire that is closed in itself, it keeps its own
    // sense.
    wire.orientation =
        previous.DistanceTo(wire.curve->GetStartPoint()) <= previous.DistanceTo(wire.curve->GetEndPoint()) ? 1 : -1;
    used[best] = true;
    order_.push_back(best);
  }
  // For a single wire this is the only check: its own end must meet its own start.
  const double closure = end_of(wires_[order_.back()]).DistanceTo(start_of(wires_[order_.front()]));
  if (closure > gap) {
    VekThrow<VekTopOpInError>("TopOpInFillOpenLoop",
                              VekText("the wires do not close: the last ends ", closure, " from the first's start"));
  }
}

// The order of the steps matters. Continuities are copied first because the combs read them from
// the wires, and the boundary curves come before the combs because the chaining gives the order
// and orientations that the combs need.
int VekTopologicalFillCx2Light::RunOperator() {
  for (std::size_t i = 0; i < wires_.size(); ++i) {
    wires_[i].continuity = continuities_[i];
    // The directions of the neighbours give a wire without a support its teeth, but nothing to take a curvature
    // across from.
    if (wires_[i].continuity >= 2 && !wires_[i].support) {
      VekThrow<VekTopOpInError>("TopOpInFillTangencyWithoutSupport",
                                VekText("wire ", i + 1,
                                        " is to be curvature-continuous but has no support to take the "
                                        "curvature across from"));
    }
  }
  BuildBoundaryCurves();
  ComputeBoundaryCombs();
  std::vector<VekFillBoundary> loop;
  for (int index : order_) {
    Wire& wire = wires_[index];
    VekFillBoundary boundary;
    // The loop needs curves that run head to tail, so a wire taken backwards gets a turned copy.
    // Its own curve stays as it was, in the sense of its edges.
    boundary.curve = wire.orientation > 0 ? wire.curve : Reversed(*wire.curve);
    boundary.continuity = wire.continuity;
    boundary.tension = tensions_[index];
    boundary.number = index + 1;
    if (wire.comb) {
      VekFrFCombMF comb = *wire.comb;
      // The comb was made in the wire's own sense and must turn with the curve, or its teeth would
      // sit at the wrong ends. The copy is turned, not the wire's comb.
      if (wire.orientation < 0) comb.Reverse();
      boundary.comb = std::move(comb);
    }
    loop.push_back(std::move(boundary));
  }
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  std::optional<VekMathPoint> centre;
  // Taking the front vertex relies on SetCenterPoint, which accepts only a body of exactly one
  // vertex.
  if (centre_) centre = centre_->GetVertices().front()->GetPosition();
  if (flat_face_mode_) {
    // The loop's own plane, through the centre point when there is one; the fill then takes that plane.
    const double resolution = Factory().GetResolution();
    const std::optional<VekMathPlane> plane =
        VekFindFillPlane(loop, resolution, Factory().GetResolution(VekResolutionKind::kAngle));
    if (!plane) {
      VekThrow<VekTopOpInError>("TopOpInFillNotPlanar",
                                "the face is to be flat, but the loop does not lie in a plane that its tangent and "
                                "curvature-continuous wires leave it along");
    }
    if (centre && plane->DistanceTo(*centre) > resolution) {
      VekThrow<VekTopOpInError>("TopOpInFillNotPlanar", VekText("the face is to be flat, but the centre point lies ",
                                                                plane->DistanceTo(*centre), " off the loop's plane"));
    }
    // The point lies on the plane to within the resolution, so the plane already meets it and the
    // fill gets no separate point to pass through.
    centre.reset();
  }
  const VekFillReport report = VekFillLoop(Factory(), plain, loop, GetGapTolerance(), centre);
  max_gap_ = report.gap;
  max_angle_ = report.angle;
  // The journal reads the faces and edges of the shell, so it is written before the factory
  // removes the shell. It uses the caller's journal, while the fill itself ran without one.
  if (GetJournal()) Journal(*report.shell, report.edges_of_arcs);
  SetResult(report.shell);
  Factory().Remove(report.shell);
  return 0;
}

// Reports which border edges of the new face came from each input edge, then the face as made from
// all of those input edges. `edges_of_arcs` is indexed by place in the loop, then by arc along the
// loop, and gives positions in the face's border.
void VekTopologicalFillCx2Light::Journal(const VekBody& shell,
                                         const std::vector<std::vector<std::vector<int>>>& edges_of_arcs) const {
  const VekFace& face = *shell.GetFaces().front();
  const std::vector<VekOrientedEdge> border = face.GetOrientedEdges();
  std::vector<VekEdge*> inputs;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const Wire& wire = wires_[order_[i]];
    const int count = static_cast<int>(wire.edges.size());
    for (int j = 0; j < count && j < static_cast<int>(edges_of_arcs[i].size()); ++j) {
      // The edges are stored in the wire's own sense, but the arcs count along the loop. In a
      // reversed wire of three edges, arc 0 belongs to edge 2.
      VekEdge* edge = wire.edges[wire.orientation > 0 ? j : count - 1 - j];
      // An arc may have no input edge to report.
      if (!edge) continue;
      std::vector<VekEdge*> along;
      for (int position : edges_of_arcs[i][j]) {
        if (position < static_cast<int>(border.size())) along.push_back(border[position].cell);
      }
      GetJournal()->ReportCreation(edge, along);
      inputs.push_back(edge);
    }
  }
  GetJournal()->ReportCreation(inputs, &face);
}

// Null takes the centre point away. A given body must be one vertex and nothing else.
void VekTopologicalFillCx2Light::SetCenterPoint(const VekBody* point) {
  if (point && (point->GetVertices().size() != 1 || !point->GetEdges().empty() || !point->GetFaces().empty())) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"CenterPoint"});
  }
  centre_ = point;
}

// In the order of the replay block: the holding body, the wires or edges, their supports or faces, the centre.
void VekTopologicalFillCx2Light::RequireDefinitionOfInputAndOutputObjects() {
  // Load fetches the inputs by position, so a change to this order must be made there too.
  if (holding_body_) AddInputBody(holding_body_, VekTopCheckJournalType::kCarried);
  if (edge_input_) {
    for (const VekEdge* edge : edge_input_->edges) AddInputObject(edge);
    if (edge_input_->faces) {
      for (const VekFace* face : *edge_input_->faces) {
        // A missing face takes no place among the inputs. The HasSupport flags in the block tell
        // Load which boundaries to skip.
        if (face) AddInputObject(face);
      }
    }
  } else {
    for (const Wire& wire : wires_) AddInputBody(wire.body);
    for (const Wire& wire : wires_) {
      if (wire.support) AddInputBody(wire.support);
    }
  }
  if (centre_) AddInputBody(centre_);
}

// The replay block. A fill of edges is recorded in edge mode, its holding body as the input body; the options that
// this fill does not offer are written as 0 (off).
void VekTopologicalFillCx2Light::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader();
  const auto count = static_cast<std::int32_t>(wires_.size());
  // Load reads these fields in the same sequence, so a field that is added, dropped or moved here
  // needs the same change there and a new version.
  stream.WriteLong(kStreamVersion, "iVersion");
  stream.WriteLong(count, "NumberOfWires");
  for (const char* label : {"SimplifyMode", "SimplifyOption", "CanonicalDetection", "DegreeU", "DegreeV",
                            "NumberUOfPatch", "NumberVOfPatch"}) {
    stream.WriteLong(0, label);
  }
  // The tolerance in effect is written, so a fill that relied on the factory's resolution is
  // loaded with that value set explicitly.
  stream.WriteDouble(GetGapTolerance(), "InputAccuracy");
  stream.WriteLong(0, "InputValidationMode");
  stream.WriteLong(flat_face_mode_ ? 1 : 0, "FlatFaceMode");
  stream.WriteLong(0, "OrnByFirstEdge");
  stream.WriteLong(centre_ ? 1 : 0, "CenterPoint");
  stream.WriteLong(holding_body_ ? 1 : 0, "InputBody");
  stream.WriteLong(0, "InputShell");
  // Zero marks a fill of wires. Load takes any other value as edge mode and as the number of
  // boundaries.
  stream.WriteLong(edge_input_ ? count : 0, "SizeEdge");
  stream.WriteLong(0, "OnlyWire");
  // Tells a fill that was given no list of faces from one whose list holds only nulls.
  stream.WriteLong(edge_input_ && !edge_input_->faces ? 1 : 0, "NullFaces");
  for (int i = 0; i < count; ++i) {
    const bool has_support =
        edge_input_ ? edge_input_->faces && (*edge_input_->faces)[i] != nullptr : wires_[i].support != nullptr;
    stream.WriteShort(has_support ? 1 : 0, ("HasSupport" + std::to_string(i + 1)).c_str());
  }
  for (int i = 0; i < count; ++i) {
    stream.WriteShort(static_cast<short>(continuities_[i]), ("Continuity" + std::to_string(i + 1)).c_str());
  }
  for (int i = 0; i < count; ++i) stream.WriteDouble(tensions_[i], ("Tangency" + std::to_string(i + 1)).c_str());
  stream.WriteShort(0, "PureLight");
  stream.CloseWriteStreamHeader();
}

namespace {

/// The fields of the replay block that come before the per-boundary ones.
struct FillFields {
  std::int32_t version = 0;
  std::int32_t wires = 0;
  bool simplify = false;
  bool canonical = false;
  std::array<std::int32_t, 4> surface{};  ///< degrees in u and v, patches in u and v
  double gap = 0;
  std::int32_t validation = 0;
  std::int32_t flat_face = 0;
  bool by_first_edge = false;
  bool centre = false;
  bool body = false;
  bool shell = false;
  std::int32_t edges = 0;
  // Stays false for versions 1 and 3, whose blocks don't hold it.
  bool only_wire = false;
  // Stays false for versions 1 and 2, whose blocks don't hold it.
  bool null_faces = false;
};

[[noreturn]] void RefuseOption(const char* field, std::string_view why) {
  VekThrow<VekTopOpInError>("TopOpInFillOptionNotAvailable",
                            VekText("the recorded fill sets \"", field, "\", which this fill does not offer: ", why));
}

// Options whose meaning is the engine's own and that this one does not have are refused, not ignored. Orientation
// by the first edge is what this fill always does: the loop runs along the first boundary in its own sense.
void RefuseOptionsNotOffered(const FillFields& fields, bool pure_light) {
  if (fields.simplify) RefuseOption("SimplifyOption", "it keeps the surface that it fits");
  if (fields.canonical) {
    RefuseOption("CanonicalDetection", "it fills a planar loop with its plane and recognises no other surface");
  }
  // The four numbers are tested together, so the message names the first field whichever of them
  // is set.
  if (fields.surface != std::array<std::int32_t, 4>{}) {
    RefuseOption("DegreeU", "it chooses the degrees and the patches of its surface from the loop");
  }
  if (fields.validation != 0) {
    RefuseOption("InputValidationMode", "it validates every loop alike, as a closed chain within the gap tolerance");
  }
  if (fields.shell) RefuseOption("InputShell", "it makes a face of its own, and joins it to no shell");
  if (pure_light) RefuseOption("PureLight", "its engine has no boundary curves or combs of its own");
}

}  // namespace

// Reads the block in the order that WriteInput writes it, refuses the options that this fill
// lacks, then fetches the input objects and builds the fill through the normal constructors and
// setters. The values therefore pass the same checks as those of a direct caller.
VekTopologicalFill* VekTopologicalFillCx2Light::Load(VekNoxStream& stream) {
  VekTopOperator* loaded = VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    FillFields fields;
    fields.version = stream.ReadLong("iVersion");
    if (fields.version < 1 || fields.version > kStreamVersion) {
      VekNoxnull();
      return nullptr;
    }
    fields.wires = stream.ReadLong("NumberOfWires");
    stream.ReadLong("SimplifyMode");  // read by SetSimplifyOption only, which is refused
    fields.simplify = stream.ReadLong("SimplifyOption") != 0;
    fields.canonical = stream.ReadLong("CanonicalDetection") != 0;
    for (int i = 0; i < 4; ++i) {
      fields.surface[i] = stream.ReadLong(std::array{"DegreeU", "DegreeV", "NumberUOfPatch", "NumberVOfPatch"}[i]);
    }
    fields.gap = stream.ReadFinite("InputAccuracy");
    fields.validation = stream.ReadLong("InputValidationMode");
    fields.flat_face = stream.ReadLong("FlatFaceMode");
    fields.by_first_edge = stream.ReadLong("OrnByFirstEdge") != 0;
    fields.centre = stream.ReadLong("CenterPoint") != 0;
    fields.body = stream.ReadLong("InputBody") != 0;
    fields.shell = stream.ReadLong("InputShell") != 0;
    fields.edges = stream.ReadLong("SizeEdge");
    // Version 1 has neither of these two fields, version 2 has OnlyWire alone, version 3 NullFaces
    // alone, and version 4 both in this order.
    if (fields.version == 2 || fields.version >= 4) fields.only_wire = stream.ReadLong("OnlyWire") != 0;
    if (fields.version >= 3) fields.null_faces = stream.ReadLong("NullFaces") != 0;
    const std::int32_t count = fields.edges != 0 ? fields.edges : fields.wires;
    // Each boundary needs at least its own wire or edge among the inputs, so a larger count can't
    // be met. The count comes from the stream, so it is checked before it sizes a loop or a
    // vector.
    if (count < 1 || count > input.inputs.Size()) return nullptr;
    stream.CheckCount(count, "boundaries", 3 * sizeof(short));
    std::vector<short> has_support, continuity;
    for (int i = 0; i < count; ++i) has_support.push_back(stream.ReadShort("HasSupport"));
    for (int i = 0; i < count; ++i) continuity.push_back(stream.ReadShort("Continuity"));
    std::vector<double> tension;
    tension.reserve(count);
    for (int i = 0; i < count; ++i) tension.push_back(stream.ReadFinite("Tangency"));
    // For versions before 4 the test stops before the read, which would otherwise consume data
    // that isn't this field.
    const bool pure_light = fields.version >= 4 && stream.ReadShort("PureLight") != 0;
    RefuseOptionsNotOffered(fields, pure_light);

    // One running position serves all inputs. With a holding body, two wires, a support for the
    // second wire only and a centre, they are 1, then 2 and 3, then 4, then 5.
    int position = 1;
    VekBody* body = fields.body ? &input.Input<VekBody>(position++) : nullptr;
    std::unique_ptr<VekTopologicalFill> op;
    if (fields.edges != 0) {
      VekListPtrVekEdge edges;
      VekListPtrVekFace faces;
      for (int i = 0; i < count; ++i) edges.Append(&input.Input<VekEdge>(position++));
      for (int i = 0; i < count && !fields.null_faces; ++i)
        faces.Append(has_support[i] ? &input.Input<VekFace>(position++) : nullptr);
      // Going through the creator for edges keeps the edges and faces as the recorded input, so
      // the loaded fill is written in edge mode again.
      op.reset(
          VekCreateTopologicalFill(input.factory, &input.top_data, &edges, fields.null_faces ? nullptr : &faces, body));
    } else {
      std::vector<VekBody*> wires, supports;
      for (int i = 0; i < count; ++i) wires.push_back(&input.Input<VekBody>(position++));
      // With OnlyWire set the list stays empty, and the constructor then leaves each wire without
      // a support.
      for (int i = 0; i < count && !fields.only_wire; ++i)
        supports.push_back(has_support[i] ? &input.Input<VekBody>(position++) : nullptr);
      auto fill = std::make_unique<VekTopologicalFillCx2>(input.factory, &input.top_data, wires, supports);
      fill->SetHoldingBody(body);
      op = std::move(fill);
    }
    for (int i = 0; i < count; ++i) {
      op->SetTransitionContinuity(i + 1, continuity[i]);
      op->SetTangencyParameter(i + 1, tension[i]);
    }
    op->SetGapTolerance(fields.gap);
    op->SetFlatFaceMode(fields.flat_face);
    if (fields.centre) op->SetCenterPoint(&input.Input<VekBody>(position++));
    return op;
  });
  // The cast holds because the callback returns either null or a VekTopologicalFill.
  return static_cast<VekTopologicalFill*>(loaded);
}

VEK_LOADER(TopFill) { return VekTopologicalFillCx2Light::Load(stream); }

void VekTopologicalFillCx2Light::Dump(VekNoxOutput& out) {
  VekTopOperator::Dump(out);
  out << "\n---------------------------------------\n          FILL\n";
  out << "Number of wires = " << static_cast<long>(wires_.size()) << "\nGap tolerance = " << GetGapTolerance() << "\n";
  out << "Flat face mode = " << static_cast<long>(flat_face_mode_ ? 1 : 0) << "\n";
  for (std::size_t i = 0; i < wires_.size(); ++i) {
    // A wire without a body is shown with tag 0. The continuity comes from the option list, as the
    // wire's own copy is set only by a run.
    out << "Wire " << static_cast<long>(i + 1) << " tag"
        << (wires_[i].body ? static_cast<long>(wires_[i].body->GetPersistentTag()) : 0L) << " continuity "
        << static_cast<long>(continuities_[i]) << (wires_[i].support ? " on a support" : "") << "\n";
  }
  out << "---------------------------------------\n\n";
}

void VekTopologicalFillCx2::BuildBoundaryCurves() {
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  for (Wire& wire : wires_) {
    // Emptied first, so that a second run doesn't start with the edges of the one before.
    wire.edges.clear();
    wire.curve = CreateKVXCompositeCurve(&Factory(), &plain, wire.body.Get(), wire.support.Get(), wire.edges);
    if (!wire.curve) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "a wire gives no composite curve");
    wire.orientation = 1;
  }
  // The chaining compares the ends of all the curves, so it waits until the last one is built.
  ValidateWires();
}

// Makes each wire's comb in the wire's own sense and turns it, if need be, so that its teeth point
// into the hole. Needs the curves, `order_` and the orientations from BuildBoundaryCurves.
void VekTopologicalFillCx2::ComputeBoundaryCombs() {
  const int n = static_cast<int>(wires_.size());
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  const VekMathVector area = LoopAreaVector();
  for (int k = 0; k < n; ++k) {
    const int i = order_[k];
    Wire& wire = wires_[i];
    // The modulo closes the loop: of three wires, the one before place 0 is at place 2. A single
    // wire is its own neighbour on both sides.
    const Wire& previous = wires_[order_[(k + n - 1) % n]];
    const Wire& next = wires_[order_[(k + 1) % n]];
    // The corner vectors point into the hole along the neighbours: back along the previous wire from its end, and
    // forward along the next one from its start.
    const VekFrFCompositeCurve& p = *previous.curve;
    const VekFrFCompositeCurve& q = *next.curve;
    // The derivative follows the curve's own sense. For a reversed wire the loop leaves at the
    // curve's start, so the derivative is taken there and negated.
    const VekMathVector previous_end =
        previous.orientation > 0 ? p.Eval(p.GetEnd()).d1 : -1.0 * p.Eval(p.GetStart()).d1;
    const VekMathVector next_start = next.orientation > 0 ? q.Eval(q.GetStart()).d1 : -1.0 * q.Eval(q.GetEnd()).d1;
    VekMathVector a = -1.0 * previous_end, b = next_start;
    // The two vectors were found in the sense of the loop, while the extraction works along the
    // wire, so a reversed wire swaps them.
    if (wire.orientation < 0) std::swap(a, b);
    VekExtractComb extraction(&Factory(), &plain, wire.body.Get(), wire.support.Get());
    extraction.SetTangentVectors({a, b});
    extraction.SetCombSign(wire.orientation);
    extraction.SetContinuity(wire.continuity);
    const bool extracted = extraction.Run() == 0;
    // GetComb hands the comb over and leaves the extraction without one, so it is called once.
    if (extracted) wire.comb = extraction.GetComb();
    if (!extracted || !wire.comb) {
      VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", VekText("wire ", i + 1, " gives no comb"));
    }
    // Teeth point into the hole. A simple loop has its inside on its left seen from its area vector, which tells
    // the side at every tooth; the corner vectors tell it only near sharp corners, and not at reflex ones, so they
    // decide only where the loop encloses no area.
    const int m = wire.comb->GetPointCount();
    int inside = 0, outside = 0, along = 0, against = 0;
    for (int j = 0; j < m; ++j) {
      // The samples spread evenly over the length with both ends included: five points give 0,
      // 0.25, 0.5, 0.75 and 1. A single point is taken at 0, which avoids a division by zero.
      const double w = m > 1 ? static_cast<double>(j) / (m - 1) : 0.0;
      const VekCombTooth tooth = wire.comb->Eval(w);
      // The tangent is turned to run along the loop before the side is found. For a
      // counterclockwise loop in the xy plane, an area vector along +z and a tangent along +x give
      // a left of +y, which is inside at the bottom edge.
      const VekMathVector left = area.Cross(static_cast<double>(wire.orientation) * tooth.tangent);
      const double side = left.Normalized().Dot(tooth.cross.Normalized());
      if (std::abs(side) > kDecisiveSide) (side > 0 ? inside : outside) += 1;
      const double t = wire.orientation < 0 ? 1 - w : w;
      const VekMathVector reference = (1 - t) * a + t * b;
      (reference.Dot(tooth.cross) > 0 ? along : against) += 1;
    }
    // The majority turns the whole comb, not single teeth: 3 inside against 9 outside reflects it.
    // An equal count, including none on either side, leaves the choice to the corner vectors.
    if (inside != outside ? outside > inside : against > along) wire.comb->Reflect();
    // Continuity 2 without a support was refused at the start of the run, so this concerns wires
    // that are to be tangent only.
    if (wire.continuity >= 1 && !wire.support) RequireDirectionAcross(i, *wire.comb);
  }
}

// Without a support the teeth of a tangent wire run from one corner vector to the other. Where the neighbours
// continue the wire tangentially they run along it, and give no plane for the face to be tangent to.
void VekTopologicalFillCx2::RequireDirectionAcross(int index, const VekFrFCombMF& comb) const {
  const double angular = Factory().GetResolution(VekResolutionKind::kAngle);
  constexpr int kSamples = 64;
  // Takes 65 samples with both ends included, since a tooth may fall in line with the wire at a
  // corner and stand clear of it elsewhere.
  for (int j = 0; j <= kSamples; ++j) {
    const double w = static_cast<double>(j) / kSamples;
    const VekCombTooth tooth = comb.Eval(w);
    // The length is tested first, because a tooth of zero length has no angle. Both senses of the
    // tangent are tried, as a tooth that points straight back along the wire makes 180 degrees
    // with it and would pass the first test.
    if (!(tooth.cross.Norm() > 0) || tooth.cross.GetAngleTo(tooth.tangent) < angular ||
        tooth.cross.GetAngleTo(-1.0 * tooth.tangent) < angular) {
      VekThrow<VekTopOpInError>(
          "TopOpInFillTangencyWithoutSupport",
          VekText("wire ", index + 1,
                  " is to be tangent but has no support, and the vectors of its neighbours at its "
                  "ends give it no direction across at ",
                  w, " of its length: lay it down on a support"));
    }
  }
}

// Sums over the polygon of samples by Newell's method, which also works for a loop that isn't
// planar. The result points to the side from which the loop runs counterclockwise, and its length
// is the enclosed area for a planar polygon.
VekMathVector VekTopologicalFillCx2::LoopAreaVector() const {
  std::vector<VekMathPoint> samples;
  for (int index : order_) {
    const Wire& wire = wires_[index];
    const VekFrFLengthMap map(*wire.curve);
    const int count = kAreaSamplesPerArc * wire.curve->GetNbCurves();
    for (int i = 0; i < count; ++i) {
      // Stops one step short of the far end, where the next wire's first sample lies. A wire of
      // one arc is sampled at 0, 1/16 and so on up to 15/16.
      const double w = static_cast<double>(i) / count;
      samples.push_back(map.EvalPoint(wire.orientation > 0 ? w : 1 - w));
    }
  }
  VekMathVector area;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const VekMathPoint& p = samples[i];
    const VekMathPoint& q = samples[(i + 1) % samples.size()];
    // For the unit square (0,0), (1,0), (1,1), (0,1) in the xy plane, only the third side adds to
    // z: (1 - 0) * (1 + 1) = 2. Halved, this gives (0, 0, 1).
    area += VekMathVector((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
  }
  return 0.5 * area;
}

VekTopologicalFill* VekCreateTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data, int count,
                                             VekBody* const* wires, VekBody* const* supports) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "VekGeoFactory"});
  if (count < 1 || !wires) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "VekBody"});
  for (int i = 0; i < count; ++i) {
    if (!wires[i]) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "VekBody"});
    for (int j = 0; j < i; ++j) {
      // Compares pointers, so the same body given twice is refused, while two bodies of equal
      // shape pass.
      if (wires[j] == wires[i]) VekThrowInput(VekKorvexInputError::kWrongTopology, {"wire's pointer"});
    }
  }
  std::vector<VekBody*> wire_list(wires, wires + count), support_list;
  // Without an array of supports the list stays empty, which the constructor reads as no support
  // for any wire. An array that is given must have `count` entries, of which some may be null.
  if (supports) support_list.assign(supports, supports + count);
  try {
    return new VekTopologicalFillCx2(factory, top_data, std::move(wire_list), std::move(support_list));
  } catch (const std::bad_alloc&) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekTopologicalFill"});
  }
}

VekTopologicalFill* VekCreateTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data, int count,
                                             VekBody* const* wires) {
  return VekCreateTopologicalFill(factory, top_data, count, wires, nullptr);
}

// Wraps the edges and faces into bodies and then builds the same fill as for wires. These lists
// count from 1, unlike the vectors made from them.
VekTopologicalFill* VekCreateTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data,
                                             const VekListPtrVekEdge* edges, const VekListPtrVekFace* faces,
                                             VekBody* body) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "VekGeoFactory"});
  if (!edges) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "ListPOfVekEdge"});
  for (int i = 1; i <= edges->Size(); ++i) {
    if (!(*edges)[i]) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "VekBody"});
    for (int j = 1; j < i; ++j) {
      if ((*edges)[j] == (*edges)[i]) VekThrowInput(VekKorvexInputError::kWrongTopology, {"wire's pointer"});
    }
  }
  if (edges->IsEmpty()) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalFill", "VekBody"});
  // Each edge becomes a wire that shares it, and its face a shell that shares the face: the wire lies on it.
  std::vector<VekRef<VekBody>> held;
  std::vector<VekBody*> wires, supports;
  for (int i = 1; i <= edges->Size(); ++i) {
    VekBody* wire = VekBody::Create(*(*edges)[i]);
    // A list of faces shorter than that of the edges leaves the remaining edges without a support.
    VekFace* face = faces && i <= faces->Size() ? (*faces)[i] : nullptr;
    VekBody* support = face ? VekBody::Create(*face) : nullptr;
    for (VekBody* made : {wire, support}) {
      if (!made) continue;
      // The reference is taken before the factory removes the body, so the body lives on until the
      // wires of the fill hold it.
      held.emplace_back(made);
      factory->Remove(made);
    }
    wires.push_back(wire);
    supports.push_back(support);
  }
  // The original edges and faces are kept beside the wrapped bodies, because the declared inputs
  // and the replay block refer to them and not to the bodies made here.
  VekTopologicalFillCx2Light::EdgeInput recorded;
  for (int i = 1; i <= edges->Size(); ++i) recorded.edges.push_back((*edges)[i]);
  if (faces) {
    // An empty list and no list differ: the block records the second as NullFaces.
    recorded.faces.emplace();
    // Filled up with nulls to one entry per edge, because WriteInput looks up a face for every
    // boundary.
    for (int i = 1; i <= edges->Size(); ++i) recorded.faces->push_back(i <= faces->Size() ? (*faces)[i] : nullptr);
  }
  std::unique_ptr<VekTopologicalFillCx2> fill;
  try {
    fill = std::make_unique<VekTopologicalFillCx2>(factory, top_data, std::move(wires), std::move(supports));
  } catch (const std::bad_alloc&) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekTopologicalFill"});
  }
  fill->SetHoldingBody(body);
  fill->SetEdgeInput(std::move(recorded));
  return fill.release();
}

VekTopologicalFill* CreateTopologicalFill(VekGeoFactory* factory, int count, VekBody* const* wires,
                                          VekBody* const* supports, int skill, VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  std::unique_ptr<VekTopologicalFill> fill(VekCreateTopologicalFill(factory, &top_data, count, wires, supports));
  // A skill of 0 runs the fill at once; with another value the caller runs it. If the run throws,
  // the unique pointer deletes the fill.
  if (skill == 0) fill->Run();
  return fill.release();
}

VekTopologicalFill* CreateTopologicalFill(VekGeoFactory* factory, int count, VekBody* const* wires, int skill,
                                          VekNoxJournalList* journal) {
  return CreateTopologicalFill(factory, count, wires, nullptr, skill, journal);
}
