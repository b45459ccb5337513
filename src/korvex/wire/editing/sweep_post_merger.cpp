/*
 * Merges the edges of input wires into a copy of a body, in place of the edges that a journal
 * gives as their images. Each input is first matched with a wire chained from its images, and the
 * pair is kept. The run then copies the body, cuts each input at the vertices of its matching wire
 * and merges the two rank by rank. Inputs are therefore added before the run and the result is
 * fetched after it; a single input that cannot be matched leaves the run without a result.
 */
#include <korvex/wire/sweep_post_merger.h>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/wires/segmentation.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace {

using Chain = std::vector<VekOrientedEdge>;

/// The edges that an edge ended up as. It stands for itself only when nothing else does.
std::vector<VekEdge*> FindLastImages(const VekEdge& edge, const VekNoxJournalList& journal) {
  // The search may return the edge itself and intermediate states along with the final ones. From
  // {edge, a, b}, the edge goes first; if the journal leads on from a to b, a goes too and only b
  // is left.
  std::vector<VekEdge*> images = journal.FindLasts<VekEdge>(edge, VekJournalSearch::kAllAndSelf);
  if (images.size() > 1) std::erase(images, &edge);
  if (images.size() < 2) return images;
  std::erase_if(images, [&](const VekEdge* image) {
    return std::ranges::any_of(journal.FindLasts<VekEdge>(*image), [&](const VekEdge* next) { return next != image; });
  });
  return images;
}

/// The images in a chain from the start of the edge; none when they do not form one.
std::optional<Chain> ChainImageEdges(const VekEdge& edge, std::vector<VekEdge*> images) {
  const double resolution = edge.GetFactory().GetResolution();
  const VekVertex* reached = edge.GetStartVertex();
  Chain chain;
  // The first image is matched by position, as its vertex need not be the input's own vertex.
  // Later images must share the very vertex that the chain has reached.
  const auto enters_by = [&](const VekEdge* image, VekOrientation sign) {
    const VekVertex* vertex = image->GetStartVertex(sign);
    return chain.empty() ? vertex->GetPosition().DistanceTo(reached->GetPosition()) <= resolution : vertex == reached;
  };
  while (!images.empty()) {
    // For an edge from A to B with images M-to-B and M-to-A, the second is taken first and
    // reversed, which reaches M, and then the other forwards. The first fit is final, with no
    // going back. Without images the chain is empty, which is not a failure.
    const auto next =
        std::ranges::find_if(images, [&](VekEdge* image) { return enters_by(image, 1) || enters_by(image, -1); });
    if (next == images.end()) return std::nullopt;
    chain.push_back({*next, enters_by(*next, 1) ? kVekPositive : kVekNegative});
    reached = chain.back()->GetEndVertex(chain.back().orientation);
    images.erase(next);
  }
  return chain;
}

/// Null when the images of the wire's edges do not form one wire.
VekBody* CreateMatchingWire(const VekWire& input, const VekNoxJournalList& journal) {
  Chain edges;
  for (const auto [edge, sign] : input.GetOrientedEdges()) {
    std::optional<Chain> images = ChainImageEdges(*edge, FindLastImages(*edge, journal));
    if (!images) return nullptr;
    // The chain runs from the edge's own start, so a reversed edge needs both the order and the
    // signs turned: a+, b- becomes b+, a-.
    if (sign < 0) std::ranges::reverse(*images);
    for (const VekOrientedEdge image : *images) edges.push_back(sign > 0 ? image : image.Reversed());
  }
  VekWire& wire = *VekWire::Create(input.GetFactory(), edges);
  return !edges.empty() && wire.IsConnected() ? VekBody::Create(wire) : nullptr;
}

/// A copy of the input, open to edits, that is cut at the feet of the matching wire's vertices.
VekBody* HomogenizePair(const VekTopData& top_data, const VekBody& input, const VekBody& matching) {
  const VekBody& wire = *VekBody::Create(*input.GetWires().front());
  return VekSmartBodyDuplicator::Duplicate(
      CreateHybSegmentation(input.GetFactory(), top_data, wire, {&matching})->RunForResult());
}

/// The input's edges take the places of their images, so the result's border has the input's own curves first.
bool MergeWireEdges(const VekWire& homogenized, const VekWire& matching, const VekSmartBodyDuplicator& copies,
                    VekTopologicalOperator& editor) {
  // Edges are paired by rank alone, so different counts cannot be matched. A false return may come
  // after some merges, and the caller must then drop the edited body.
  if (homogenized.GetNbEdges() != matching.GetNbEdges()) return false;
  for (int rank = 1; rank <= matching.GetNbEdges(); ++rank) {
    const VekOrientedEdge own = homogenized.GetOrientedEdge(rank);
    const VekOrientedEdge image = matching.GetOrientedEdge(rank);
    VekEdge& copy = *copies.GetImage(*image.cell);
    if (!editor.GetBody()->Contains(copy)) return false;
    // The last argument is true when the two edges run opposite ways along their wires, for
    // example + against -.
    editor.MergeEdges(*own.cell, copy, own.orientation != image.orientation);
  }
  return true;
}

}  // namespace

VekSweepPostMerger::VekSweepPostMerger(const VekTopData* top_data, const VekNoxJournalList* journal, VekBody* body,
                                       VekGeoFactory* factory)
    : top_data_(top_data ? *top_data : VekTopData()), journal_(journal), body_(body), factory_(factory) {}

VekSweepPostMerger::~VekSweepPostMerger() = default;

// The journal is read here and not in the run, so it must already hold the reports that lead from
// the input to its images. One failure is remembered and makes the run stop at once.
void VekSweepPostMerger::AddInputOutput(VekBody* input, VekBody* /*output*/) {
  if (input && input->GetWires().size() == 1 && journal_) {
    const VekFactoryScope scope(input->GetFactory());
    if (VekBody* matching = CreateMatchingWire(*input->GetWires().front(), *journal_)) {
      pairs_.push_back({input, matching});
      return;
    }
  }
  has_failed_ = true;
  VekNoxnull();
}

void VekSweepPostMerger::Run() {
  // Clearing first means that a run that fails leaves no result from an earlier one.
  result_.Reset();
  if (has_failed_ || !body_ || !factory_) return VekNoxnull();
  const VekFactoryScope scope(*factory_);
  // Reports gather in a local journal and reach the caller's only after every pair has been
  // merged, so a failed run adds nothing to it.
  VekNoxJournalList journal;
  VekBody& merged = *VekBody::Create(*factory_);
  VekSmartBodyDuplicator copies(merged, *body_, &journal);
  copies.SetFullDuplication(true);
  copies.Run();

  VekTopologicalOperator editor(*factory_, &merged, &journal);
  for (const Pair& pair : pairs_) {
    const VekBody* homogenized = HomogenizePair(top_data_.WithoutJournal(), *pair.input, *pair.matching);
    const VekWire* wire = homogenized ? homogenized->GetSingleWire() : nullptr;
    if (!wire || !MergeWireEdges(*wire, *pair.matching->GetSingleWire(), copies, editor)) return VekNoxnull();
  }
  merged.Complete();
  if (top_data_.GetJournal()) top_data_.GetJournal()->InsertJournal(journal);
  result_ = &merged;
}

VekBody* VekSweepPostMerger::GetResult() { return result_ ? factory_->Claim(result_.Get()) : nullptr; }
