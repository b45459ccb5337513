/*
 * Turns the marks collected on the sections into real vertices by cutting the wires. Marks become
 * tool vertices, one segmentation run cuts and possibly trims a wire with them, and the journal is
 * then told which vertices came from which mark. A wire that was inverted for the work is turned
 * back at the end, so the results run like the inputs.
 */
#include "wire/homogenization/segmentation.h"

#include <vek/modeling/builders/domains.h>
#include <vek/modeling/wires/segmentation.h>
#include <vek/topology/journal/journal.h>

namespace korvex::homogenization {
namespace {

/// A mark as the vertex that cuts.
struct Tool {
  // Borrowed from the section, whose marks must stay in place while the tool is in use.
  const Mark* mark;
  VekVertex* vertex;
};

/// Leads from the edge, through the tool, to the vertex that it made. A tool that made none is left out, so that an
/// edge which stays whole remains its own last image.
void ReportTool(const Workspace& space, const Tool& tool, const VekBody& before, const VekVertex* reached) {
  VekNoxJournalList* const journal = space.top_data.GetJournal();
  if (!journal || !reached) return;
  const Mark& mark = *tool.mark;
  const Version& version = space.options.version;
  VekNoxJournalList::Info info;
  // A mark that is no guide crossing carries the number 0 in its info, unless the version numbers
  // crossings only; then the info stays empty.
  if (mark.guide_number != 0 || !version.numbers_crossings_only) info = VekNoxJournalInfo(mark.guide_number);
  // The cut met a vertex that the wire already had, so there is no creation to report. Keeping it
  // is reported just for guide crossings, and only if the version asks for it.
  if (before.Contains(*reached)) {
    if (mark.guide_number != 0 && version.reports_all_crossings) journal->ReportKeeping(reached, info);
    return;
  }
  // The tool vertex is a mere intermediate cell, so it is reported as created from its sources and
  // then as deleted.
  journal->ReportCreation({mark.origin.Get(), mark.edge.Get()}, tool.vertex, info);
  journal->ReportDeletion(tool.vertex);
}

// Errors of other kinds pass through unchanged. Two keys of the segmentation are exchanged for
// those of the homogenized wire with the message kept; any other operator error keeps its key. All
// operator errors leave with the points and the wire attached.
[[noreturn]] void ThrowLocated(VekError& cause, VekBody& points, VekBody& wire) {
  if (!cause.IsAKindOf("VekTopOpInError")) cause.Throw();
  VekRef<VekError> error = &cause;
  if (cause.GetKey() == "TopOpInHybOpNullWireComputed_ERR_7562") {
    error = VekMakeRef<VekTopOpInError>("TopOpInSweepNullHomogenizedWire_ERR_7044", cause.GetMessage());
  } else if (cause.GetKey() == "TopOpInHybOpNullEdgeInComputedWire_ERR_7563") {
    error = VekMakeRef<VekTopOpInError>("TopOpInSweepNullEdgeInHomogenizedWire_ERR_7045", cause.GetMessage());
  }
  error->Locate({&points}, {&wire});
  error->Throw();
}

/// The two limits come first. A cut outside them is dropped, since an open wire is trimmed to its outermost cuts.
std::vector<Tool> MakeTools(const Section& section, bool trims) {
  std::vector<Tool> tools;
  const auto add = [&](const Mark& mark) { tools.push_back({&mark, VekVertex::Create(*mark.point)}); };
  // The limits become tools even without trimming, in which case they simply cut. Segment relies
  // on their places 0 and 1 when it sets the limits of a closed wire.
  if (section.kept) {
    add(section.kept->from);
    add(section.kept->to);
  }
  for (const Mark& mark : section.cuts) {
    // Trimming is requested only for sections that have a kept stretch, which makes the
    // dereference valid. Closed wires keep all their cuts, because their limits are named
    // explicitly.
    if (!trims || section.IsClosed() || section.kept->Contains(mark.along)) add(mark);
  }
  return tools;
}

VekBody& Segment(const Workspace& space, const Section& section, bool trims) {
  const std::vector<Tool> tools = MakeTools(section, trims);
  // Without tools the work wire itself is returned, not a copy.
  if (tools.empty()) return *section.work;
  VekBody& points = *VekBody::Create(*space.factory);
  for (const Tool& tool : tools) points.AddDomain(*VekVertexDomain::Create(*tool.vertex));

  VekHybSegmentation segmentation(*space.factory, space.top_data, *section.work, {&points},
                                  trims ? VekHybSegmentationMode::kCutAndTrim : VekHybSegmentationMode::kCut);
  // Two points split a closed wire into two pieces, so the order of the limits has to say which
  // piece stays.
  if (trims && section.IsClosed()) segmentation.SetClosedWireLimits(*tools[0].vertex, *tools[1].vertex);
  VekBody* result = nullptr;
  if (const auto error = VekCatch([&] { result = &segmentation.RunForResult(); })) {
    ThrowLocated(*error, points, *section.work);
  }
  // Reporting waits for a successful run, since only then can a tool be matched with the vertex
  // that it reached.
  for (const Tool& tool : tools)
    ReportTool(space, tool, *section.work, segmentation.GetCorrespondingCell(*tool.vertex));
  return *result;
}

}  // namespace

void SegmentWires(Workspace& space) {
  // All three conditions must hold; a single limiting wire or open section brings trimming back.
  const bool keeps_whole =
      space.levels.keeps_closed_wires_whole && space.options.limits.wires.empty() && space.AreAllClosed();
  for (Section& section : space.sections) {
    VekBody& cut = Segment(space, section, section.kept && !keeps_whole);
    section.result = section.work_is_inverted ? &Invert(cut) : &cut;
  }
}

VekBody* StartAt(const Workspace& space, const VekBody& wire, const Mark& mark) {
  const Tool tool{&mark, VekVertex::Create(*mark.point)};
  VekBody* const moved =
      VekTopInsertClosureVertex(*space.factory, space.top_data, wire, *VekBody::Create(*tool.vertex));
  // The tool's counterpart is the start vertex of the moved wire. Without a moved wire nothing is
  // reported and the caller gets null.
  if (moved) ReportTool(space, tool, wire, moved->GetSingleWire()->GetStartVertex());
  return moved;
}

VekBody& Invert(const VekBody& wire) {
  // The domains go into a new body of the same factory, so the given wire keeps its direction.
  VekBody& inverted = *VekBody::Create(wire.GetFactory());
  VekCreateTopToolsDuplicateDomains(wire, inverted, true);
  return inverted;
}

}  // namespace korvex::homogenization
