#include "sweptvolume/volume_manager.h"

#include <korvex/sweptvolume/motion_pieces.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/builders/top_revol.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/tools/sharpness.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/envelope_manager.h"
#include "sweptvolume/envelope_closer.h"
#include "sweptvolume/partial_result.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kHalfDegree = 0.0087266463;
constexpr const char* kNoSolid = "VekKVXVolSwpNoSolid_ERR_2100";

void Trace(const char* text) { VekNoxOutput::GetOut() << text << "\n"; }

void Remove(VekGeoFactory& factory, const VekBody* body) {
  if (body) factory.Remove(body, VekRemoveMode::kWithDependants);
}

// The axis of revolution: the absolute x axis, with the tool's profile starting in the xy plane.
VekMathAxis RevolutionAxis() { return VekMathAxis(VekMathPoint(), VekMathJ, VekMathK, VekMathI); }

const VekMathVector kToolAxis(1, 0, 0);

double Abscissa(const VekMathPoint& point) { return point.x; }

// The extent of a box along a direction.
std::pair<double, double> Extent(const VekMathBox& box, const VekMathVector& direction) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const VekMathPoint& corner : box.GetCorners()) {
    const double along = (corner - VekMathPoint()).Dot(direction);
    low = std::min(low, along);
    high = std::max(high, along);
  }
  return {low, high};
}

// The tool wire is drawn in its reference plane: every end of its edges lies within the resolution of it.
void RequireInReferencePlane(const VekBody& tool, const VekMathPlane& reference, double resolution) {
  for (const VekEdge* edge : tool.GetEdges()) {
    for (const VekMathPoint& end : {edge->GetStartPoint(), edge->GetEndPoint()}) {
      if (std::abs(reference.SignedDistanceTo(end)) > resolution) {
        VekThrow<VekError>("VekKVXVolSwpNonCoPlanar_ERR_1700", "VekKorvex",
                           "A tool body edge leaves the reference plane.");
      }
    }
  }
}

double FromAxis(const VekMathPoint& point) { return std::hypot(point.y, point.z); }

// The least distance from the axis inside an edge, found where the samples have a minimum away from the edge's ends
// and refined between the neighbouring samples; infinite when the distance only falls towards an end.
double LeastInnerDistanceFromAxis(const VekEdge& edge) {
  constexpr int kSamples = 64;
  const VekCrvLimits limits = edge.GetLimits();
  const auto at = [&](double s) { return FromAxis(edge.GetPoint(limits.low + s * (limits.high - limits.low))); };
  std::vector<double> samples(kSamples + 1);
  for (int k = 0; k <= kSamples; ++k) samples[k] = at(static_cast<double>(k) / kSamples);
  double least = std::numeric_limits<double>::infinity();
  for (int k = 1; k < kSamples; ++k) {
    if (samples[k] > samples[k - 1] || samples[k] > samples[k + 1]) continue;
    // Golden section between the neighbours of the sampled minimum.
    constexpr double kRatio = 0.6180339887498949;
    double a = static_cast<double>(k - 1) / kSamples, b = static_cast<double>(k + 1) / kSamples;
    for (int i = 0; i < 60; ++i) {
      const double c = b - kRatio * (b - a), d = a + kRatio * (b - a);
      if (at(c) < at(d)) {
        b = d;
      } else {
        a = c;
      }
    }
    least = std::min(least, at((a + b) / 2));
  }
  return least;
}

// Whether the placed wire reaches the tool axis other than at the ends of its run or along sides on the axis: it
// then revolves into solids that touch at a point or along a circle, not into one closed solid.
bool TouchesAxisMidProfile(const VekBody& wire, double resolution) {
  std::map<const VekVertex*, int> uses;
  std::set<const VekVertex*> closing;  // the ends of sides that lie on the axis
  std::vector<const VekEdge*> profile;
  for (const VekEdge* edge : wire.GetEdges()) {
    for (const VekVertex* vertex : edge->GetVertices()) ++uses[vertex];
    const bool on_axis = FromAxis(edge->GetStartPoint()) <= resolution && FromAxis(edge->GetEndPoint()) <= resolution &&
                         FromAxis(edge->GetMidPoint()) <= resolution;
    if (on_axis) {
      for (const VekVertex* vertex : edge->GetVertices()) closing.insert(vertex);
    } else {
      profile.push_back(edge);
    }
  }
  for (const VekEdge* edge : profile) {
    for (const VekVertex* vertex : edge->GetVertices()) {
      const bool end_of_run = uses[vertex] < 2 || closing.count(vertex) > 0;
      if (!end_of_run && FromAxis(edge->GetPointAt(*vertex)) <= resolution) return true;
    }
    if (LeastInnerDistanceFromAxis(*edge) <= resolution) return true;
  }
  return false;
}

}  // namespace

VekVswpVolumeManager::VekVswpVolumeManager(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tool,
                                           const VekMathPlane& reference)
    : factory_(factory), top_data_(top_data), tool_(tool), levels_{top_data.GetLevel()} {
  closer_ = std::make_unique<VekVswpEnvelopeCloser>(factory_, top_data_);
  try {
    InitEnvelopeManager(reference);
  } catch (...) {
    envelope_manager_.reset();
    Remove(factory_, closed_tool_);
    Remove(factory_, placed_tool_);
    throw;
  }
}

VekVswpVolumeManager::~VekVswpVolumeManager() {
  envelope_manager_.reset();
  Remove(factory_, closed_tool_);
  Remove(factory_, placed_tool_);
  Remove(factory_, previous_end_);
}

void VekVswpVolumeManager::ThrowInvalidProfile() {
  VekThrow<VekTopOpInError>("TopOpInInvalidProfileBody",
                            "the tool's profile does not revolve about its axis into a closed solid", 2);
}

void VekVswpVolumeManager::InitEnvelopeManager(const VekMathPlane& reference) {
  RequireInReferencePlane(tool_, reference, factory_.GetResolution());
  // The tool drawn in its reference plane, whose first direction is the tool axis, moves into the absolute axes.
  VekTransfoManager placement(VekMathTransformation::AxisToAxis(VekMathAxis(reference), VekMathAxis()), factory_);
  placement.Add(tool_);
  placement.Run();
  placed_tool_ = placement.ReadImage(&tool_);
  if (!placed_tool_) {
    VekNoxnull();
    ThrowInvalidProfile();
  }
  if (TouchesAxisMidProfile(*placed_tool_, factory_.GetResolution())) ThrowInvalidProfile();
  if (VekNoxJournalList* journal = top_data_.GetJournal()) {
    for (VekEdge* edge : tool_.GetEdges()) {
      VekEdge* image = placement.ReadImage(edge);
      if (image && image != edge) journal->ReportCreation({edge}, {image});
    }
  }

  VekNoxJournalList revolution;
  VekBody* revolved = nullptr;
  if (VekCatch([&] {
        revolved =
            &VekCreateTopRevol(factory_, top_data_.WithJournal(&revolution), *placed_tool_, RevolutionAxis(), 0, 360)
                 ->RunForResult();
      })) {
    Trace("VekVswpVolumeManager: Error in VekITarnTopRevol");
    ThrowInvalidProfile();
  }
  if (VekCatch([&] {
        // The close reports the cells it replaces, so that the journal still leads from each face to its edge.
        closed_tool_ = &VekCreateCloseOperator(factory_, top_data_.WithJournal(&revolution), *revolved)->RunForResult();
      }) ||
      closed_tool_->GetDimension() != 3) {
    Trace("Volumetric Sweep: Error In Close Operation");
    Remove(factory_, revolved);
    ThrowInvalidProfile();
  }
  Remove(factory_, revolved);

  envelope_manager_ = std::make_unique<VekVswpEnvelopeManager>(&factory_, &top_data_, closed_tool_);
  LinkDefinitions(revolution);
  if (VekNoxJournalList* journal = top_data_.GetJournal()) journal->InsertJournal(revolution);
}

// One definition per distinct surface of the closed tool; each learns its profile edge and the points of its two
// boundary circles, and is linked to the definitions across those circles.
void VekVswpVolumeManager::LinkDefinitions(VekNoxJournalList& journal) {
  std::set<const VekSurface*> finished;
  const auto find_or_create = [&](VekSurface* surface) {
    VekVswpEnvelopeDef* definition = envelope_manager_->FindEnvelopeDef(surface);
    if (!definition) {
      auto created = std::make_unique<VekVswpEnvelopeDef>(surface, closed_tool_, kToolAxis, &factory_,
                                                          top_data_.GetSoftwareConfiguration());
      definition = created.get();
      envelope_manager_->AddEnvelopeDef(std::move(created));
    }
    return definition;
  };
  const auto finish_when_linked = [&](VekVswpEnvelopeDef& definition) {
    if (definition.GetNeighbour(0) && definition.GetNeighbour(1)) finished.insert(definition.GetSurface());
  };

  for (VekFace* face : closed_tool_->GetFaces()) {
    VekSurface* surface = face->GetSurface();
    if (finished.contains(surface)) continue;
    VekVswpEnvelopeDef& definition = *find_or_create(surface);

    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
    std::vector<VekEdge*> edges;
    for (VekGeometry* first : firsts) {
      if (VekEdge* edge = first->As<VekEdge>()) edges.push_back(edge);
    }
    if (firsts.empty()) {
      Trace("Error with journal expl");
      continue;
    }
    if (edges.empty()) {
      Trace("cell not found");
      continue;
    }
    VekEdge* profile = edges.back();
    definition.SetProfileEdge(profile);

    const VekMathPoint p1 = profile->GetStartPoint(), p2 = profile->GetEndPoint();
    const bool second_is_upper = Abscissa(p2) > Abscissa(p1);
    const VekMathPoint upper = second_is_upper ? p2 : p1, lower = second_is_upper ? p1 : p2;
    if (!definition.HasBoundaryPoints()) {
      definition.SetBoundaryPoints(upper, lower);
    } else {
      const VekMathPoint side0 = definition.GetBoundaryPoint(0), side1 = definition.GetBoundaryPoint(1);
      definition.SetBoundaryPoints(Abscissa(side0) > Abscissa(upper) ? side0 : upper,
                                   Abscissa(side1) < Abscissa(lower) ? side1 : lower);
    }
    if (definition.IsPlane()) continue;

    for (VekVertex* vertex : profile->GetVertices()) {
      VekEdge* neighbour_edge = nullptr;
      for (VekEdge* edge : vertex->GetEdges(*placed_tool_)) {
        if (edge != profile) {
          neighbour_edge = edge;
          break;
        }
      }
      if (!neighbour_edge) continue;
      const bool linked =
          CheckTangencyContinuity(*vertex, *profile, *neighbour_edge, kHalfDegree) == VekSharpness::kSharp;
      const std::vector<VekGeometry*> lasts = journal.FindLasts(*neighbour_edge);
      VekFace* neighbour_face = lasts.empty() ? nullptr : lasts.front()->As<VekFace>();
      if (!neighbour_face) continue;
      VekSurface* neighbour_surface = neighbour_face->GetSurface();
      if (neighbour_surface == surface || finished.contains(neighbour_surface)) continue;
      VekVswpEnvelopeDef& neighbour = *find_or_create(neighbour_surface);
      // The vertex at the lower end along the axis is on side 1.
      const VekMathPoint other = vertex == profile->GetStartVertex() ? p2 : p1;
      const int side = Abscissa(profile->GetPointAt(*vertex)) < Abscissa(other) ? 1 : 0;
      definition.SetNeighbour(&neighbour, linked, side);
      if (!neighbour.GetNeighbour(1 - side)) neighbour.SetNeighbour(&definition, linked, 1 - side);
      finish_when_linked(neighbour);
      finish_when_linked(definition);
    }
  }
}

VekBody* VekVswpVolumeManager::Snapshot(const VekBodyMotion& motion, double t, VekMotionSide side) {
  VekNoxJournalList journal;
  VekBody* snapshot = VolumetricSweepCreateMotionSnapshot(factory_, top_data_.WithJournal(&journal), motion.Get(), t,
                                                          *closed_tool_, side);
  if (VekNoxJournalList* caller = top_data_.GetJournal()) caller->InsertJournal(journal);
  return snapshot;
}

VekBody* VekVswpVolumeManager::Run(const VekBodyMotion& motion, const VekMathInterval& interval,
                                   bool keep_partial_results) {
  const double tolerance = factory_.GetTolerance().SmallAngle();
  VekVswpIntervalList pieces;
  VolumetricSweepSplitMotion(motion.Get(), interval, 1, pieces, tolerance);
  std::unique_ptr<VekVswpPartialResult> keeper;
  if (keep_partial_results) {
    keeper = std::make_unique<VekVswpPartialResult>(static_cast<int>(pieces.size()), factory_, top_data_);
  }

  std::vector<VekBody*> solids;
  std::vector<Joint> joints;
  bool failed = pieces.empty();
  for (const VekMathInterval& piece : pieces) {
    if (previous_end_) joints.push_back(MakeJoint(motion.Get(), piece.low, *previous_end_));
    VekBody* solid = nullptr;
    VekCatch([&] { solid = RunPiece(motion, piece, keeper.get()); });
    if (solid) {
      solids.push_back(solid);
    } else {
      failed = true;
      if (!keeper) break;
    }
  }

  VekBody* result = nullptr;
  if (!failed) {
    VekCatch([&] { result = UnitePieces(solids, joints); });
    failed = !result;
  }
  if (result) {
    if (VekNoxJournalList* journal = top_data_.GetJournal()) {
      VekTopJournalTools tools(*journal, *result);
      tools.AddInputBody(&tool_);
      tools.CorrectOutputs();
      tools.TrimJournal();
    }
  }

  VekRef<VekError> error;
  VekNoxDiagnosis::Bodies located;
  if (failed) {
    error = VekMakeRef<VekError>(kNoSolid, "VekKorvex", "the swept volume could not be closed into a solid");
    VekBody *surfacic = nullptr, *solid = nullptr;
    if (keeper && keeper->GetPartialResults(surfacic, solid) == kVekOk) {
      if (surfacic) located.emplace_back(surfacic);
      if (solid) located.emplace_back(solid);
      error->Locate(located);
      if (solid == previous_end_) previous_end_ = nullptr;
    }
  }
  if (keeper) {
    keeper->Forget(result);
    keeper->Forget(previous_end_);
    for (const VekBody* solid : solids) keeper->Forget(solid);
    keeper->Clear();
  }
  const auto is_located = [&](const VekBody* body) {
    return std::ranges::any_of(located, [&](const VekRef<VekBody>& kept) { return kept.Get() == body; });
  };
  if (solids.size() > 1 || !result) {
    for (const VekBody* solid : solids) {
      if (solid != result && !is_located(solid)) Remove(factory_, solid);
    }
  }
  if (error) error->Throw();
  result->SetName("Final Result");
  return result;
}

VekVswpPieceJoint VekVswpPieceJoint::At(const VekBodyMotionImpl& motion, double t) {
  VekVswpPieceJoint joint;
  joint.before = motion.EvaluateLinearVelocity(t, VekMotionSide::kLeft);
  joint.after = motion.EvaluateLinearVelocity(t, VekMotionSide::kRight);
  joint.translates = motion.EvaluateAngularVelocity(t, VekMotionSide::kLeft).Norm() == 0 &&
                     motion.EvaluateAngularVelocity(t, VekMotionSide::kRight).Norm() == 0;
  return joint;
}

bool VekVswpPieceJoint::GoesOnTheSameWay(double angle) const {
  const double from = before.Norm(), to = after.Norm();
  return translates && from > 0 && to > 0 && before.Dot(after) > 0 && before.Cross(after).Norm() <= angle * from * to;
}

VekVswpVolumeManager::Joint VekVswpVolumeManager::MakeJoint(const VekBodyMotionImpl& motion, double t,
                                                            const VekBody& snapshot) {
  Joint joint;
  for (VekFace* face : snapshot.GetFaces()) {
    VekSurface* surface = face->GetSurface();
    if (std::ranges::find(joint.surfaces, surface) != joint.surfaces.end()) continue;
    joint.surfaces.push_back(surface);
    joint.held.emplace_back(surface);
  }
  joint.motion = VekVswpPieceJoint::At(motion, t);
  return joint;
}

// The pieces' solids are sewn along the tool snapshots they share when that is their union; else they are united one
// by one.
VekBody* VekVswpVolumeManager::UnitePieces(const std::vector<VekBody*>& solids, const std::vector<Joint>& joints) {
  sewn_pieces_ = false;
  if (solids.size() > 1 && joints.size() + 1 == solids.size()) {
    if (VekBody* sewn = SewPieces(solids, joints)) {
      sewn_pieces_ = true;
      return sewn;
    }
  }
  return closer_->UniteVolumes(solids);
}

double VekVswpVolumeManager::ToolVolume() {
  if (tool_volume_ == 0) tool_volume_ = VekDynCreateMassProperties3D(*closed_tool_).volume;
  return tool_volume_;
}

// Two pieces meet at a snapshot of the tool that both solids hold whole: the first its front, bounded by the curves
// along which the tool touches the envelope, the second its back, bounded by the same curves when the tool moves on
// in the same direction. Their union then drops the snapshot's faces from both and joins the rest along those curves.
VekBody* VekVswpVolumeManager::SewPieces(const std::vector<VekBody*>& solids, const std::vector<Joint>& joints) {
  const double angle = factory_.GetTolerance().SmallAngle();
  std::vector<VekVswpPieceJoint> motions;
  for (const Joint& joint : joints) {
    if (!joint.motion.GoesOnTheSameWay(angle)) return nullptr;
    motions.push_back(joint.motion);
  }
  const auto on_joint = [](const Joint& joint, const VekSurface* surface) {
    return std::ranges::find(joint.surfaces, surface) != joint.surfaces.end();
  };
  std::vector<std::vector<VekOrientedFace>> kept(solids.size());
  double expected = 0;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const std::vector<VekDomain*> domains = solids[i]->GetDomains();
    const VekLump* lump = domains.size() == 1 ? dynamic_cast<const VekLump*>(domains.front()) : nullptr;
    const VekVolume* volume = lump && lump->GetNbCells() == 1 ? lump->GetVolume(1) : nullptr;
    if (!volume || volume->GetShells().size() != 1) return nullptr;
    std::size_t dropped = 0;
    for (const VekOrientedFace face : volume->GetOuterShell()->GetOrientedFaces()) {
      const VekSurface* surface = face->GetSurface();
      if ((i > 0 && on_joint(joints[i - 1], surface)) || (i < joints.size() && on_joint(joints[i], surface))) {
        ++dropped;
      } else {
        kept[i].push_back(face);
      }
    }
    if (dropped == 0 || kept[i].empty()) return nullptr;
    expected += VekDynCreateMassProperties3D(*solids[i]).volume;
  }
  // Each snapshot's volume is held by both of its neighbours.
  expected -= static_cast<double>(joints.size()) * ToolVolume();
  VekNoxJournalList journal;
  VekBody* sewn = SewAlongJoints(factory_, top_data_, kept, motions, expected, factory_.GetResolution(), journal);
  if (sewn) {
    if (VekNoxJournalList* caller = top_data_.GetJournal()) caller->InsertJournal(journal);
  }
  return sewn;
}

// The union of the pieces drops the shared snapshots and joins the rest. That holds when no two pieces overlap beyond
// the shared tools: when each pair of neighbours lies on the two sides of a plane across the motion and pieces that
// are not neighbours lie apart, or, along curves where the faces' boxes cannot show that, when no two faces of the
// sewn solid pass through each other. The sewn solid is accepted only when it is moreover one sound volume of the
// expected measure.
VekBody* VekVswpVolumeManager::SewAlongJoints(VekGeoFactory& factory, const VekTopData& top_data,
                                              const std::vector<std::vector<VekOrientedFace>>& kept,
                                              const std::vector<VekVswpPieceJoint>& joints, double expected_volume,
                                              double tolerance, VekNoxJournalList& journal) {
  const double resolution = factory.GetResolution();
  const double angle = factory.GetTolerance().SmallAngle();
  if (kept.size() < 2 || joints.size() + 1 != kept.size()) return nullptr;
  for (const VekVswpPieceJoint& joint : joints) {
    if (!joint.GoesOnTheSameWay(angle)) return nullptr;
  }
  std::vector<std::vector<VekMathBox>> face_boxes(kept.size());
  std::vector<VekMathBox> boxes(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].empty()) return nullptr;
    for (const VekOrientedFace& face : kept[i]) {
      face_boxes[i].push_back(face->GetBoundingBox());
      boxes[i].AddInside(face_boxes[i].back());
    }
  }
  // Boxes of curved faces reach beyond the faces. Where they do not show two pieces apart, the faces of each that
  // reach into the other's box are suspects, searched for crossings once the pieces are sewn.
  std::vector<std::vector<bool>> suspect(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) suspect[i].assign(kept[i].size(), false);
  bool apart = true;
  const auto suspect_pair = [&](std::size_t i, std::size_t j) {
    apart = false;
    for (const auto& [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
      for (std::size_t k = 0; k < kept[a].size(); ++k) {
        if (face_boxes[a][k].IsIntersecting(boxes[b], resolution)) suspect[a][k] = true;
      }
    }
  };
  for (std::size_t i = 0; i < joints.size(); ++i) {
    const VekMathVector direction = joints[i].before / joints[i].before.Norm();
    double behind = -std::numeric_limits<double>::infinity(), ahead = -behind;
    for (const VekMathBox& box : face_boxes[i]) behind = std::max(behind, Extent(box, direction).second);
    for (const VekMathBox& box : face_boxes[i + 1]) ahead = std::min(ahead, Extent(box, direction).first);
    if (behind > ahead + resolution) suspect_pair(i, i + 1);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t j = i + 2; j < kept.size(); ++j) {
      if (boxes[i].IsIntersecting(boxes[j], resolution)) suspect_pair(i, j);
    }
  }

  std::vector<VekBody*> parts;
  VekBody* sewn = nullptr;
  VekNoxJournalList history;
  VekCatch([&] {
    for (const std::vector<VekOrientedFace>& faces : kept) {
      parts.push_back(VekBody::Create(*VekShell::Create(factory, faces)));
    }
    const std::vector<const VekBody*> inputs(parts.begin(), parts.end());
    const std::unique_ptr<VekHybAssemble> assemble =
        VekCreateNewTopAssemble(factory, top_data.WithJournal(&history), inputs);
    assemble->SetTolerance(tolerance);
    assemble->SetMakeVolumes(true);
    sewn = &assemble->RunForResult();
  });
  for (const VekBody* part : parts) Remove(factory, part);
  if (!sewn) return nullptr;

  // The check of the sewn body integrates its volume to face it outwards, so that measure serves. Each measure
  // integrates to about 1e-9 relative, but the curved envelopes of several bodies sum their errors (1e-8 seen along a
  // circle); a face lost, doubled or turned by the sew moves the volume by its whole share, far beyond 1e-7.
  constexpr double kMeasured = 1e-7;
  const std::vector<VekDomain*> domains = sewn->GetDomains();
  double volume = 0;
  const bool sound = domains.size() == 1 && domains.front()->GetDimension() == 3 &&
                     VekCheckBody(*sewn, factory.GetTolerance().CoarseLength(), volume).empty() &&
                     std::abs(volume - expected_volume) <= kMeasured * std::abs(expected_volume) &&
                     (apart || !SuspectsCross(factory, *sewn, suspect));
  if (!sound) {
    Remove(factory, sewn);
    return nullptr;
  }
  journal.InsertJournal(history);
  return sewn;
}

// The sewn solid keeps the pieces' faces in their order, so the suspects are found by their places; they are searched
// as a shell of their own, and the whole solid when the places do not match.
bool VekVswpVolumeManager::SuspectsCross(VekGeoFactory& factory, const VekBody& sewn,
                                         const std::vector<std::vector<bool>>& suspect) {
  const std::vector<VekDomain*> domains = sewn.GetDomains();
  const auto* lump = dynamic_cast<const VekLump*>(domains.front());
  const VekShell* shell = lump && lump->GetNbCells() == 1 ? lump->GetVolume(1)->GetOuterShell() : nullptr;
  std::vector<VekOrientedFace> all;
  if (shell) {
    for (const VekOrientedFace face : shell->GetOrientedFaces()) all.push_back(face);
  }
  std::size_t count = 0;
  for (const std::vector<bool>& marks : suspect) count += marks.size();
  if (all.size() != count) return !VekFindSelfCrossings(sewn).empty();
  std::vector<VekOrientedFace> faces;
  std::size_t rank = 0;
  for (const std::vector<bool>& marks : suspect) {
    for (const bool mark : marks) {
      if (mark) faces.push_back(all[rank]);
      ++rank;
    }
  }
  if (faces.size() < 2) return false;
  VekFactoryScope scope(factory);
  const VekBody& group = *VekBody::Create(*VekShell::Create(factory, faces));
  return !VekFindSelfCrossings(group).empty();
}

VekBody* VekVswpVolumeManager::RunPiece(const VekBodyMotion& motion, const VekMathInterval& interval,
                                        VekVswpPartialResult* keeper) {
  if (!envelope_manager_ || !closed_tool_) {
    VekNoxnull();
    return nullptr;
  }
  VekBody* start = levels_.uses_previous_snapshot ? std::exchange(previous_end_, nullptr) : nullptr;
  if (keeper) keeper->StartPiece(1);
  if (!start) start = Snapshot(motion, interval.low, VekMotionSide::kRight);
  VekBody* end = Snapshot(motion, interval.high, VekMotionSide::kLeft);
  if (!start || !end) {
    Remove(factory_, start);
    Remove(factory_, end);
    return nullptr;
  }

  VekVswpIntervalList sub_pieces;
  VolumetricSweepSplitMotion(motion.Get(), interval, 2, sub_pieces, factory_.GetTolerance().SmallAngle());
  const std::size_t n = sub_pieces.size();

  std::vector<VekBody*> skins, bodies, assembled, results;
  VekBody* stretch_start = start;  // the snapshot at which the stretch still open starts
  VekBody* sub_start = nullptr;
  VekBody* sub_end = nullptr;
  bool assembly = false, split = false, failed = false;
  const auto close = [&](VekBody* from, VekBody* to) {
    VekBody* solid = closer_->ClosePieceEnvelope(skins, bodies, from, to, assembly, keeper);
    if (solid) {
      results.push_back(solid);
    } else {
      failed = true;
    }
  };

  for (std::size_t j = 1; j <= n; ++j) {
    const VekMathInterval& sub = sub_pieces[j - 1];
    bool bifurcation_step = false, volume_flag = false;
    VekBody* envelope = envelope_manager_->Run(motion, sub, bifurcation_step, volume_flag);

    if (volume_flag && levels_.closes_volume_sub_pieces && n > 1) {
      sub_start = j == 1 || split ? stretch_start : Snapshot(motion, sub.low, VekMotionSide::kRight);
      sub_end = j == n ? end : Snapshot(motion, sub.high, VekMotionSide::kLeft);
      if (j > 1 && !split) {
        if (keeper) keeper->AddClose();
        close(stretch_start, sub_start);
      }
      split = true;
    } else {
      split = false;
    }

    // A sub-piece without envelope leaves a hole in its stretch, which then cannot close.
    skins.push_back(envelope);
    VekListPtrVekBody created;
    envelope_manager_->GetCreatedBodies(created);
    if (keeper) {
      for (VekBody* body : created) bodies.push_back(body);
      // The envelope is a body of its own unless it is the one body made.
      if (envelope && !created.Locate(envelope)) assembled.push_back(envelope);
    } else {
      for (VekBody* body : created) {
        if (body != envelope) Remove(factory_, body);
      }
    }
    if (bifurcation_step) assembly = true;

    if (split && j < n) {
      if (keeper) keeper->AddClose();
      close(sub_start, sub_end);
      stretch_start = sub_end;
    } else if (split) {
      stretch_start = sub_start;
    }
  }
  close(stretch_start, end);
  if (keeper) {
    for (VekBody* body : assembled) {
      if (!keeper->IsSolid(body)) Remove(factory_, body);
    }
  }

  if (levels_.uses_previous_snapshot) {
    previous_end_ = end;
  } else if (!keeper || !keeper->IsSolid(end)) {
    Remove(factory_, end);
  }
  if (failed) {
    if (!keeper) {
      for (const VekBody* solid : results) Remove(factory_, solid);
    }
    return nullptr;
  }
  VekBody* united = closer_->UniteVolumes(results);
  if (results.size() > 1) {
    for (const VekBody* solid : results) {
      if (solid != united && (!keeper || !keeper->IsSolid(solid))) Remove(factory_, solid);
    }
  }
  return united;
}

}  // namespace korvex::sweptvolume
