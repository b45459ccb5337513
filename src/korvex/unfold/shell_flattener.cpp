/*
 * Lays the faces of a folded sheet flat around a reference edge and later carries wires between
 * the folded sheet and the flat pattern. A run picks the shell and the starting face, grows a tree
 * of faces from it, turns the bends of zero radius into strip widths and lets the layout build the
 * flat body along that tree. The layout and the tree's steps are kept after a successful run,
 * since the wire transfer takes its placements from them and therefore has to come after the run.
 * The inputs are declared, written and loaded in one fixed order, so those three places must
 * change together.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_flattener.h>
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "services/replay_block.h"
#include "unfold/flat_layout.h"
#include "unfold/recorded_counts.h"
#include "unfold/transfer_frames.h"

namespace korvex::unfold {
namespace {

[[noreturn]] void ThrowNull(const char* why) { VekThrow<VekTopOpInError>("TopOpInNull", why); }

}  // namespace

class ShellFlattener final : public VekTopShellFlattener {
 public:
  ShellFlattener(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body, VekShell* shell, VekEdge* edge,
                 VekFace* face)
      : VekTopShellFlattener(factory, top_data), body_(body), shell_(shell), edge_(edge), face_(face) {}

  // The three lists run in parallel by position but may differ in length. Nothing is checked here;
  // StripWidths decides during the run what a missing value means.
  void SetZeroBendRadiusEdges(const VekListPtrVekEdge& edges, const VekRawColldouble& arc_lengths,
                              const VekRawColldouble& stretch_factors) override {
    bends_.assign(edges.begin(), edges.end());
    arc_lengths_.assign(arc_lengths.begin(), arc_lengths.end());
    stretch_factors_.assign(stretch_factors.begin(), stretch_factors.end());
  }
  void SetBendFaces(const VekListPtrVekFace& faces, const VekRawColldouble& stretch_factors) override {
    bend_faces_.assign(faces.begin(), faces.end());
    bend_face_factors_.assign(stretch_factors.begin(), stretch_factors.end());
  }
  int TransferWire(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) override;

  // The loader accepts this value alone, so raising it makes streams recorded before unreadable
  // unless the loader learns to read both layouts.
  static constexpr short kStreamVersion = 1;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    return korvex::services::RecordAs(kStreamVersion, level, version);
  }
  /// After the inputs (the body, the shell, the reference edge and face, nulls kept in place, then the bends and the
  /// bend faces): the number of bends, their arc lengths and stretch factors, and the bend faces with their factors.
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    korvex::services::OpenOwnBlock(stream, kStreamVersion);
    // The arc lengths and factors get counts of their own because either list may be shorter or
    // longer than the list of bends. The loader reads the fields back in this same order.
    stream.WriteCount(bends_.size(), "ZeroBendRadius_Edges");
    stream.WriteCount(arc_lengths_.size(), "ZeroBendRadiusArcLengthSize");
    stream.WriteDoubles(arc_lengths_, "ZeroBendRadiusArcLength");
    stream.WriteCount(stretch_factors_.size(), "ZeroBendRadiusStretchFactorsSize");
    stream.WriteDoubles(stretch_factors_, "ZeroBendRadiusStretchfactor");
    stream.WriteCount(bend_faces_.size(), "BendFaces");
    stream.WriteCount(bend_face_factors_.size(), "BendFacesStretchFactorsSize");
    stream.WriteDoubles(bend_face_factors_, "BendFaceStretchfactor");
    stream.CloseWriteStreamHeader();
  }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override {
    // The position of each input is its address on replay, counted from 1: body, shell, edge,
    // face, then the bends from 5 on, then the bend faces. Leaving out a null one would shift all
    // that follow.
    AddInputBody(body_.Get());
    AddInputObject(shell_.Get());
    AddInputObject(edge_.Get());
    AddInputObject(face_.Get());
    for (const VekEdge* edge : bends_) AddInputObject(edge);
    for (const VekFace* face : bend_faces_) AddInputObject(face);
  }

 private:
  VekShell& Shell() const;
  VekFace& ReferenceFace(const VekShell& shell) const;
  std::vector<LayoutStep> Tree(const VekShell& shell, VekFace& reference) const;
  std::map<const VekEdge*, double> StripWidths(const VekShell& shell, const std::vector<LayoutStep>& steps) const;

  VekRef<VekBody> body_;
  VekRef<VekShell> shell_;
  VekRef<VekEdge> edge_;
  VekRef<VekFace> face_;
  // Plain pointers: the lists do not themselves keep the edges alive, and the same goes for the
  // bend faces below.
  std::vector<VekEdge*> bends_;
  std::vector<double> arc_lengths_, stretch_factors_;
  std::vector<VekFace*> bend_faces_;
  std::vector<double> bend_face_factors_;
  // Null until a run succeeds. The layout's frame at an index belongs to the step at the same
  // index in steps_, so the two are replaced together.
  std::unique_ptr<FlatLayout> layout_;
  std::vector<LayoutStep> steps_;
};

VekShell& ShellFlattener::Shell() const {
  if (!body_) ThrowNull("there is no sheet to flatten");
  if (body_->GetNbDomains() != 1) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the sheet must be one shell");
  if (shell_) {
    const std::vector<VekShell*> shells = body_->GetShells();
    if (std::ranges::find(shells, shell_.Get()) == shells.end()) ThrowNull("the shell is not the sheet's");
    return *shell_;
  }
  VekShell* shell = body_->GetSingleShell();
  if (!shell) ThrowNull("the sheet is not a shell");
  return *shell;
}

// Without a given face the first one that the shell lists at the edge is taken. An inner edge has
// two, so a caller who cares which one stays in place must name it.
VekFace& ShellFlattener::ReferenceFace(const VekShell& shell) const {
  if (!edge_) ThrowNull("there is no reference edge");
  const std::vector<VekEdge*> edges = shell.GetEdges();
  if (std::ranges::find(edges, edge_.Get()) == edges.end()) ThrowNull("the reference edge is not on the shell");
  std::vector<VekFace*> faces;
  for (VekCell* cell : edge_->GetBoundedCells(2, shell)) faces.push_back(static_cast<VekFace*>(cell));
  if (face_) {
    if (std::ranges::find(faces, face_.Get()) == faces.end()) ThrowNull("the reference face does not bound the edge");
    return *face_;
  }
  if (faces.empty()) ThrowNull("the reference edge bounds no face");
  return *faces.front();
}

std::vector<LayoutStep> ShellFlattener::Tree(const VekShell& shell, VekFace& reference) const {
  // Breadth first through the edges of the outer loops; the first edge that reaches a face links it.
  std::vector<LayoutStep> steps = {{&reference, nullptr, nullptr}};
  // Faces are marked when they are queued, not when they are visited, so a face reachable over
  // several edges gets one step. Its other edges link nothing.
  std::vector<VekFace*> reached = {&reference};
  for (std::size_t next = 0; next < steps.size(); ++next) {
    // The reference is to the face itself, not to the element of steps, so it stays valid when
    // push_back below moves the vector's storage.
    VekFace& face = *steps[next].face;
    for (const VekOrientedEdge& oriented : face.GetOuterLoop()->GetOrientedEdges()) {
      for (VekCell* cell : oriented.cell->GetBoundedCells(2, shell)) {
        VekFace* other = static_cast<VekFace*>(cell);
        if (std::ranges::find(reached, other) != reached.end()) continue;
        reached.push_back(other);
        steps.push_back({other, &face, oriented.cell});
      }
    }
  }
  // A face that fills a hole is not found from the face around it, because the shared edge is in
  // an inner loop there. Such a sheet may pass from one reference face and be refused from
  // another.
  if (reached.size() != shell.GetFaces().size()) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the outer loops of the faces do not join the whole sheet");
  }
  return steps;
}

// Each width is the arc length times the stretch factor. Arc lengths 3 and 5 with the single
// factor 0.5 give 1.5 and 2.5; with the factors 0.5 and 0.8 they give 1.5 and 4. An edge listed
// twice keeps its last width.
std::map<const VekEdge*, double> ShellFlattener::StripWidths(const VekShell& shell,
                                                             const std::vector<LayoutStep>& steps) const {
  std::map<const VekEdge*, double> widths;
  for (std::size_t n = 0; n < bends_.size(); ++n) {
    const VekEdge* bend = bends_[n];
    if (!bend || bend->GetBoundedCells(2, shell).size() != 2) {
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "a bend of zero radius must be an inner edge of the sheet");
    }
    // A strip can open only where the tree crosses from one face to the next. In a ring of four
    // faces joined by four edges the tree uses three of them, and a bend on the fourth is refused.
    if (!std::ranges::any_of(steps, [&](const LayoutStep& step) { return step.link == bend; })) {
      VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                                "a bend of zero radius closes a chain of faces and cannot become a strip");
    }
    const double arc = n < arc_lengths_.size() ? arc_lengths_[n] : 0;
    // A single factor serves every bend; otherwise factors go by position. A bend beyond the end
    // of either list gets 0 and so a strip of no width.
    const double factor = stretch_factors_.size() == 1  ? stretch_factors_.front()
                          : n < stretch_factors_.size() ? stretch_factors_[n]
                                                        : 0;
    widths[bend] = arc * factor;
  }
  return widths;
}

int ShellFlattener::RunOperator() {
  const VekShell& shell = Shell();
  VekFace& reference = ReferenceFace(shell);
  for (std::size_t n = 0; n < bend_faces_.size(); ++n) {
    // Unlike the bends, a single factor is not spread over all faces here: each bend face needs
    // its own, and it must exceed the small length tolerance, not just zero.
    if (n >= bend_face_factors_.size() || bend_face_factors_[n] <= Factory().GetTolerance().SmallLength()) {
      ThrowNull("a bend face has no positive stretch factor");
    }
  }
  const std::vector<LayoutStep> steps = Tree(shell, reference);
  auto layout = std::make_unique<FlatLayout>(Factory(), *body_);
  layout->SetStrips(StripWidths(shell, steps));
  layout->SetOuterLoopsOnly(true);  // the pattern is cut along the outlines; holes are cut afterwards

  // The reference face touches its image at the middle of the reference edge: a planar one does not move.
  const VekRuledSurfaceDevelopment development(*reference.GetSurface(), reference.Get2DBoundingBox(),
                                               Factory().GetResolution() / 10);
  const std::optional<VekPCurveSpan> span = edge_->GetPCurveOn(reference);
  if (!span) ThrowNull("the reference edge has no curve on the reference face");
  // Halfway in the curve's parameter, which need not be halfway along the edge's length.
  VekSurParam middle = span->curve->EvalUV(span->At(0.5));
  const VekSurLimits box = reference.Get2DBoundingBox();
  // On a periodic surface the curve may lie whole periods away from the face's box. With a period
  // of 2π and a box centred on u = 0.5, a u of 6.6 becomes about 0.32, inside the range the
  // development was made for.
  middle = reference.GetSurface()->NearestPeriodic(middle, {box.u.Middle(), box.v.Middle()});
  VekBody& result = layout->Build(steps, FlatLayout::TouchingFrame(reference, development, middle));
  if (VekNoxJournalList* journal = GetJournal()) layout->Report(*journal, result);
  // Stored only once the build and the report are through, so a run that throws before this leaves
  // the members as they were.
  layout_ = std::move(layout);
  steps_ = steps;
  SetResult(&result);
  return 0;
}

// Returns 0 with the carried wire in result, or 1 with result null when there is no journal or no
// transfer could be created. Calling it without a flat result throws instead.
int ShellFlattener::TransferWire(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) {
  result = nullptr;
  VekBody* flat = PeekResult();
  if (!flat) ThrowNull("a wire is transferred after a successful run");
  // The journal tells where each flat face comes from; without it there is nothing to pair the faces by.
  if (!journal) {
    VekNoxnull();
    return 1;
  }
  VekListPtrVekFace input_faces, result_faces, bend_faces;
  VekListPtrVekEdge bend_edges;
  // The flat faces are sorted by what the journal gives as their origin. One that comes from a
  // folded face is paired with it; one that comes only from an edge is the strip of a bend. Each
  // pair of lists must grow in step, as the transfer matches them by position.
  for (VekFace* face : flat->GetFaces()) {
    const std::vector<VekGeometry*> firsts = journal->FindFirsts(*face);
    VekFace* from_face = nullptr;
    VekEdge* from_edge = nullptr;
    for (VekGeometry* first : firsts) {
      if (!from_face) from_face = first->As<VekFace>();
      if (!from_edge) from_edge = first->As<VekEdge>();
    }
    if (from_face) {
      input_faces.Append(from_face);
      result_faces.Append(face);
    } else if (from_edge) {
      bend_edges.Append(from_edge);
      bend_faces.Append(face);
    }
  }
  // The transfer reports here first, and the caller's journal receives the entries only after it
  // has succeeded. Both locals are declared before the transfer because it is given their
  // addresses.
  VekNoxJournalList scratch;
  const VekTopData top_data = GetTopData().WithJournal(&scratch);
  const std::unique_ptr<VekTopShellFlattenerWireTransfer> transfer(VekCreateTopShellFlattenerWireTransfer(
      &Factory(), &top_data, body_.Get(), flat, wire, input_faces, result_faces, bend_edges, bend_faces, reverse));
  if (!transfer) {
    VekNoxnull();
    return 1;
  }
  std::vector<VekMathAxis> frames;
  for (const VekFace* face : input_faces) {
    const auto step = std::ranges::find_if(steps_, [&](const LayoutStep& s) { return s.face == face; });
    // One face without a step leaves the frames short, and the size check below then withholds all
    // of them: a partial list would pair frames with the wrong faces.
    if (step == steps_.end()) break;
    frames.push_back(layout_->GetFrames()[step - steps_.begin()]);
  }
  if (frames.size() == input_faces.size()) SetTransferFrames(*transfer, std::move(frames));
  result = &transfer->RunForResult();
  journal->InsertJournal(scratch);
  return 0;
}

}  // namespace korvex::unfold

const VekString* VekTopShellFlattener::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellFlattener);
}

// The shell, edge and face keep their places when null, so that every later input is found by the recorded counts.
VEK_LOADER(VekTopShellFlattener) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    if (stream.ReadShort("iVersion") != korvex::unfold::ShellFlattener::kStreamVersion)
      stream.Reject("unknown version");
    const int bends = korvex::unfold::ReadInputCount(stream, input, "ZeroBendRadius_Edges");
    const std::vector<double> arcs =
        stream.ReadDoubles(stream.ReadCount("ZeroBendRadiusArcLengthSize", 8), "ZeroBendRadiusArcLength");
    const std::vector<double> factors =
        stream.ReadDoubles(stream.ReadCount("ZeroBendRadiusStretchFactorsSize", 8), "ZeroBendRadiusStretchfactor");
    const int faces = korvex::unfold::ReadInputCount(stream, input, "BendFaces");
    const std::vector<double> face_factors =
        stream.ReadDoubles(stream.ReadCount("BendFacesStretchFactorsSize", 8), "BendFaceStretchfactor");
    // Four places are fixed, null or not. Two bends and one bend face make seven inputs: the bends
    // at 5 and 6, the face at 7.
    if (input.inputs.Size() != 4 + bends + faces) stream.Reject("the inputs do not match their counts");
    auto flattener = std::make_unique<korvex::unfold::ShellFlattener>(
        input.factory, &input.top_data, &input.Input<VekBody>(1), input.OptionalInput<VekShell>(2),
        input.OptionalInput<VekEdge>(3), input.OptionalInput<VekFace>(4));
    VekListPtrVekEdge bend_edges;
    for (int i = 0; i < bends; ++i) bend_edges.Append(&input.Input<VekEdge>(5 + i));
    VekListPtrVekFace bend_faces;
    for (int i = 0; i < faces; ++i) bend_faces.Append(&input.Input<VekFace>(5 + bends + i));
    flattener->SetZeroBendRadiusEdges(bend_edges, VekRawColldouble(arcs), VekRawColldouble(factors));
    flattener->SetBendFaces(bend_faces, VekRawColldouble(face_factors));
    return flattener;
  });
}

// Only the factory and the data are checked here, with null returned if either is missing. The
// sheet, the shell and the reference cells are checked when the operator runs. The caller owns the
// new object.
VekTopShellFlattener* VekCreateTopShellFlattener(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                                 VekShell* shell, VekEdge* reference_edge, VekFace* reference_face) {
  if (!factory || !top_data) {
    VekNoxnull();
    return nullptr;
  }
  return new korvex::unfold::ShellFlattener(factory, top_data, body, shell, reference_edge, reference_face);
}
