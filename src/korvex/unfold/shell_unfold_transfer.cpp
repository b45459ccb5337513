#include <korvex/curve/clean_curve.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <korvex/unfold/shell_unfold_utilities.h>
#include <korvex/unfold/unfolded_shell_tracking_attribute.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/laydown/position_pt_face.h>
#include <vek/modeling/unfold/face_flat_map.h>
#include <vek/modeling/unfold/ruled_development.h>
#include <vek/topology/journal/check_journal.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>
#include <vek/topology/vertex_domain.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <optional>
#include "services/replay_block.h"
#include "unfold/level_flags.h"
#include "unfold/recorded_counts.h"
#include "unfold/transfer_frames.h"
#include "unfold/transfer_pieces.h"

namespace korvex::unfold {
namespace {

/// The debug switch that selects how a service without table or placements finds the plane transformation of each
/// face: 1, the default, from the face's development; 0, by the older computation from the parameter boxes. Read once.
int TransformationRefactoring() {
  static const int value = VekMathDebug::GetInt("UnfoldTransfer_TransfoRefactoring", 1);
  return value;
}

/// The debug switch that records every transfer of the service for replay, also when no record is open; read once.
bool RecordsEveryTransfer() {
  static const bool on = VekMathDebug::IsSet("VekNoxReplay");
  return on;
}

/// The debug switch that turns the waviness check of a replayed transfer on: 0, the default, leaves it off. Read once.
int WavinessCheckLevel() {
  static const int level = VekMathDebug::GetInt("VekTopShellUnfoldTransfer_Waviness_Check");
  return level;
}

/// The waviness of an edge's curve, as the transfer made it.
double EdgeWaviness(const VekEdge& edge, VekGeoFactory& factory) {
  return VekTopShellUnfoldUtilities::ComputeWaviness(nullptr, edge.GetRefSpan().curve, &factory);
}

/// How wavy a transferred body's edges are together, against the resolution r: 0 up to r, 1 up to 10 r, 2 up to
/// 100 r, else 3.
int WavinessClass(const VekBody& body, VekGeoFactory& factory) {
  const double resolution = factory.GetResolution();
  double sum = 0;
  for (const VekEdge* edge : body.GetEdges()) {
    const double waviness = EdgeWaviness(*edge, factory);
    sum += waviness;
    VekNoxOutput::GetOut() << "Transferred edge: " << static_cast<long>(edge->GetPersistentTag())
                           << " waviness: " << waviness << "\n";
  }
  sum = std::abs(sum);
  const int found = sum <= resolution ? 0 : sum <= 10 * resolution ? 1 : sum <= 100 * resolution ? 2 : 3;
  VekNoxOutput::GetOut() << "_waviness: " << found << "\n";
  return found;
}

[[noreturn]] void ThrowNotOnSkin(const std::string& why) {
  VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", why);
}

/// The parameters of a point of a closed surface, moved by whole periods to the box of a face where they can.
VekSurParam InPeriod(const VekSurface& surface, const VekSurLimits& box, VekSurParam param) {
  const auto bring = [](double value, const VekCrvLimits& limits, std::optional<double> period) {
    if (!period || *period <= 0) return value;
    const double slack = 1e-9 * *period;
    while (value < limits.low - slack) value += *period;
    while (value > limits.high + slack && value - *period >= limits.low - slack) value -= *period;
    return value;
  };
  return {bring(param.u, box.u, surface.GetPeriod(VekSurDirection::kU)),
          bring(param.v, box.v, surface.GetPeriod(VekSurDirection::kV))};
}

/// A new, claimed p-curve on the flat face's plane of a carried curve that lies in it, with the curve's parameter.
VekPCurve* PCurveOnFlatFace(VekGeoFactory& factory, const VekCurveSpan& span, const VekFace& face) {
  auto* plane = face.GetSurface()->As<VekPlane>();
  if (!plane) VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "a face of the flat shell is not planar");
  const VekMathVector normal = plane->GetMathPlane().GetNormal();
  return VekCreateProjection(factory, *span.curve, span.GetLimits(), *plane, normal).curve;
}

/// A piece of a wire carried through the development of one of the faces it lies on.
struct CarriedSide {
  std::size_t face = 0;  // in the face lists of the service
  TransferredPiece piece;
};

/// For each piece of a wire, which of its sides to take: the only one of a piece inside a face; of a piece along a
/// border, the side that meets the piece before it within `tolerance`, or, for the pieces before the first that has
/// one side only, the piece after it. Where several sides meet, or none, the side on the face of that neighbour
/// comes first, then the first side. A closed wire is taken round from its first piece of one side.
std::vector<std::size_t> ChooseSides(const std::vector<std::vector<CarriedSide>>& sides, bool closed,
                                     double tolerance) {
  const std::size_t n = sides.size();
  std::vector<std::size_t> choice(n, 0);
  if (n == 0) return choice;
  const auto start = [](const TransferredPiece& piece) { return piece.span.curve->EvalPoint(piece.span.start); };
  const auto end = [](const TransferredPiece& piece) { return piece.span.curve->EvalPoint(piece.span.end); };
  // The side of piece i that meets its decided neighbour, before it or after it.
  const auto pick = [&](std::size_t i, std::size_t neighbour, bool after) {
    const CarriedSide& known = sides[neighbour][choice[neighbour]];
    std::optional<std::size_t> meeting, same_face;
    for (std::size_t k = 0; k < sides[i].size(); ++k) {
      const TransferredPiece& piece = sides[i][k].piece;
      const bool meets = after ? end(piece).DistanceTo(start(known.piece)) <= tolerance
                               : end(known.piece).DistanceTo(start(piece)) <= tolerance;
      const bool same = sides[i][k].face == known.face;
      if (meets && (!meeting || same)) meeting = k;
      if (same && !same_face) same_face = k;
    }
    choice[i] = meeting.value_or(same_face.value_or(0));
  };
  const auto first_fixed = std::ranges::find_if(sides, [](const auto& found) { return found.size() == 1; });
  const std::size_t anchor = first_fixed == sides.end() ? 0 : static_cast<std::size_t>(first_fixed - sides.begin());
  const std::size_t forward = closed ? n : n - anchor;
  for (std::size_t k = 1; k < forward; ++k) {
    const std::size_t i = (anchor + k) % n;
    pick(i, (i + n - 1) % n, false);
  }
  if (!closed) {
    for (std::size_t i = anchor; i-- > 0;) pick(i, i + 1, true);
  }
  return choice;
}

}  // namespace

class ShellUnfoldTransfer final : public VekTopShellUnfoldTransfer {
 public:
  ShellUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data, VekBody& folded, VekBody& flat,
                      const std::vector<VekFace*>& folded_faces, const std::vector<VekFace*>& flat_faces)
      : VekTopShellUnfoldTransfer(factory, top_data), folded_(&folded), flat_(&flat) {
    for (VekFace* face : folded_faces) folded_faces_.emplace_back(face);
    for (VekFace* face : flat_faces) flat_faces_.emplace_back(face);
    maps_.resize(folded_faces_.size());
  }

  void SetTransfertTolerance(double tolerance) override { transfer_tolerance_ = tolerance; }
  void SetClean(unsigned char clean) override { clean_ = clean != 0; }
  void SetAssemblyTolerance(double tolerance) override { assembly_tolerance_ = tolerance; }
  void SetFlattenerMode(unsigned char on) override { flattener_mode_ = on != 0; }
  void SetTransformation2DTable(const VekMathTransformation2D* table) override {
    table_.clear();
    if (table) table_.assign(table, table + folded_faces_.size());
    for (std::unique_ptr<VekFaceFlatMap>& map : maps_) map.reset();
  }
  int IsInputShellFlattenedInputBody() const override {
    const auto* tracking = static_cast<const VekUnfoldedShellTrackingAttribute*>(
        flat_->GetAttribute(VekUnfoldedShellTrackingAttribute::GetId()));
    if (!tracking) return -1;
    return static_cast<VekTag>(tracking->GetUnfoldedShellTag()) == folded_->GetPersistentTag() ? 1 : 0;
  }

  int RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) override;
  int RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results, VekNoxJournalList* journal,
                  unsigned char reverse) override;

 protected:
  int RunOperator() override {
    VekThrow<VekTopOpIntError>("TopOpIntNotImplemented", "the transfer runs through RunTransfer");
  }
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputObject(folded_.Get());
    AddInputObject(flat_.Get());
  }

 private:
  /// The map between folded face `index` and its flat image, for a transfer in one direction.
  const VekFaceFlatMap& MapOf(std::size_t index, bool reverse);
  /// The plane transformation from the parameters of folded face `index` to those of its flat image, as the older
  /// computation finds it from the two surfaces and their parameter boxes for a transfer in one direction.
  VekMathTransformation2D OlderTransformation(std::size_t index, bool reverse, const TransferLevelFlags& levels) const;
  /// Whether the middle of an edge lies on face `index` of the source side, whose surface carries it.
  bool HoldsMiddle(const VekFace& face, const VekEdge& edge, std::size_t index, bool reverse);
  /// The point-in-face test of face `index` of the flat side or of the folded side.
  const VekPositionPtFaceOperator& ClassifierOf(std::size_t index, bool flat);
  /// Whether both ends and the middle of a p-curve on face `index` of one side lie on that face.
  bool Covers(std::size_t index, bool flat, const VekPCurve& pcurve, const VekCrvLimits& limits);
  VekBody& Transfer(VekBody& wire, VekNoxJournalList* journal, bool reverse);
  /// An isolated vertex laid on the source shell, on the target shell, where its face's development takes it.
  TransferredPoint CarryPoint(const VekVertex& vertex, const VekNoxJournalList& laying, bool reverse,
                              const TransferLevelFlags& levels);
  /// The topological transfer of a wire laid on the folded shell whose every edge runs along an edge of that shell:
  /// each piece is the stretch of the matching edge of the pattern, on that edge's own curve, and names beside its
  /// input edge the one face the journal gives it. Null when it does not apply (a reverse transfer, a torn shell, a
  /// piece inside a face, an edge without its image) or when its pieces are not where the faces' developments take
  /// the wire; the wire then goes face by face.
  std::optional<std::vector<TransferredPiece>> TransfertOneDomainModified(const VekWire& domain,
                                                                          const VekNoxJournalList& laying,
                                                                          const TransferLevelFlags& levels);
  /// Joins again, within 100 times the resolution, the carried vertices of a vertex that domains of the input share.
  /// `images` gives, for each domain of the input, the positions of the result's domains it became.
  void ReconnectTransferredDomains(const VekBody& wire, VekBody& result,
                                   const std::vector<std::vector<std::size_t>>& images, VekNoxJournalList* journal);

  VekRef<VekBody> folded_, flat_;
  std::vector<VekRef<VekFace>> folded_faces_, flat_faces_;
  friend void SetTransferFrames(VekTopShellUnfoldTransfer& service, std::vector<VekMathAxis> frames);
  friend class TransferReplay;

  /// Records a finished single-wire transfer, when a replay record is open on this thread.
  void Record(VekBody& wire, VekBody* result, VekError* error, bool reverse);

  std::vector<std::unique_ptr<VekFaceFlatMap>> maps_;
  std::map<std::pair<std::size_t, bool>, std::unique_ptr<VekFaceFlatMap>> older_maps_;  // by face and direction
  std::vector<VekMathAxis> frames_;             // known placements of the developments, one a face, or none
  std::vector<VekMathTransformation2D> table_;  // plane transformations, one a face, or none
  std::map<std::pair<std::size_t, bool>, std::unique_ptr<VekPositionPtFaceOperator>> classifiers_;
  double transfer_tolerance_ = -1;
  double assembly_tolerance_ = -1;
  bool clean_ = true;
  bool flattener_mode_ = false;
  bool record_for_replay_ = true;  // off in a transfer that a replay runs again
};

const VekFaceFlatMap& ShellUnfoldTransfer::MapOf(std::size_t index, bool reverse) {
  const double tolerance = 10 * Factory().GetResolution();
  if (table_.empty() && frames_.empty() && TransformationRefactoring() == 0) {
    // The older computation may differ with the direction, and so may its map.
    std::unique_ptr<VekFaceFlatMap>& map = older_maps_[{index, reverse}];
    if (!map) {
      const TransferLevelFlags levels = TransferLevelFlags::Of(GetSoftwareConfiguration());
      auto made = std::make_unique<VekFaceFlatMap>(*folded_faces_[index], *flat_faces_[index],
                                                   OlderTransformation(index, reverse, levels), tolerance);
      // A development may be placed anywhere in the plane: this one must take each corner of the face onto a corner
      // of its image, or the wire would be carried beside the pattern.
      const VekFace& folded = *folded_faces_[index];
      const VekSurLimits box = folded.Get2DBoundingBox();
      const std::vector<VekVertex*> corners = flat_faces_[index]->GetVertices();
      for (const VekVertex* corner : folded.GetVertices()) {
        const VekMathPoint image = made->ToFlat(InPeriod(*folded.GetSurface(), box, corner->GetParamOn(folded)));
        if (std::ranges::none_of(
                corners, [&](const VekVertex* flat) { return flat->GetPosition().DistanceTo(image) <= tolerance; })) {
          VekThrow<VekTopOpIntError>(
              "TopOpIntInvalidInput",
              VekText("the older plane transformation of face ", index + 1, " does not take it onto its flat image"));
        }
      }
      map = std::move(made);
    }
    return *map;
  }
  if (!maps_[index]) {
    if (index < table_.size()) {
      maps_[index] =
          std::make_unique<VekFaceFlatMap>(*folded_faces_[index], *flat_faces_[index], table_[index], tolerance);
    } else if (index < frames_.size()) {
      maps_[index] = std::make_unique<VekFaceFlatMap>(*folded_faces_[index], frames_[index], tolerance / 100);
    } else {
      maps_[index] = std::make_unique<VekFaceFlatMap>(*folded_faces_[index], *flat_faces_[index], tolerance);
    }
  }
  return *maps_[index];
}

VekMathTransformation2D ShellUnfoldTransfer::OlderTransformation(std::size_t index, bool reverse,
                                                                 const TransferLevelFlags& levels) const {
  const VekFace& folded = *folded_faces_[index];
  const VekFace& flat = *flat_faces_[index];
  const VekSurface& curved = *folded.GetSurface();
  const bool into_plane = flat.GetSurface()->As<VekPlane>() != nullptr;
  const auto* cylinder = curved.As<VekCylinder>();
  const bool cylinder_pair = into_plane && cylinder && levels.maps_cylinders_into_planes;
  const bool tabulated_pair =
      into_plane && curved.As<VekTabulatedCylinder>() && levels.maps_tabulated_cylinders_into_planes;
  const bool computes =
      levels.computes_any_transformation && (levels.computes_older_transformations || cylinder_pair || tabulated_pair);
  if (!computes) return {};
  // A surface's parameters are its natural coordinates times a scale: an angle and a height for a cylinder.
  const auto parameter_scales = [](const VekSurface& surface) {
    const auto* elementary = surface.As<VekElementarySurface>();
    if (!elementary) return VekMathVector2D(1, 1);
    return VekMathVector2D(1 / elementary->GetScale(VekSurDirection::kU),
                           1 / elementary->GetScale(VekSurDirection::kV));
  };
  if (cylinder_pair || tabulated_pair) {
    // The curved face's parameters become lengths: the angle times the radius, from the lower corner of its box.
    const VekMathVector2D scales = parameter_scales(curved);
    const VekSurLimits box = folded.Get2DBoundingBox();
    const double across = cylinder ? scales.x * cylinder->GetRadius() : scales.x;
    return {VekMath2x2Matrix(across, 0, 0, scales.y), VekMathVector2D(-box.u.low, -box.v.low)};
  }
  const VekFace& source = reverse ? flat : folded;
  const VekFace& target = reverse ? folded : flat;
  const auto folded_to_flat = [&](const VekMathTransformation2D& found) {
    if (!reverse) return found;
    const std::optional<VekMathTransformation2D> inverse = found.ComputeInverse();
    if (!inverse) VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a singular plane transformation");
    return *inverse;
  };
  if (target.GetSurface()->As<VekPlane>()) {
    if (!levels.maps_planes_by_parameters) return {};
    const VekMathVector2D scales = parameter_scales(curved);
    return folded_to_flat({VekMath2x2Matrix(scales.x, 0, 0, scales.y), VekMathVector2D(0, 0)});
  }
  // Three corners of each face's box, taken across when the rulings run along v.
  const VekSurLimits from_box = source.Get2DBoundingBox(), to_box = target.Get2DBoundingBox();
  const double tolerance = Factory().GetResolution();
  const VekRulingDirection from_rulings = VekRecognizeDevelopable(*source.GetSurface(), from_box, tolerance);
  const VekRulingDirection to_rulings = VekRecognizeDevelopable(*target.GetSurface(), to_box, tolerance);
  const bool across =
      from_rulings == VekRulingDirection::kConstantV || (reverse && to_rulings == VekRulingDirection::kConstantV);
  const auto corners = [&](const VekSurLimits& box) {
    if (across) {
      return std::array<VekMathPoint2D, 3>{VekMathPoint2D(box.v.low, box.u.low), VekMathPoint2D(box.v.low, box.u.high),
                                           VekMathPoint2D(box.v.high, box.u.high)};
    }
    return std::array<VekMathPoint2D, 3>{VekMathPoint2D(box.u.low, box.v.low), VekMathPoint2D(box.u.low, box.v.high),
                                         VekMathPoint2D(box.u.high, box.v.high)};
  };
  const std::optional<VekMathTransformation2D> found =
      VekMathTransformation2D::ThreePoints(corners(from_box), corners(to_box));
  if (!found) VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a face's parameter box is degenerate");
  return folded_to_flat(*found);
}

void SetTransferFrames(VekTopShellUnfoldTransfer& service, std::vector<VekMathAxis> frames) {
  ShellUnfoldTransfer& transfer = dynamic_cast<ShellUnfoldTransfer&>(service);
  if (frames.size() != transfer.folded_faces_.size()) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "there must be one frame for each face");
  }
  transfer.frames_ = std::move(frames);
  for (std::unique_ptr<VekFaceFlatMap>& map : transfer.maps_) map.reset();
}

const VekPositionPtFaceOperator& ShellUnfoldTransfer::ClassifierOf(std::size_t index, bool flat) {
  std::unique_ptr<VekPositionPtFaceOperator>& classifier = classifiers_[{index, flat}];
  if (!classifier)
    classifier = std::make_unique<VekPositionPtFaceOperator>(*(flat ? flat_faces_ : folded_faces_)[index]);
  return *classifier;
}

bool ShellUnfoldTransfer::HoldsMiddle(const VekFace& face, const VekEdge& edge, std::size_t index, bool reverse) {
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) return false;
  return ClassifierOf(index, reverse).IsOnFace(span->curve->EvalUV(span->At(0.5)));
}

bool ShellUnfoldTransfer::Covers(std::size_t index, bool flat, const VekPCurve& pcurve, const VekCrvLimits& limits) {
  const VekPositionPtFaceOperator& classifier = ClassifierOf(index, flat);
  return std::ranges::all_of(std::array{0.0, 0.5, 1.0},
                             [&](double fraction) { return classifier.IsOnFace(pcurve.EvalUV(limits.At(fraction))); });
}

int ShellUnfoldTransfer::RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal,
                                     unsigned char reverse) {
  result = nullptr;
  if (!wire) VekThrow<VekTopOpInError>("TopOpInNull", "there is no wire to transfer");
  // Polyhedral domains are meshes, of two or three dimensions: no polyhedral body is a wire that could be carried.
  if (wire->IsPolyhedral()) {
    VekThrow<VekTopOpInError>("TopOpInPolyhedralInputNotAllowed", "a polyhedral body is no wire to transfer");
  }
  // Wires and isolated vertices are carried; a vertex marks a spot, such as a hole's centre.
  if (wire->IsEmpty() || std::ranges::any_of(wire->GetDomains(), [](const VekDomain* domain) {
        return !domain->As<VekWire>() && !domain->As<VekVertexDomain>();
      })) {
    VekThrow<VekTopOpInError>("TopOpInInvalidBodySize", "only wires and vertices are transferred");
  }
  SaveWireToTransfer(*wire);
  VekRef<VekError> failure;
  {
    VekFactoryScope scope(Factory());
    failure = VekCatch([&] { result = scope.Keep(&Transfer(*wire, journal, reverse != 0)); });
  }
  if (result) SaveTransferResults(*wire, *result);
  if (record_for_replay_ && VekNoxReplayRecord::IsOpen()) {
    Record(*wire, result, failure.Get(), reverse != 0);
  } else if (record_for_replay_ && RecordsEveryTransfer()) {
    // Nobody records: the transfer is written to a file of its own in the debug folder.
    const VekNoxReplayRecord record;
    Record(*wire, result, failure.Get(), reverse != 0);
    static std::atomic<int> saved = 0;
    const std::string path = VekText(VekGetEnv("VekDebugSaveDir").value_or("."), "/", GetDefaultOperatorId()->c_str(),
                                     "_", ++saved, ".replay");
    if (const VekRef<VekError> unsaved = VekCatch([&] { record.Save(path); })) {
      VekNoxOutput::GetOut() << "The transfer was not recorded to " << path << ": " << unsaved->GetMessage() << "\n";
    }
  }
  if (failure) failure->Throw();
  return 0;
}

int ShellUnfoldTransfer::RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results,
                                     VekNoxJournalList* journal, unsigned char reverse) {
  results.RemoveAll();
  std::vector<VekBody*> done;
  try {
    for (VekBody* wire : wires) {
      VekBody* result = nullptr;
      RunTransfer(wire, result, journal, reverse);
      done.push_back(result);
    }
  } catch (...) {
    for (VekBody* body : done) Factory().Remove(body);
    throw;
  }
  for (VekBody* body : done) results.Append(body);
  return 0;
}

std::optional<std::vector<TransferredPiece>> ShellUnfoldTransfer::TransfertOneDomainModified(
    const VekWire& domain, const VekNoxJournalList& laying, const TransferLevelFlags& levels) {
  // A torn edge has two images, which its place in a face's boundary cannot tell apart: a torn shell has more edges
  // flat than folded.
  if (folded_->GetCellCounts()[1] < flat_->GetCellCounts()[1]) return std::nullopt;
  const VekDomain* first = folded_->GetNbDomains() > 0 ? folded_->GetDomain(1) : nullptr;
  const VekShell* shell = first ? first->As<VekShell>() : nullptr;
  if (!shell) return std::nullopt;
  const VekDomain* flat_first = flat_->GetNbDomains() > 0 ? flat_->GetDomain(1) : nullptr;
  const VekShell* flat_shell = flat_first ? flat_first->As<VekShell>() : nullptr;
  const std::vector<VekEdge*> shell_edges = shell->GetEdges();

  // Every edge of the wire must run along an edge of the shell.
  std::vector<std::pair<VekOrientedEdge, VekEdge*>> along;
  for (const VekOrientedEdge& oriented : domain.GetOrientedEdges()) {
    VekCell* support = oriented.cell->GetSupport(*folded_);
    if (!support || support->GetDimension() != 1) return std::nullopt;
    auto* edge = static_cast<VekEdge*>(support);
    if (std::ranges::find(shell_edges, edge) == shell_edges.end()) return std::nullopt;
    along.emplace_back(oriented, edge);
  }

  const auto index_of = [&](const VekFace* face) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < folded_faces_.size(); ++i)
      if (folded_faces_[i].Get() == face) return i;
    return std::nullopt;
  };
  // The edge at the place of `edge` in the boundary walk of `face`, in the walk of `image`; mirrored when asked.
  const auto at_same_place = [](const VekFace& face, const VekEdge& edge, const VekFace& image,
                                bool mirrored) -> VekEdge* {
    const std::vector<VekEdge*> edges = face.GetEdges(), images = image.GetEdges();
    const auto found = std::ranges::find(edges, &edge);
    if (found == edges.end() || images.size() != edges.size()) return nullptr;
    const auto place = static_cast<std::size_t>(found - edges.begin());
    return images[mirrored ? edges.size() - place - 1 : place];
  };
  const double resolution = Factory().GetResolution();
  const double within = 10 * resolution;  // as far as the face maps are trusted
  std::vector<TransferredPiece> pieces;
  for (const auto& [oriented, edge] : along) {
    const std::vector<VekFace*> faces = edge->GetFaces(*folded_);
    if (faces.empty()) return std::nullopt;
    const std::optional<std::size_t> i = index_of(faces[0]);
    if (!i) return std::nullopt;
    VekFace* named = faces[0];  // the face the journal names beside the input edge
    VekEdge* image = nullptr;
    std::size_t on = *i;  // the face whose image carries the new edge
    if (faces.size() == 1) {
      // A border of the shell: the edge at the same place of the flat face's boundary, at the mirrored place when
      // the flat face is turned over in its shell.
      bool mirrored = false;
      if (levels.mirrors_turned_over_faces) {
        if (!flat_shell) return std::nullopt;
        mirrored = faces[0]->GetOrientationIn(*shell) != flat_faces_[*i]->GetOrientationIn(*flat_shell);
      }
      image = at_same_place(*faces[0], *edge, *flat_faces_[*i], mirrored);
    } else {
      const std::optional<std::size_t> j = index_of(faces[1]);
      if (!j) return std::nullopt;
      named = faces[1];
      const std::vector<VekEdge*> common = flat_faces_[*i]->GetCommonEdges(*flat_faces_[*j]);
      if (common.size() == 1) {
        image = common.front();
      } else {
        image = at_same_place(*faces[1], *edge, *flat_faces_[*j], false);
        on = *j;
      }
    }
    if (!image) return std::nullopt;

    // The wire edge's stretch of the shell edge, mapped onto the flat edge: from [a, b] onto [a', b'].
    const VekCurveSpan folded_span = edge->GetRefSpan(), flat_span = image->GetRefSpan();
    const VekCrvLimits from = folded_span.GetLimits(), to = flat_span.GetLimits();
    if (from.high - from.low <= 0 || to.high - to.low <= 0) return std::nullopt;
    const VekEdge& piece_edge = *oriented.cell;
    const VekDistanceMinPtCrv feet(*folded_span.curve, from);
    // Where an end of the wire edge lies on the shell edge: at the edge's own parameter when the end lies on one of
    // its vertices, else at the foot of the end's point. An end on any other cell does not run along this edge.
    const auto parameter_of = [&](const VekVertex* end) -> std::optional<double> {
      if (!end) return std::nullopt;
      const VekCell* support = end->GetSupport(*folded_);
      if (support == edge) return feet.Nearest(end->GetPosition()).param;
      if (!support || support->GetDimension() != 0) return std::nullopt;
      const auto& vertex = *static_cast<const VekVertex*>(support);
      if (edge->GetSideOf(vertex) == kVekUnknownOrientation) return std::nullopt;
      if (edge->IsClosed()) return feet.Nearest(vertex.GetPosition()).param;
      return &vertex == edge->GetStartVertex() ? folded_span.start : folded_span.end;
    };
    const std::optional<double> start_at = parameter_of(piece_edge.GetStartVertex(oriented.orientation));
    const std::optional<double> end_at = parameter_of(piece_edge.GetEndVertex(oriented.orientation));
    if (!start_at || !end_at) return std::nullopt;
    const double t0 = *start_at, t1 = *end_at;
    // The stretch is mapped by the length along the edge, which the development keeps: on a line or an arc, whose
    // parameter runs along its length, this is the linear map of [a, b] onto [a', b']; on a free-form edge laid
    // straight that map would move the stretch along the flat edge.
    const VekArcLength folded_lengths(*folded_span.curve, from), flat_lengths(*flat_span.curve, to);
    if (!(folded_lengths.GetLength() > 0)) return std::nullopt;
    const double scale = flat_lengths.GetLength() / folded_lengths.GetLength();
    const auto onto = [&](double t) { return flat_lengths.ParamAt(scale * folded_lengths.LengthAt(t)); };
    const double u0 = onto(t0), u1 = onto(t1);
    // The stretch must end where the development of the face takes the wire edge's ends, and keep its length.
    const std::optional<VekPCurveSpan> on_folded = piece_edge.GetPCurveOn(*folded_faces_[on], oriented.orientation);
    if (!on_folded || u0 == u1) return std::nullopt;
    const VekFaceFlatMap& map = MapOf(on, false);
    const VekCurveSpan stretch{flat_span.curve, u0, u1, static_cast<VekOrientation>(u1 > u0 ? 1 : -1)};
    // Written so that a number that is not one fails them.
    if (!(flat_span.curve->EvalPoint(u0).DistanceTo(map.ToFlat(on_folded->curve->EvalUV(on_folded->start))) <= within &&
          flat_span.curve->EvalPoint(u1).DistanceTo(map.ToFlat(on_folded->curve->EvalUV(on_folded->end))) <= within &&
          std::abs(VekCrvLength(*stretch.curve, stretch.GetLimits()) - piece_edge.GetLength()) <= resolution)) {
      return std::nullopt;
    }

    TransferredPiece piece;
    piece.span = stretch;
    piece.origins = laying.FindFirsts<VekEdge>(piece_edge);
    piece.length = piece_edge.GetLength();
    piece.faces = {named};
    // The new edge is made on the flat face whose edge it runs along, cleaned or not.
    VekPCurve& on_face = *PCurveOnFlatFace(Factory(), piece.span, *flat_faces_[on]);
    if (!Covers(on, true, on_face, on_face.GetLimits())) return std::nullopt;
    piece.target = flat_faces_[on].Get();
    piece.on_face = &on_face;
    piece.lies_on_target = true;
    pieces.push_back(piece);
  }
  return pieces;
}

TransferredPoint ShellUnfoldTransfer::CarryPoint(const VekVertex& vertex, const VekNoxJournalList& laying, bool reverse,
                                                 const TransferLevelFlags& levels) {
  const std::vector<VekRef<VekFace>>& source_faces = reverse ? flat_faces_ : folded_faces_;
  const VekBody& source = reverse ? *flat_ : *folded_;
  // On a border any face that carries the vertex takes it to the same place: the first in the face list.
  std::optional<std::size_t> face;
  for (const VekFace* candidate : vertex.GetSupportFaces(source)) {
    for (std::size_t i = 0; i < source_faces.size(); ++i)
      if (source_faces[i].Get() == candidate && (!face || i < *face)) face = i;
  }
  if (!face) ThrowNotOnSkin("a vertex of the wire lies on no face to transfer");
  const VekFaceFlatMap& map = MapOf(*face, reverse);
  VekFace& from = *source_faces[*face];
  VekFace& onto = *(reverse ? folded_faces_ : flat_faces_)[*face];
  VekVertex* image = nullptr;
  if (!reverse) {
    image = VekVertex::Create(Factory(), map.ToFlat(vertex.GetParamOn(from)));
  } else {
    const std::optional<VekSurParam> param = map.ToFolded(vertex.GetPosition());
    if (!param) ThrowNotOnSkin("a vertex of the wire lies off the developed face");
    image = VekVertex::Create(*Factory().CreatePointOnSurface(*onto.GetSurface(), *param));
  }
  TransferredPoint point;
  point.image = image;
  point.origins = laying.FindFirsts<VekVertex>(vertex);
  // Replaced by its image alone; before, created from it and its face, and before that both.
  point.replaces_origins = levels.replaces_vertices || !levels.creates_from_input_edge;
  if (!levels.replaces_vertices) point.faces = {&from};
  return point;
}

VekBody& ShellUnfoldTransfer::Transfer(VekBody& wire, VekNoxJournalList* journal, bool reverse) {
  VekBody& source = reverse ? *flat_ : *folded_;
  const std::vector<VekRef<VekFace>>& source_faces = reverse ? flat_faces_ : folded_faces_;
  VekNoxJournalList laying;
  // Each domain is laid down on its own: one that does not lie on the shell has no image, and one that lies on it in
  // part is carried where it lies, with a warning. One that falls apart on the shell cannot be carried as one.
  std::vector<const VekDomain*> laid_domains;  // the laid image of each domain of the wire, or null
  for (VekDomain* domain : wire.GetDomains()) {
    VekBody& alone = *VekBody::Create(Factory(), std::vector<VekDomain*>{domain});
    std::unique_ptr<VekLayDownOperator> lay_down =
        VekCreateTopLayDown(Factory(), GetTopData().WithJournal(&laying), alone, source);
    if (transfer_tolerance_ >= 0) lay_down->SetTolerance(transfer_tolerance_);
    VekBody* laid = nullptr;
    if (VekCatch([&] { laid = &lay_down->RunForResult(); })) {
      ThrowNotOnSkin("the wire does not lie on the shell it is transferred from");
    }
    const VekLayDownDiagnostic diagnostic = lay_down->GetDiagnostic();
    if (diagnostic == VekLayDownDiagnostic::kNone || laid->IsEmpty()) {
      laid_domains.push_back(nullptr);
      continue;
    }
    if (laid->GetNbDomains() != 1) {
      VekThrow<VekTopOpInError>("TopOpInNonConnexResult_ERR_7662", "a domain of the wire fell apart when laid down");
    }
    if (diagnostic == VekLayDownDiagnostic::kPartial && GetWarningMode() == VekNoxWarning::kOn) {
      AppendWarning(VekMakeRef<VekNoxDiagnosis>("TopOpInSurfaceUnfoldPartialTransfer_WNG_7670").Get());
    }
    laid_domains.push_back(laid->GetDomain(1));
  }
  if (std::ranges::none_of(laid_domains, [](const VekDomain* domain) { return domain != nullptr; })) {
    VekNoxOutput::GetOut() << "UnfoldERROR (debug) : Laydiag = Non\n";
    ThrowNotOnSkin("the wire does not lie on the shell it is transferred from");
  }

  const auto index_of = [&](const VekFace* face) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < source_faces.size(); ++i)
      if (source_faces[i].Get() == face) return i;
    return std::nullopt;
  };
  // Pieces are joined within the assembly tolerance, and never within less than ten resolutions: the two faces on
  // either side of a border carry its points to images that differ by a few resolutions.
  const double assembly = std::max(
      10 * Factory().GetResolution(),
      assembly_tolerance_ >= 0 ? assembly_tolerance_ : VekTopShellUnfoldUtilities::GetMaxAsslyTolerance(&Factory()));
  const TransferLevelFlags levels = TransferLevelFlags::Of(GetSoftwareConfiguration());
  const bool several = wire.GetNbDomains() > 1;
  const bool along_edges = levels.carries_along_shell_edges && !several;
  // The carried edges that will be cleaned get their p-curves on the faces they were carried onto, and are declared
  // lying there; before, the clean-curve operator laid them down itself.
  const bool links = levels.deconstrains_clean && clean_;
  std::vector<TransferredWire> wires;
  for (const VekDomain* laid_domain : laid_domains) {
    if (!laid_domain) {
      wires.emplace_back();  // nothing of this domain is carried
      continue;
    }
    if (const auto* alone = laid_domain->As<VekVertexDomain>()) {
      wires.emplace_back().point = CarryPoint(*alone->GetVertex(), laying, reverse, levels);
      continue;
    }
    const VekWire* domain = laid_domain->As<VekWire>();
    TransferredWire& carried = wires.emplace_back();
    std::vector<TransferredPiece>& pieces = carried.pieces;
    carried.closed = domain->IsClosed();
    if (!carried.closed) {
      const auto input_of = [&](const VekVertex* laid_vertex) -> VekVertex* {
        if (!laid_vertex) return nullptr;
        const std::vector<VekVertex*> found = laying.FindFirsts<VekVertex>(*laid_vertex);
        return found.empty() ? nullptr : found.front();
      };
      carried.start = input_of(domain->GetStartVertex());
      carried.end = input_of(domain->GetEndVertex());
    }
    carried.opened = !levels.names_both_faces                  ? OpenedExtremities::kNone
                     : !levels.journals_extremities_from_input ? OpenedExtremities::kFromResultEdge
                                                               : OpenedExtremities::kFromInputEdge;
    // A single wire carried onto the pattern goes along the shell's edges when all of it runs along them.
    if (along_edges && !reverse) {
      // A kernel error on the way only means that the wire goes face by face, which tells why when it fails too.
      std::optional<std::vector<TransferredPiece>> along;
      const VekRef<VekError> dropped = VekCatch([&] { along = TransfertOneDomainModified(*domain, laying, levels); });
      if (!dropped && along) {
        pieces = std::move(*along);
        continue;
      }
    }
    // Faces that share a surface all have a p-curve of a piece: the one that holds its middle carries it. A piece
    // along a border between two faces has an image on each; where the border is torn the two lie apart.
    const auto carry = [&](const VekOrientedEdge& oriented, std::size_t face) {
      const VekEdge& edge = *oriented.cell;
      const VekFaceFlatMap& map = MapOf(face, reverse);
      const VekFace& on = reverse ? *flat_faces_[face] : *folded_faces_[face];
      TransferredPiece piece;
      if (!reverse) {
        const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(on, oriented.orientation);
        if (!span) ThrowNotOnSkin("a piece of the wire has no curve on its face");
        VekCurve& image = *map.CurveToFlat(Factory(), *span->curve, span->GetLimits());
        piece.span = AlongImage(image, *span);
        if (clean_) {
          // A table may carry a piece off its flat face, on which it then has no p-curve.
          VekPCurve& on_face = *PCurveOnFlatFace(Factory(), piece.span, *flat_faces_[face]);
          if (Covers(face, true, on_face, on_face.GetLimits())) {
            piece.target = flat_faces_[face].Get();
            piece.on_face = &on_face;
          }
        }
      } else {
        const VekCurveSpan span = edge.GetRefSpan(oriented.orientation);
        VekPCurve& image = *map.CurveToFolded(Factory(), *span.curve, span.GetLimits());
        piece.span = {&image, span.start, span.end, span.orientation};
        // The carried curve is its p-curve on the folded face.
        if (clean_ && Covers(face, false, image, span.GetLimits())) piece.target = folded_faces_[face].Get();
      }
      piece.origins = laying.FindFirsts<VekEdge>(edge);
      piece.length = edge.GetLength();
      piece.lies_on_target = links && piece.target;
      return piece;
    };
    std::vector<std::vector<CarriedSide>> sides;
    for (const VekOrientedEdge& oriented : domain->GetOrientedEdges()) {
      std::vector<CarriedSide> found;
      for (const VekFace* candidate : oriented.cell->GetSupportFaces(source)) {
        const std::optional<std::size_t> index = index_of(candidate);
        if (index && HoldsMiddle(*candidate, *oriented.cell, *index, reverse)) found.push_back({*index, {}});
      }
      if (found.empty() && flattener_mode_ && reverse) continue;  // on a strip, which has no folded face
      if (found.empty()) ThrowNotOnSkin("a piece of the wire lies on no face to transfer");
      if (found.size() == 1) {
        found.front().piece = carry(oriented, found.front().face);
      } else {
        // A side that cannot be carried leaves the other; the piece fails only when neither can.
        VekRef<VekError> failure;
        std::erase_if(found, [&](CarriedSide& side) {
          const VekRef<VekError> error = VekCatch([&] { side.piece = carry(oriented, side.face); });
          if (error && !failure) failure = error;
          return error != nullptr;
        });
        if (found.empty()) failure->Throw();
      }
      sides.push_back(std::move(found));
    }
    std::vector<std::size_t> faces_of_pieces;
    const std::vector<std::size_t> choice = ChooseSides(sides, carried.closed, assembly);
    for (std::size_t i = 0; i < sides.size(); ++i) {
      pieces.push_back(sides[i][choice[i]].piece);
      faces_of_pieces.push_back(sides[i][choice[i]].face);
    }
    // The faces the journal names beside each input edge. The target face is referenced only while every piece
    // comes from one input edge.
    std::size_t origins = 0;
    for (const TransferredPiece& piece : pieces) origins += piece.origins.size();
    const bool referenced = levels.references_target_face && origins == pieces.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      VekFace* from = source_faces[faces_of_pieces[i]].Get();
      VekFace* onto = (reverse ? folded_faces_ : flat_faces_)[faces_of_pieces[i]].Get();
      TransferredPiece& piece = pieces[i];
      piece.replaces_origins = !levels.creates_from_input_edge;
      if (referenced && levels.names_both_faces) {
        piece.faces = {from, onto};
      } else {
        piece.faces = {referenced ? onto : from};
      }
    }
  }
  const bool cleans = !several || levels.cleans_several_wires;
  JoinDetails details;
  details.clean_support = reverse ? folded_.Get() : flat_.Get();
  details.recovers_link = !links;
  VekBody* result =
      &JoinPieces(Factory(), GetTopData(), wires, assembly, clean_ && cleans, flattener_mode_, journal, &details);
  if (several && clean_ && cleans) {
    // The cleaned domains come from bodies of their own: the result becomes a copy that owns every cell it holds,
    // and the journal leads straight to it.
    VekBody* copy = VekSmartBodyDuplicator::Duplicate(*result, journal);
    Factory().Remove(result);
    result = copy;
    result->Complete();
    if (journal) journal->Tass();
  }
  if (cleans) {
    // The trace of each domain that was to be cleaned and came out as it was carried, the clean flag being off or
    // the clean-curve operator finding nothing to do.
    for (const bool cleaned : details.cleaned)
      if (!cleaned) VekNoxOutput::GetOut() << "Cleaning not done, operator fails\n";
  }
  if (details.deviates && GetWarningMode() == VekNoxWarning::kOn) {
    AppendWarning(VekMakeRef<VekNoxDiagnosis>("TopOpInFrFSUDeviationDueToClean_WNG_7676").Get());
  }
  if (several) ReconnectTransferredDomains(wire, *result, details.domains, journal);
  return *result;
}

void ShellUnfoldTransfer::ReconnectTransferredDomains(const VekBody& wire, VekBody& result,
                                                      const std::vector<std::vector<std::size_t>>& images,
                                                      VekNoxJournalList* journal) {
  const double tolerance = 100 * Factory().GetResolution();
  const std::vector<VekDomain*> inputs = wire.GetDomains();
  const std::vector<VekDomain*> outputs = result.GetDomains();
  // A carried domain: its wires in order (more than one only where the flattener left a gap), closed or not.
  struct Image {
    std::vector<VekWire*> wires;
    bool closed = false;
    std::vector<VekVertex*> vertices;  // as for the input; of an open image, its start and end
  };
  const auto image_of = [&](std::size_t rank) -> std::optional<Image> {
    Image image;
    for (const std::size_t at : images[rank])
      if (auto* chain = outputs[at]->As<VekWire>()) image.wires.push_back(chain);
    if (image.wires.empty()) return std::nullopt;
    image.closed = image.wires.size() == 1 && image.wires.front()->IsClosed();
    image.vertices = image.closed ? image.wires.front()->GetVertices()
                                  : std::vector<VekVertex*>{image.wires.front()->GetStartVertex(),
                                                            image.wires.back()->GetEndVertex()};
    return image;
  };
  // Where a carried vertex is, on its edge in the image: an end of the image on its end edge, any other on the
  // edge it ends.
  const auto position = [](const Image& image, const VekVertex& vertex) -> VekMathPoint {
    for (const VekWire* chain : image.wires) {
      for (const VekEdge* edge : chain->GetEdges())
        if (edge->GetSideOf(vertex) != kVekUnknownOrientation) return edge->GetPointAt(vertex);
    }
    return vertex.GetPosition();
  };
  std::vector<std::pair<VekVertex*, VekVertex*>> merges;  // kept, absorbed
  std::vector<const VekVertex*> absorbed;
  const auto consider = [&](const Image& keeping, VekVertex& kept, const Image& giving, VekVertex& given) {
    if (&kept == &given || std::ranges::find(absorbed, &given) != absorbed.end() ||
        std::ranges::find(absorbed, &kept) != absorbed.end()) {
      return;
    }
    if (position(keeping, kept).DistanceTo(position(giving, given)) >= tolerance) return;
    merges.emplace_back(&kept, &given);
    absorbed.push_back(&given);
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const VekWire* first = inputs[i]->As<VekWire>();
    if (!first) continue;
    for (std::size_t j = i + 1; j < inputs.size(); ++j) {
      const VekWire* second = inputs[j]->As<VekWire>();
      if (!second) continue;
      const std::vector<VekVertex*> first_shared = SharedVertexCandidates(*first);
      const std::vector<VekVertex*> second_shared = SharedVertexCandidates(*second);
      for (std::size_t a = 0; a < first_shared.size(); ++a) {
        for (std::size_t b = 0; b < second_shared.size(); ++b) {
          if (first_shared[a] != second_shared[b]) continue;
          const std::optional<Image> t1 = image_of(i), t2 = image_of(j);
          if (!t1 || !t2 || (t1->closed && t2->closed)) continue;
          if (t1->closed) {
            if (b >= t2->vertices.size()) continue;
            for (VekVertex* vertex : t1->vertices) consider(*t1, *vertex, *t2, *t2->vertices[b]);
          } else if (t2->closed) {
            if (a >= t1->vertices.size()) continue;
            for (VekVertex* vertex : t2->vertices) consider(*t1, *t1->vertices[a], *t2, *vertex);
          } else if (a < t1->vertices.size() && b < t2->vertices.size()) {
            consider(*t1, *t1->vertices[a], *t2, *t2->vertices[b]);
          }
        }
      }
    }
  }
  if (merges.empty()) return;
  result.Unfreeze();
  VekTopologicalOperator merger(Factory(), &result, nullptr);
  RemoveSpentBodies(merger, result);
  for (const auto& [kept, given] : merges) {
    // The absorbed vertex becomes the kept one.
    if (journal) journal->ReportModification(given, kept);
    merger.MergeVertices(*kept, *given);
  }
  result.Complete();
}

/// One single-wire transfer of the service, recorded and run again. Built after a live transfer it only reports what
/// that transfer gave (its result or its error), so that the record holds the run; rebuilt from a recording it makes a
/// new service on the recorded bodies, faces, settings and placements, and runs the transfer again.
class TransferReplay final : public VekTopOperator {
 public:
  struct Settings {
    double transfer_tolerance = -1;
    double assembly_tolerance = -1;
    bool clean = true;
    bool flattener_mode = false;
    bool reverse = false;
  };

  /// The six coefficients of a plane transformation in the stream's order: the matrix row by row, then the vector.
  static std::array<double, 6> Coefficients(const VekMathTransformation2D& t) {
    const VekMath2x2Matrix& m = t.GetMatrix();
    return {m(0, 0), m(0, 1), m(1, 0), m(1, 1), t.GetVector().x, t.GetVector().y};
  }

  TransferReplay(VekGeoFactory* factory, const VekTopData* top_data, VekBody& folded, VekBody& flat, VekBody& wire,
                 std::vector<VekFace*> folded_faces, std::vector<VekFace*> flat_faces,
                 std::vector<VekMathTransformation2D> table, std::vector<VekMathAxis> frames, const Settings& settings,
                 VekBody* live_result = nullptr, VekError* live_error = nullptr)
      : VekTopOperator(factory, top_data),
        folded_(&folded),
        flat_(&flat),
        wire_(&wire),
        folded_faces_(std::move(folded_faces)),
        flat_faces_(std::move(flat_faces)),
        table_(std::move(table)),
        frames_(std::move(frames)),
        settings_(settings),
        live_result_(live_result),
        live_error_(live_error) {}

  const VekString* GetOperatorId() const override { return VekTopShellUnfoldTransfer::GetDefaultOperatorId(); }

  /// Version 2 streams hold the placement frames only; version 3 the plane transformations before them.
  static constexpr short kStreamVersion = 3;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    return korvex::services::RecordAs(kStreamVersion, level, version);
  }
  /// After the inputs (the folded, flat and wire bodies, then the folded and the flat faces): the settings, the sizes
  /// of the face lists, the plane transformation of each face and the placement of each face's development, each
  /// when the service was given them.
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    korvex::services::OpenOwnBlock(stream, kStreamVersion);
    stream.WriteDouble(settings_.transfer_tolerance, "iTransfertTolerance");
    stream.WriteDouble(settings_.assembly_tolerance, "iAsslyTolerance");
    stream.WriteBoolean(settings_.clean, "iDoClean");
    stream.WriteBoolean(settings_.reverse, "iReverse");
    stream.WriteBoolean(settings_.flattener_mode, "iFlattenerMode");
    stream.WriteCount(folded_faces_.size(), "iListOfInputFacesSize");
    stream.WriteCount(flat_faces_.size(), "iListOfFlattenedFacesSize");
    stream.WriteBoolean(!table_.empty(), "WithTransfo2DTable");
    if (!table_.empty()) {
      std::vector<double> values;
      for (const VekMathTransformation2D& entry : table_) {
        const std::array<double, 6> c = Coefficients(entry);
        values.insert(values.end(), c.begin(), c.end());
      }
      stream.WriteDoubles(values);
    }
    stream.WriteBoolean(!frames_.empty(), "WithPlacementFrames");
    if (!frames_.empty()) {
      std::vector<double> values;
      for (const VekMathAxis& frame : frames_) {
        const VekMathPoint& o = frame.GetOrigin();
        values.insert(values.end(), {o.x, o.y, o.z});
        for (const VekMathDirection& d :
             {frame.GetFirstDirection(), frame.GetSecondDirection(), frame.GetThirdDirection()}) {
          values.insert(values.end(), {d.x, d.y, d.z});
        }
      }
      stream.WriteDoubles(values);
    }
    stream.CloseWriteStreamHeader();
  }

  /// With the waviness check on, a result whose edges oscillate fails the check.
  VekCheckDiagnostic CheckOutput(VekNoxOutput& out) override {
    const VekCheckDiagnostic base = VekTopOperator::CheckOutput(out);
    const VekBody* result = PeekResult();
    if (WavinessCheckLevel() == 0 || !result) return base;
    const int found = WavinessClass(*result, Factory());
    out << "Waviness value: " << found << "\n";
    if (found != 0) {
      out << "   CheckWaviness : KO (Value= " << found << " )\n";
      return VekCheckDiagnostic::kFailed;
    }
    out << "   CheckWaviness : OK (Value= 0 )\n";
    return base;
  }

  /// With the waviness check on, the replayed result must have as many edges as the recorded one, none of them wavier
  /// than its recorded counterpart.
  bool ValidateTopOutput(VekTopCheckJournal* check, VekNoxOutput& out) override {
    if (!check) {
      VekNoxnull();
      return false;
    }
    const VekBody* reference = check->GetOutputBody();
    const VekBody* result = PeekResult();
    if (WavinessCheckLevel() == 0 || !result || !reference) return VekTopOperator::ValidateTopOutput(check, out);
    const std::vector<VekEdge*> mine = result->GetEdges(), recorded = reference->GetEdges();
    bool holds = true;
    if (mine.size() != recorded.size()) {
      out << "   ValidateWaviness : KO Edges Mismatch \n";
      holds = false;
    } else {
      for (std::size_t i = 0; i < mine.size(); ++i) {
        const double w1 = EdgeWaviness(*mine[i], Factory()), w2 = EdgeWaviness(*recorded[i], Factory());
        if (w1 > w2) {
          VekNoxOutput::GetOut() << "Result edge: " << static_cast<long>(mine[i]->GetPersistentTag())
                                 << " Waviness: " << w1
                                 << " Reference edge: " << static_cast<long>(recorded[i]->GetPersistentTag())
                                 << " Waviness: " << w2 << "\n";
          holds = false;
        }
      }
      out << (holds ? "   ValidateWaviness : OK \n" : "   ValidateWaviness : KO \n");
    }
    const bool base = VekTopOperator::ValidateTopOutput(check, out);
    return holds && base;
  }

  void Dump(VekNoxOutput& out) override {
    const auto tag = [](const VekGeometry* object) {
      return object ? static_cast<long>(object->GetPersistentTag()) : 0L;
    };
    out << "FoldedBody: " << tag(folded_.Get()) << "\n";
    out << "FlattenedBody: " << tag(flat_.Get()) << "\n";
    out << "CurveToTransfer: " << tag(wire_.Get()) << "\n";
    out << "TransfertTolerance: " << settings_.transfer_tolerance << "\n";
    out << "AsslyTolerance: " << settings_.assembly_tolerance << "\n";
    out << "DoClean: " << (settings_.clean ? 1 : 0) << "\n";
    out << "Reverse: " << (settings_.reverse ? 1 : 0) << "\n";
    out << "FlattenerMode: " << (settings_.flattener_mode ? 1 : 0) << "\n";
    if (folded_faces_.empty()) {
      out << (flat_faces_.empty() ? " No Unfold Mapping of faces ! " : "  Wrong Unfold Mapping of faces : ") << "\n";
    } else if (folded_faces_.size() != flat_faces_.size()) {
      out << "  Wrong Unfold Mapping of faces : "
          << "\n";
    } else {
      out << "  Right Unfold Mapping of faces : "
          << "\n";
      for (std::size_t i = 0; i < folded_faces_.size(); ++i) {
        if (!folded_faces_[i] || !flat_faces_[i]) continue;
        char position[24];
        std::snprintf(position, sizeof position, "%3zu", i + 1);
        out << "  couple[" << position << "] - 3DFace support =" << folded_faces_[i]->GetClassName() << "#"
            << tag(folded_faces_[i]) << "- Unfolded Face =" << flat_faces_[i]->GetClassName() << "#"
            << tag(flat_faces_[i]) << "\n";
      }
    }
    out << (table_.empty() ? "  * Transfo2D table = NULL " : "  * Transfo2D table associated to each couple of faces ")
        << "\n";
    out << (frames_.empty() ? "  * Placement frames = NULL "
                            : "  * Placement frame associated to each couple of faces ")
        << "\n";
    VekTopOperator::Dump(out);
  }

 protected:
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(folded_.Get());
    AddInputBody(flat_.Get());
    AddInputBody(wire_.Get());
    for (const VekFace* face : folded_faces_) AddInputObject(face);
    for (const VekFace* face : flat_faces_) AddInputObject(face);
  }

  int RunOperator() override {
    if (live_error_) live_error_->Throw();
    if (live_result_) {
      SetResult(live_result_);
      return 0;
    }
    VekListPtrVekFace from, to;
    for (VekFace* face : folded_faces_) from.Append(face);
    for (VekFace* face : flat_faces_) to.Append(face);
    const VekTopData plain = GetTopData().WithoutJournal();
    const std::unique_ptr<VekTopShellUnfoldTransfer> service(
        VekCreateTopShellUnfoldTransfer(&Factory(), &plain, folded_.Get(), flat_.Get(), from, to));
    auto& transfer = dynamic_cast<ShellUnfoldTransfer&>(*service);
    transfer.SetTransfertTolerance(settings_.transfer_tolerance);
    transfer.SetAssemblyTolerance(settings_.assembly_tolerance);
    transfer.SetClean(settings_.clean);
    transfer.SetFlattenerMode(settings_.flattener_mode);
    if (!frames_.empty()) SetTransferFrames(transfer, frames_);
    if (!table_.empty()) transfer.SetTransformation2DTable(table_.data());
    transfer.record_for_replay_ = false;
    VekBody* result = nullptr;
    const int answer = transfer.RunTransfer(wire_.Get(), result, GetJournal(), settings_.reverse);
    SetResult(result);
    return answer;
  }

 private:
  VekRef<VekBody> folded_, flat_, wire_;
  std::vector<VekFace*> folded_faces_, flat_faces_;
  std::vector<VekMathTransformation2D> table_;
  std::vector<VekMathAxis> frames_;
  Settings settings_;
  VekBody* live_result_;
  VekRef<VekError> live_error_;
};

void ShellUnfoldTransfer::Record(VekBody& wire, VekBody* result, VekError* error, bool reverse) {
  std::vector<VekFace*> from, to;
  for (const VekRef<VekFace>& face : folded_faces_) from.push_back(face.Get());
  for (const VekRef<VekFace>& face : flat_faces_) to.push_back(face.Get());
  const TransferReplay::Settings settings{transfer_tolerance_, assembly_tolerance_, clean_, flattener_mode_, reverse};
  const VekTopData plain = GetTopData().WithoutJournal();
  TransferReplay replay(&Factory(), &plain, *folded_, *flat_, wire, from, to, table_, frames_, settings, result, error);
  // The record keeps the run, failed or not; the live answer is the caller's either way.
  const VekRef<VekError> reported = VekCatch([&] { replay.Run(); });
  if (!reported) replay.GetResult();
}

}  // namespace korvex::unfold

VEK_LOADER(VekTopShellUnfoldTransfer) {
  using korvex::unfold::TransferReplay;
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    const short version = stream.ReadShort("iVersion");
    if (version < 2 || version > TransferReplay::kStreamVersion) stream.Reject("unknown version");
    TransferReplay::Settings settings;
    const double scale = input.scale_manager ? input.scale_manager->GetScaleRatio() : 1.0;
    settings.transfer_tolerance = stream.ReadFinite("iTransfertTolerance");
    settings.assembly_tolerance = stream.ReadFinite("iAsslyTolerance");
    // Negative values stand for the factory's own, which scales by itself.
    if (settings.transfer_tolerance > 0) settings.transfer_tolerance *= scale;
    if (settings.assembly_tolerance > 0) settings.assembly_tolerance *= scale;
    settings.clean = stream.ReadBoolean("iDoClean");
    settings.reverse = stream.ReadBoolean("iReverse");
    settings.flattener_mode = stream.ReadBoolean("iFlattenerMode");
    const int folded_count = korvex::unfold::ReadInputCount(stream, input, "iListOfInputFacesSize");
    const int flat_count = korvex::unfold::ReadInputCount(stream, input, "iListOfFlattenedFacesSize");
    if (folded_count != flat_count || input.inputs.Size() != 3 + folded_count + flat_count) {
      stream.Reject("the inputs do not match their counts");
    }
    std::vector<VekMathTransformation2D> table;
    if (version >= 3 && stream.ReadBoolean("WithTransfo2DTable")) {
      if (folded_count == 0) stream.Reject("a plane transformation table without faces");
      const std::vector<double> values = stream.ReadDoubles(6LL * folded_count);
      for (int i = 0; i < folded_count; ++i) {
        const double* c = &values[6 * static_cast<std::size_t>(i)];
        for (int k = 0; k < 6; ++k)
          if (!std::isfinite(c[k])) stream.Reject("a plane transformation is not finite");
        // Parameters run along lengths, so the translation scales with the model and the matrix does not.
        table.emplace_back(VekMath2x2Matrix(c[0], c[1], c[2], c[3]), VekMathVector2D(scale * c[4], scale * c[5]));
      }
    }
    std::vector<VekMathAxis> frames;
    if (stream.ReadBoolean("WithPlacementFrames")) {
      const std::vector<double> values = stream.ReadDoubles(12LL * folded_count);
      for (int i = 0; i < folded_count; ++i) {
        const double* v = &values[12 * static_cast<std::size_t>(i)];
        for (int k = 0; k < 12; ++k)
          if (!std::isfinite(v[k])) stream.Reject("a placement frame is not finite");
        const auto direction = [&](int at) { return VekMathDirection(v[at], v[at + 1], v[at + 2]); };
        frames.emplace_back(VekMathPoint(scale * v[0], scale * v[1], scale * v[2]), direction(3), direction(6),
                            direction(9));
      }
    }
    std::vector<VekFace*> from, to;
    int next = 4;
    for (int i = 0; i < folded_count; ++i) from.push_back(&input.Input<VekFace>(next++));
    for (int i = 0; i < flat_count; ++i) to.push_back(&input.Input<VekFace>(next++));
    return std::make_unique<TransferReplay>(input.factory, &input.top_data, input.Input<VekBody>(1),
                                            input.Input<VekBody>(2), input.Input<VekBody>(3), std::move(from),
                                            std::move(to), std::move(table), std::move(frames), settings);
  });
}

const VekString* VekTopShellUnfoldTransfer::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellUnfoldTransfer);
}

VekTopShellUnfoldTransfer* VekCreateTopShellUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data,
                                                           VekBody* folded, VekBody* flattened,
                                                           const VekListPtrVekFace& folded_faces,
                                                           const VekListPtrVekFace& flattened_faces) {
  using namespace korvex::unfold;
  VekListPtrVekFace folded_list(folded_faces), flat_list(flattened_faces);
  VekShell* shell = nullptr;
  VekTopShellUnfoldUtilities::PrepareInputsForUnfoldTransfer(factory, top_data, folded, flattened, folded_list,
                                                             flat_list, shell);
  const std::vector<VekFace*> from(folded_list.begin(), folded_list.end());
  const std::vector<VekFace*> to(flat_list.begin(), flat_list.end());
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (!from[i] || !to[i] || !folded->Contains(*from[i]) || !flattened->Contains(*to[i])) {
      VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "a face to transfer between is not in its body");
    }
  }
  return new ShellUnfoldTransfer(factory, top_data, *folded, *flattened, from, to);
}
