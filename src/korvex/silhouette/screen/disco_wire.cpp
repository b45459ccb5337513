/*
 * Finds the domains into which wires divide a support surface. The operator makes a record of each
 * wire and a table of the vertices at their ends, peels off the wires that hang by a free end,
 * sets aside twins that lie on one another, and gives the engine the rest with their connections.
 * The engine asks through call-backs what lies inside what, and its boundaries then tell each
 * record the domain on either side. Run comes before any reading, and the readers share one
 * current domain index, where -1 stands for the outer boundary.
 */
#include "silhouette/screen/disco_wire.h"

#include <vek/base/configuration.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "silhouette/failure_cause.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {
namespace {

// Index 0 is read everywhere below as the start of the wire and index 1 as its end. Both are null
// until the call fills them in.
std::array<VekVertex*, 2> EndsOf(const VekWire& wire) {
  std::array<VekVertex*, 2> ends{};
  VekTopLoopUtilOper::GetWireExtremities(wire, ends);
  return ends;
}

bool EndsAt(const VekWire& wire, const VekVertex* vertex) {
  const std::array<VekVertex*, 2> ends = EndsOf(wire);
  return ends[0] == vertex || ends[1] == vertex;
}

}  // namespace

// ---- The engine's call-backs.

VekDiscoWireEngine::VekDiscoWireEngine(VekGeoFactory& factory, const VekSurface& support, int sign,
                                       const VekSoftwareConfiguration* configuration, const VekTolerance& tolerance)
    : support_(support),
      sign_(sign),
      strict_(KernelLevelFlags{GetNoxLevel(configuration)}.fails_undecided_containment),
      dump_{VekMathDebug::GetInt("SilhouetteDiscoWireDumpLevel")},
      tolerance_(tolerance),
      loops_(configuration, factory, tolerance) {}

// Returns false so that a call-back can return it directly. The engine sees a plain "no"; the
// failure itself survives in `status_`, which RunDisconnect returns, and in the counter, by which
// Traced tells a failed answer from a real one.
bool VekDiscoWireEngine::Fail() {
  ++failures_;
  status_ = kVekFail;
  ReportFailure();
  return false;
}

// The casts hold because the operator registers its own records as the client ids of the skin
// cells.
std::vector<VekDiscoWireSkinCell*> VekDiscoWireEngine::Records(const std::vector<void*>& set) const {
  std::vector<VekDiscoWireSkinCell*> records;
  for (void* client : set) records.push_back(static_cast<VekDiscoWireSkinCell*>(client));
  return records;
}

// Loads the wires that LocateSkinCells and the loop orientation then work on. With `orientations`,
// entry k belongs to record k and is taken as it is; without them, the wires must follow one
// another in a chain, and each sense is found by walking from vertex to vertex. A record that has
// no wire or does not join the chain is skipped and makes the result a failure, but the others are
// still loaded.
VekStatus VekDiscoWireEngine::SetCurrentSkinCells(const std::vector<VekDiscoWireSkinCell*>& records,
                                                  const std::vector<int>* orientations, int* side) {
  current_wires_.clear();
  current_orientations_.clear();
  int common = 0;
  if (records.empty()) return kVekFail;
  VekStatus status = kVekOk;
  const VekVertex* at = nullptr;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const VekDiscoWireSkinCell* record = records[k];
    if (!record || !record->wire) {
      status = kVekFail;
      continue;
    }
    int orientation = 1;
    const std::array<VekVertex*, 2> ends = EndsOf(*record->wire);
    if (orientations) {
      orientation = (*orientations)[k] == 1 ? 1 : -1;
      const int sided = record->side * orientation;
      // A side counts along the loop, so side 1 on a wire run backwards is -1. Zero says nothing.
      // Two wires of side 1 with orientations 1 and -1 give 1 and then -1, a contradiction that no
      // later wire can undo.
      if (sided != 0) common = common == 0 ? sided : common == sided ? common : kContradictorySide;
    } else if (k == 0) {
      // Forward when its end leads on to the next wire.
      orientation =
          records.size() == 1 || !records[1] || !records[1]->wire || EndsAt(*records[1]->wire, ends[1]) ? 1 : -1;
      // `at` is the vertex that the walk has reached, where the next wire must start or end. For A
      // to B followed by C to B, the first wire is forward and `at` is B; the second ends there,
      // so it gets -1 and `at` moves on to C.
      at = orientation > 0 ? ends[1] : ends[0];
    } else if (ends[0] == at) {
      at = ends[1];
    } else if (ends[1] == at) {
      orientation = -1;
      at = ends[0];
    } else {
      status = kVekFail;
      continue;
    }
    current_wires_.push_back(record->wire);
    current_orientations_.push_back(orientation);
  }
  // On a contradiction the caller's value stays as it was, which for IsMatterInsideCB is 0,
  // meaning that the geometry has to decide.
  if (side && common >= -1 && common <= 1) *side = common;
  return status;
}

// Samples points of the wires against the loops loaded by SetCurrentSkinCells, which must have run
// first. The first point found off the loops decides for all the records together. When every
// point lies on the loops, `result` stays kOnLoops with a good status, and the caller chooses what
// undecided means.
VekStatus VekDiscoWireEngine::LocateSkinCells(const std::vector<VekDiscoWireSkinCell*>& records,
                                              VekSilhPointPlace& result) {
  result = VekSilhPointPlace::kOnLoops;
  if (records.empty() || current_wires_.empty()) return kVekFail;
  std::set<const VekVertex*> set_ends;
  for (const VekWire* wire : current_wires_)
    for (const VekVertex* vertex : EndsOf(*wire)) set_ends.insert(vertex);
  const double resolution = tolerance_.Resolution();
  for (const VekDiscoWireSkinCell* record : records) {
    if (result != VekSilhPointPlace::kOnLoops) break;
    const VekWire& wire = *record->wire;
    const int count = wire.GetNbEdges();
    for (int rank = 1; rank <= count && result == VekSilhPointPlace::kOnLoops; ++rank) {
      const VekOrientedEdge oriented = wire.GetOrientedEdge(rank);
      const std::optional<VekPCurveSpan> arc = oriented->GetPCurveOn(support_, oriented.orientation);
      if (!arc || !arc->curve) return kVekFail;
      const VekVertex* first = oriented->GetStartVertex(oriented.orientation);
      const VekVertex* last = oriented->GetEndVertex(oriented.orientation);
      std::vector<std::pair<VekCrvParam, double>> tests;
      // An end of the wire that is also an end of a loop wire lies on the loops by its topology,
      // so testing it would tell nothing. Vertices between two edges of the wire are still tested.
      if (!(rank == 1 && set_ends.count(first))) tests.emplace_back(arc->start, resolution);
      if (!(rank == count && set_ends.count(last))) tests.emplace_back(arc->end, resolution);
      // Inner points come after the ends and get half their tolerance. They matter when both ends
      // are shared with the loops, as for a wire that crosses a region from one boundary vertex to
      // another: there the middle is the first point tested.
      for (const VekCrvParam param : {arc->At(0.5), arc->At(0.25), arc->At(0.75)})
        tests.emplace_back(param, resolution / 2);
      for (const auto& [param, tolerance] : tests) {
        int located = 0;
        if (loops_.PointInLoops(arc->curve->EvalUV(param), support_, current_wires_, current_orientations_, tolerance,
                                located) != kVekOk)
          return kVekFail;
        if (static_cast<VekSilhPointPlace>(located) != VekSilhPointPlace::kOnLoops) {
          result = static_cast<VekSilhPointPlace>(located);
          break;
        }
      }
    }
  }
  return kVekOk;
}

// `failures` is the counter read before the answer was worked out, so any difference means that
// this very question failed. The answer passes through unchanged, traced or not.
bool VekDiscoWireEngine::Traced(const char* name, const std::vector<void*>& set, int failures, bool answer) const {
  const bool failed = failures_ != failures;
  if (dump_.traces_every || (dump_.traces_failures && failed)) {
    VekNoxOutput& out = VekNoxOutput::GetOut();
    out << "DiscoWire " << name << " on " << set.size() << " cells";
    // Each cell by the tag of its wire.
    for (const void* client : set) {
      const auto* record = static_cast<const VekDiscoWireSkinCell*>(client);
      if (record && record->wire) out << " #" << record->wire->GetPersistentTag();
    }
    out << ": " << (failed ? "failed" : answer ? "yes" : "no") << '\n';
  }
  return answer;
}

// Only the first edge of the first usable record is named. Records without a wire, an edge or a
// curve on the support are passed over, and if none is left nothing is noted.
void VekDiscoWireEngine::NoteUndecided(const std::vector<VekDiscoWireSkinCell*>& records) const {
  // Where the first of them lies, so that the failure says where to look: at its middle, on the screen.
  for (const VekDiscoWireSkinCell* record : records) {
    if (!record || !record->wire || record->wire->GetNbEdges() == 0) continue;
    const VekOrientedEdge oriented = record->wire->GetOrientedEdge(1);
    const std::optional<VekPCurveSpan> arc = oriented->GetPCurveOn(support_, oriented.orientation);
    if (!arc || !arc->curve) continue;
    const VekMathPoint middle = arc->curve->EvalPoint(arc->At(0.5));
    FailureCause::Note(VekText("the regions between the wires of the projected silhouette could not be found: a wire "
                               "near (",
                               middle.x, ", ", middle.y, ", ", middle.z,
                               ") runs along the boundary of others, as where a face is seen edge-on"),
                       OriginCellsOf(record->wire->GetEdges()));
    return;
  }
}

// The engine gives no orientations here, so the set must chain up from wire to wire. A cell that
// lies wholly on the loops is a failure when `strict_` is set and otherwise counts as not
// contained. The lambda brings each way out through the trace at the end.
bool VekDiscoWireEngine::IsContainedCB(void* cell, const std::vector<void*>& set) {
  const auto answer = [&] {
    VekSilhPointPlace result = VekSilhPointPlace::kOnLoops;
    if (SetCurrentSkinCells(Records(set), nullptr, nullptr) != kVekOk) return Fail();
    if (LocateSkinCells({static_cast<VekDiscoWireSkinCell*>(cell)}, result) != kVekOk) return Fail();
    if (result == VekSilhPointPlace::kOnLoops && strict_) {
      NoteUndecided({static_cast<VekDiscoWireSkinCell*>(cell)});
      return Fail();
    }
    return result == VekSilhPointPlace::kInside;
  };
  const int failures = failures_;
  const bool result = answer();
  return Traced("IsContained", set, failures, result);
}

// Works as IsContainedCB does, but the engine supplies the orientations, so the set need not be in
// chain order, and several cells are placed by one answer.
bool VekDiscoWireEngine::IsSetEnclosingSkinCellsCB(const std::vector<void*>& set, const std::vector<int>& orientations,
                                                   const std::vector<void*>& located) {
  const auto answer = [&] {
    VekSilhPointPlace result = VekSilhPointPlace::kOnLoops;
    if (SetCurrentSkinCells(Records(set), &orientations, nullptr) != kVekOk) return Fail();
    if (LocateSkinCells(Records(located), result) != kVekOk) return Fail();
    if (result == VekSilhPointPlace::kOnLoops && strict_) {
      NoteUndecided(Records(located));
      return Fail();
    }
    return result == VekSilhPointPlace::kInside;
  };
  const int failures = failures_;
  const bool result = answer();
  return Traced("IsSetEnclosingSkinCells", set, failures, result);
}

// The sides of the wires answer first: agreeing on -1 along the loop means yes, on 1 no. With no
// side, or with contradicting ones, the orientation of the loop on the support is compared with
// `sign_`: orientation 1 means yes for a sign of 1 and no for a sign of -1.
bool VekDiscoWireEngine::IsMatterInsideCB(const std::vector<void*>& set, const std::vector<int>& orientations) {
  const auto answer = [&] {
    int side = 0;
    if (SetCurrentSkinCells(Records(set), &orientations, &side) != kVekOk) return Fail();
    if (side != 0) return side == -1;
    int orientation = 2;
    if (loops_.ComputeLoopOrientation(support_, current_wires_, current_orientations_, orientation) != kVekOk)
      return Fail();
    return (orientation == 1) == (sign_ >= 0);
  };
  const int failures = failures_;
  const bool result = answer();
  return Traced("IsMatterInside", set, failures, result);
}

// Ends in kVekOk with domains, kVekFalse with none, or kVekFail. The status is reset before the
// engine starts because the call-backs write to it while the engine runs, so a good domain count
// does not hide a question that failed on the way.
VekStatus VekDiscoWireEngine::RunDisconnect() {
  status_ = kVekOk;
  domains_ = 0;
  // Errors thrown by the engine or from within its call-backs are caught here and become a status,
  // with their cause noted.
  const VekRef<VekError> failure = VekCatch([&] {
    const int found = Disconnect();
    if (found < 0) {
      status_ = kVekFail;
    } else {
      domains_ = found;
    }
  });
  if (failure) {
    FailureCause::Note("the disconnection of the projected silhouette", *failure);
    status_ = kVekFail;
    domains_ = 0;
  }
  // No domain is "nothing found" only when every call-back answered: after a failed one the count proves nothing.
  if (domains_ == 0 && status_ == kVekOk) status_ = kVekFalse;
  return status_;
}

// ---- The operator.

VekRef<VekTopDiscoWireOper> VekTopDiscoWireOper::Create(const VekBody* body, const std::vector<VekWire*>* wires,
                                                        const std::vector<int>* sides, const VekSurface* support,
                                                        int sign, const VekSoftwareConfiguration* configuration,
                                                        const VekTolerance& tolerance) {
  // With no wires given, those of the body are taken.
  if (!body || !support) return nullptr;
  return VekRef<VekTopDiscoWireOper>(new VekTopDiscoWireOper(*body, wires ? *wires : body->GetWires(), sides, *support,
                                                             sign, configuration, tolerance));
}

// Sides are matched to wires by position, so a list of another length is dropped as a whole and
// each wire then counts as having no side.
VekTopDiscoWireOper::VekTopDiscoWireOper(const VekBody& body, std::vector<VekWire*> wires,
                                         const std::vector<int>* sides, const VekSurface& support, int sign,
                                         const VekSoftwareConfiguration* configuration, const VekTolerance& tolerance)
    : body_(body),
      wires_(std::move(wires)),
      sides_(sides && sides->size() == wires_.size() ? *sides : std::vector<int>()),
      support_(support),
      sign_(sign),
      configuration_(configuration),
      tolerance_(tolerance) {}

// The order is fixed: Prune works on the counts that Build makes, and Disconnect leaves out what
// Prune has marked. A stage that fails stops the run, and its status is what the readers see
// later.
VekStatus VekTopDiscoWireOper::Run() {
  status_ = Build();
  if (VekSucceeded(status_)) status_ = Prune();
  if (VekSucceeded(status_)) status_ = Disconnect();
  return status_;
}

// Makes one record per wire, even for a null one, so that a record's index is also its position in
// `wires_` and `sides_`. In the vertex table, `ends` stays the full count of wire ends, while
// `remaining` goes down as wires are set aside.
VekStatus VekTopDiscoWireOper::Build() {
  records_.clear();
  vertices_.clear();
  largest_remaining_ = 0;
  for (std::size_t k = 0; k < wires_.size(); ++k) {
    auto record = std::make_unique<VekDiscoWireSkinCell>();
    record->wire = wires_[k];
    record->side = sides_.empty() ? 0 : sides_[k];
    const int index = static_cast<int>(records_.size());
    if (record->wire) {
      // Both ends are counted even when they are the same vertex. For the wires A to B, B to C and
      // a closed one at C, B has 2 ends and C has 3, and the closed wire's index stands twice in
      // C's list.
      for (int end = 0; end < 2; ++end) {
        VekVertex* vertex = EndsOf(*record->wire)[end];
        auto found =
            std::find_if(vertices_.begin(), vertices_.end(), [&](const Vertex& v) { return v.vertex == vertex; });
        if (found == vertices_.end()) found = vertices_.insert(vertices_.end(), Vertex{vertex, 0, 0, {}});
        (end == 0 ? record->start : record->end) = static_cast<int>(found - vertices_.begin());
        found->records.push_back(index);
        ++found->ends;
        ++found->remaining;
        largest_remaining_ = std::max(largest_remaining_, found->remaining);
      }
    }
    records_.push_back(std::move(record));
  }
  return kVekOk;
}

// Peels hanging wires off until no vertex is left with a single end. Take a chain A, B, C that
// reaches a closed loop at C: A drops to 0 and B from 2 to 1, then B drops to 0 and C from 3 to 2,
// where the peeling stops. A closed wire counts twice at its vertex, so it is never peeled.
VekStatus VekTopDiscoWireOper::Prune() {
  hanging_count_ = 0;
  for (bool changed = true; changed;) {
    changed = false;
    // Started afresh on each sweep: the last sweep changes nothing, so its maximum belongs to the
    // final counts.
    if (!keep_hanging_) largest_remaining_ = 0;
    for (Vertex& vertex : vertices_) {
      if (vertex.remaining != 1) {
        largest_remaining_ = std::max(largest_remaining_, vertex.remaining);
        continue;
      }
      vertex.remaining = 0;
      for (const int index : vertex.records) {
        VekDiscoWireSkinCell& record = *records_[index];
        if (record.hanging) continue;
        record.hanging = true;
        ++hanging_count_;
        if (!keep_hanging_) record.left_out = true;
        // The position of the vertex in the table tells which end of the record it is; the wire's
        // other end then loses one too, which may free the next wire of the chain.
        Vertex& other = vertices_[&vertex - vertices_.data() == record.start ? record.end : record.start];
        if (&other != &vertex) --other.remaining;
        changed = true;
        break;
      }
    }
  }
  // Hanging wires that stay in the engine take part in the connections again, so the counts go
  // back to all ends. Their hanging marks remain for the readers.
  if (keep_hanging_ && hanging_count_ > 0) {
    for (Vertex& vertex : vertices_) vertex.remaining = vertex.ends;
    largest_remaining_ = 0;
    for (const Vertex& vertex : vertices_) largest_remaining_ = std::max(largest_remaining_, vertex.remaining);
  }
  return kVekOk;
}

// Compares seven points of each edge, at 1/8 to 7/8 of its arc, with the nearest edge of the other
// wire. The test goes one way only: a short wire lies on a longer one that covers it, but not the
// reverse, so LeaveOutTwins asks in both directions. An edge without a curve on the support gives
// no.
bool VekTopDiscoWireOper::LiesOn(const VekWire& wire, const VekWire& other) const {
  std::vector<std::pair<const VekPCurve*, VekCrvLimits>> arcs;
  for (int rank = 1; rank <= other.GetNbEdges(); ++rank) {
    const VekOrientedEdge oriented = other.GetOrientedEdge(rank);
    const std::optional<VekPCurveSpan> arc = oriented->GetPCurveOn(support_, oriented.orientation);
    if (!arc || !arc->curve) return false;
    arcs.emplace_back(arc->curve, arc->GetLimits());
  }
  const double resolution = tolerance_.Resolution();
  for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
    const VekOrientedEdge oriented = wire.GetOrientedEdge(rank);
    const std::optional<VekPCurveSpan> arc = oriented->GetPCurveOn(support_, oriented.orientation);
    if (!arc || !arc->curve) return false;
    // The ends are left out: a vertex may bridge a gap of its own.
    for (int k = 1; k < 8; ++k) {
      const VekMathPoint point = arc->curve->EvalPoint(arc->At(k / 8.0));
      const bool near = std::any_of(arcs.begin(), arcs.end(), [&](const auto& on) {
        return VekCreateDistanceMin(point, *on.first, on.second).distance <= resolution;
      });
      if (!near) return false;
    }
  }
  return true;
}

// Two wires between the same two vertices that lie on one another bound nothing between them, yet no point of the one
// is inside or outside the loop that the other closes, so the engine could not place it: it would fail where a face
// is seen edge-on. The later wire is left out, and takes the domains of the earlier one once they are found.
void VekTopDiscoWireOper::LeaveOutTwins() {
  std::map<std::pair<int, int>, std::vector<int>> between;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const VekDiscoWireSkinCell& record = *records_[i];
    if (!record.wire || record.left_out || record.hanging) continue;
    // The key ignores direction, so a wire from vertex 3 to 5 and one from 5 to 3 both come under
    // (3, 5).
    between[std::minmax(record.start, record.end)].push_back(static_cast<int>(i));
  }
  for (const auto& [ends, indices] : between) {
    if (ends.first == ends.second) continue;  // closed wires: the sense of one along the other is not known here
    for (std::size_t a = 0; a < indices.size(); ++a) {
      VekDiscoWireSkinCell& kept = *records_[indices[a]];
      if (kept.left_out) continue;
      for (std::size_t b = a + 1; b < indices.size(); ++b) {
        VekDiscoWireSkinCell& twin = *records_[indices[b]];
        if (twin.left_out) continue;
        // Both wires join the same two distinct vertices, so different starts mean opposite
        // directions. The side changes sign with the direction: side 1 on a reversed twin is -1
        // along the kept wire.
        const bool reversed = twin.start != kept.start;
        const int side = reversed ? -twin.side : twin.side;
        // Wires whose sides disagree are no twins: what lies between them is for the engine to say.
        if (twin.side != 0 && kept.side != 0 && side != kept.side) continue;
        if (!LiesOn(*twin.wire, *kept.wire) || !LiesOn(*kept.wire, *twin.wire)) continue;
        // The kept wire takes over a side that only the twin knew. This also makes it an outer
        // cell in Disconnect and sets what later candidates must agree with.
        if (kept.side == 0) kept.side = side;
        twin.left_out = true;
        // A kept wire comes before its twins in the list and is never left out afterwards, so one
        // step from twin to kept reaches a wire that the engine has seen.
        twin.twin = indices[a];
        twin.twin_reversed = reversed;
        // Disconnect expects as many cells at a vertex as `remaining` says; without this the
        // vertex would seem to lack a wire.
        --vertices_[twin.start].remaining;
        --vertices_[twin.end].remaining;
      }
    }
  }
}

VekStatus VekTopDiscoWireOper::Disconnect() {
  LeaveOutTwins();
  engine_ = std::make_unique<VekDiscoWireEngine>(*body_.GetContainer(), support_, sign_, configuration_, tolerance_);
  // Hanging wires that stay in the engine come first, as ordinary cells whatever their side.
  if (keep_hanging_ && hanging_count_ > 0) {
    for (const auto& record : records_)
      if (record->wire && record->hanging && !record->left_out) record->skin_cell = engine_->AddSkinCell(record.get());
  }
  for (const auto& record : records_) {
    if (!record->wire || record->left_out || record->hanging) continue;
    // A side, whether given or taken over from a twin, makes the wire an outer cell; without one
    // it is an ordinary cell.
    record->skin_cell =
        record->side != 0 ? engine_->AddOuterSkinCell(record.get()) : engine_->AddSkinCell(record.get());
  }
  VekStatus status = kVekOk;
  for (std::size_t v = 0; v < vertices_.size(); ++v) {
    const Vertex& vertex = vertices_[v];
    if (vertex.remaining <= 0) continue;
    // The edges of the wires that meet at the vertex, for a failure to name where they come from.
    const auto meeting = [&] {
      std::vector<VekEdge*> edges;
      for (const int index : vertex.records)
        if (const VekWire* wire = records_[index]->wire) {
          const std::vector<VekEdge*> of_wire = wire->GetEdges();
          edges.insert(edges.end(), of_wire.begin(), of_wire.end());
        }
      return OriginCellsOf(edges);
    };
    if (vertex.remaining > largest_remaining_) {
      FailureCause::Note(VekText("more wires of the projected silhouette meet at a vertex than the engine takes (",
                                 vertex.remaining, ")"),
                         meeting());
      status = kVekFail;
    }
    std::vector<VekDisconnectEngine::SkinCell*> cells;
    std::vector<int> ends;
    std::set<int> seen;
    for (const int index : vertex.records) {
      if (static_cast<int>(cells.size()) >= vertex.remaining) break;
      const VekDiscoWireSkinCell& record = *records_[index];
      // Wires peeled off or set aside as twins are still in the vertex's list but have no cell in
      // the engine.
      if (!record.skin_cell) continue;
      cells.push_back(record.skin_cell);
      // A closed wire comes twice: as its start, then as its end.
      const bool is_start = record.start == static_cast<int>(v) && !seen.count(index);
      // The engine is told which end of the wire touches the vertex: 0 for its start, 1 for its
      // end.
      ends.push_back(is_start ? 0 : 1);
      seen.insert(index);
    }
    if (static_cast<int>(cells.size()) < vertex.remaining) {
      FailureCause::Note("a vertex of the projected silhouette lacks some of the wires that meet there", meeting());
      status = kVekFail;
    }
    if (!cells.empty()) engine_->AddConnection(static_cast<int>(cells.size()), cells.data(), ends.data());
  }
  // Checked only after the loop, so that the causes at all failing vertices are noted before the
  // run gives up.
  if (status != kVekOk) return status;
  status = engine_->RunDisconnect();
  if (VekFailed(status)) {
    FailureCause::Note("the regions between the wires of the projected silhouette could not be found");
    return status;
  }
  // Each boundary says on which side of a wire its domain lies: `on_left` fills `first_domain`,
  // otherwise `second_domain`. A wire with domain 1 on its left and domain 0 on its right thus
  // gets 1 and 0 from two boundaries. A negative loop marks a wire that hangs inside the domain,
  // which is then on both sides. Going down, the lowest index wins if a side is written twice.
  for (int domain = engine_->GetNumberOfDisconnectCells() - 1; domain >= 0; --domain) {
    for (const VekDisconnectEngine::BoundaryCell& cell : engine_->GetBoundary(*engine_->GetDisconnectCell(domain))) {
      auto& record = *static_cast<VekDiscoWireSkinCell*>(engine_->GetSkinCellClientId(*cell.cell));
      if (cell.loop < 0) {
        record.first_domain = record.second_domain = domain;
      } else if (cell.on_left) {
        record.first_domain = domain;
      } else {
        record.second_domain = domain;
      }
    }
  }
  // A twin never went through the engine, so its domains come from the kept wire, swapped if it
  // runs the other way: 2 and 0 on the kept wire become 0 and 2 on a reversed twin.
  for (const auto& record : records_) {
    if (record->twin < 0) continue;
    const VekDiscoWireSkinCell& kept = *records_[record->twin];
    record->first_domain = record->twin_reversed ? kept.second_domain : kept.first_domain;
    record->second_domain = record->twin_reversed ? kept.first_domain : kept.second_domain;
  }
  current_ = -1;
  return status;
}

// Zero unless the run ended in kVekOk, whatever the engine itself has counted.
int VekTopDiscoWireOper::GetNumberOfDomains() const {
  return status_ == kVekOk && engine_ ? engine_->GetNumberOfDomains() : 0;
}

// An index out of range also drops the current domain, so that the next reading gives the outer
// boundary. After a run that did not end in kVekOk, the current index is not touched.
VekStatus VekTopDiscoWireOper::SetCurrentDomain(int index) {
  if (status_ != kVekOk) return status_;
  if (index < 0 || index >= GetNumberOfDomains()) {
    current_ = -1;
    return kVekFalse;
  }
  current_ = index;
  return kVekOk;
}

VekStatus VekTopDiscoWireOper::ResetCurrentDomain() {
  current_ = -1;
  return kVekOk;
}

// Steps on from the current index. With two domains and a start at -1, calls give 0, 1, then
// kVekFalse with -1, after which the next call begins again at 0. SetCurrentDomain moves the same
// index, so calling it within such a loop changes where the loop goes on.
VekStatus VekTopDiscoWireOper::NextDomain(int& index) {
  if (!engine_) return kVekFail;
  ++current_;
  if (current_ >= GetNumberOfDomains()) {
    current_ = -1;
    index = -1;
    return kVekFalse;
  }
  index = current_;
  return kVekOk;
}

// The three lists run in parallel. Hanging wires would come along with loop number -1, so a caller
// that wants closed loops asks GetDomainWires to leave them out.
VekSilhWireLoops VekTopDiscoWireOper::DomainWires::AsLoops() const {
  VekSilhWireLoops loops;
  for (const BoundaryWire& boundary : wires) {
    loops.wires.push_back(boundary.wire);
    loops.orientations.push_back(boundary.orientation);
    loops.loop_numbers.push_back(boundary.loop);
  }
  return loops;
}

// Reads the boundary of the current domain, or the outer one when the index is -1. `boundary` is
// emptied first, so it holds nothing stale when the call returns early.
VekStatus VekTopDiscoWireOper::GetDomainWires(bool with_hanging, DomainWires& boundary) const {
  boundary = {};
  if (!engine_) return kVekFail;
  if (status_ != kVekOk) return status_;
  const std::vector<VekDisconnectEngine::BoundaryCell>& cells =
      current_ >= 0 ? engine_->GetBoundary(*engine_->GetDisconnectCell(current_)) : engine_->GetOuterBoundary();
  int number = current_ >= 0 ? 0 : 1;
  std::optional<int> previous;
  std::vector<VekWire*> hanging;
  for (const VekDisconnectEngine::BoundaryCell& cell : cells) {
    const auto& record = *static_cast<const VekDiscoWireSkinCell*>(engine_->GetSkinCellClientId(*cell.cell));
    if (!record.wire) continue;
    if (cell.loop < 0) {
      hanging.push_back(record.wire);
      continue;
    }
    // Loops are renumbered in the order they come, from 0 for a domain and from 1 for the outer
    // boundary, which relies on the wires of a loop standing together. Engine loops 4, 4, 7 become
    // 0, 0, 1 in a domain and 1, 1, 2 outside.
    if (previous && *previous != cell.loop) ++number;
    previous = cell.loop;
    const int orientation = cell.on_left ? 1 : -1;
    // The last value is the domain across the wire: with this domain on the left, held in
    // `first_domain`, the neighbour is `second_domain`.
    boundary.wires.push_back(
        {record.wire, orientation, number, orientation > 0 ? record.second_domain : record.first_domain});
  }
  if (with_hanging) {
    // Hanging wires go last, so the loops before them stay in unbroken runs. They have the current
    // domain on both sides.
    for (VekWire* wire : hanging) {
      boundary.wires.push_back({wire, DomainWires::kHanging, -1, current_});
    }
  }
  return kVekOk;
}

std::vector<VekWire*> VekTopDiscoWireOper::GetHangingWires() const {
  std::vector<VekWire*> wires;
  for (const auto& record : records_)
    if (record->hanging && record->wire) wires.push_back(record->wire);
  return wires;
}

// Goes by `ends`, which neither the peeling nor the twins change, so a vertex counts as free only
// if a single wire end ever met there. The vertex met last in Build comes first.
std::vector<VekVertex*> VekTopDiscoWireOper::GetFreeVertices() const {
  std::vector<VekVertex*> free;
  for (auto vertex = vertices_.rbegin(); vertex != vertices_.rend(); ++vertex)
    if (vertex->ends == 1) free.push_back(vertex->vertex);
  return free;
}

// The two flags combine, so a wire free at both ends carries both. The record must have a wire,
// since its vertex indices are used unchecked.
int VekTopDiscoWireOper::Code(const VekDiscoWireSkinCell& record) const {
  return (vertices_[record.start].ends == 1 ? kFreeStart : kNoFreeEnd) |
         (vertices_[record.end].ends == 1 ? kFreeEnd : kNoFreeEnd);
}

// With no domain found, each wire is returned, even one without a free end when `free_ends_only`
// is set. Otherwise the choice starts from the wires that dangle outside the outer loops and
// spreads to the hanging wires joined to them. The result is in record order, and `codes` runs in
// parallel with `wires`.
VekStatus VekTopDiscoWireOper::GetFreeWires(std::vector<VekWire*>& wires, std::vector<int>& codes,
                                            bool free_ends_only) const {
  wires.clear();
  codes.clear();
  if (!engine_) return kVekFalse;
  std::vector<int> chosen;
  if (engine_->GetNumberOfDomains() == 0) {
    for (std::size_t k = 0; k < records_.size(); ++k)
      if (records_[k]->wire) chosen.push_back(static_cast<int>(k));
  } else {
    std::set<int> set;
    std::vector<int> work;
    // Wires left out as hanging whose free end lies in no outer loop. The outer boundary is read with no domain
    // current; the caller's current domain stays.
    DomainWires outer;
    if (!keep_hanging_) {
      int& current = const_cast<VekTopDiscoWireOper*>(this)->current_;
      const int kept = std::exchange(current, -1);
      GetDomainWires(false, outer);
      current = kept;
    }
    const VekSilhWireLoops outer_loops = outer.AsLoops();
    VekTopLoopUtilOper loops(configuration_, *body_.GetContainer(), tolerance_);
    for (std::size_t k = 0; k < records_.size() && !keep_hanging_; ++k) {
      const VekDiscoWireSkinCell& record = *records_[k];
      if (!record.hanging || !record.wire || record.wire->IsClosed()) continue;
      const bool start_free = vertices_[record.start].ends == 1;
      // A wire that hangs only on other hanging wires has no free end of its own: it joins through them below.
      if (!start_free && vertices_[record.end].ends != 1) continue;
      const VekVertex* vertex = start_free ? EndsOf(*record.wire)[0] : EndsOf(*record.wire)[1];
      const VekOrientedEdge edge =
          start_free ? record.wire->GetOrientedEdge(1) : record.wire->GetOrientedEdge(record.wire->GetNbEdges());
      const std::optional<VekPCurveSpan> arc = edge->GetPCurveOn(support_);
      if (!arc || !arc->curve) continue;
      // The arc and the start vertex are both read without the wire's orientation, so they match.
      // If the wire runs its last edge backwards, the wire's end is the edge's start and the
      // parameter is `arc->start`.
      const VekSurParam uv = arc->curve->EvalUV(edge->GetStartVertex() == vertex ? arc->start : arc->end);
      bool inside = false;
      const std::vector<VekWire*>& wires = outer_loops.wires;
      const std::vector<int>& numbers = outer_loops.loop_numbers;
      for (std::size_t i = 0; i < wires.size() && !inside;) {
        // Tests one loop at a time, as a run of equal numbers: 1, 1, 1, 2, 2 gives the wires 0 to
        // 2 and then 3 to 4. Being inside one loop is enough to stop.
        std::size_t j = i;
        while (j < wires.size() && numbers[j] == numbers[i]) ++j;
        int located = 0;
        loops.PointInLoops(uv, support_, {wires.begin() + i, wires.begin() + j},
                           {outer_loops.orientations.begin() + i, outer_loops.orientations.begin() + j},
                           tolerance_.Resolution(), located);
        inside = static_cast<VekSilhPointPlace>(located) == VekSilhPointPlace::kInside;
        i = j;
      }
      if (inside) continue;
      set.insert(static_cast<int>(k));
      // When the start is not free, the free end is the last one and the start is joined to
      // something. Only a wire free at both ends has no neighbour to spread to, so it stays out of
      // the work list.
      const bool other_free = start_free ? vertices_[record.end].ends == 1 : false;
      if (!other_free) work.push_back(static_cast<int>(k));
    }
    // The wires that the engine leaves dangling outside every domain; only hanging wires kept in the engine are
    // found so when free ends alone are asked for.
    if (keep_hanging_ || !free_ends_only) {
      for (const VekDisconnectEngine::BoundaryCell& cell : engine_->GetOuterBoundary()) {
        if (cell.loop >= 0) continue;
        const auto* record = static_cast<const VekDiscoWireSkinCell*>(engine_->GetSkinCellClientId(*cell.cell));
        const int index = static_cast<int>(
            std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == record; }) -
            records_.begin());
        const int code = Code(*record);
        if (code == kNoFreeEnd && free_ends_only) continue;
        // The insertion tells whether the wire is new, so none enters the work list twice from
        // here.
        if (set.insert(index).second && free_ends_only && (code == kFreeStart || code == kFreeEnd))
          work.push_back(index);
      }
    }
    // The list grows while it is walked, hence the index instead of an iterator. From a free wire
    // A to B, the hanging wire B to C is reached at B; at C the walk passes over the wires of a
    // closed loop, since they do not hang.
    for (std::size_t w = 0; w < work.size(); ++w) {
      const VekDiscoWireSkinCell& record = *records_[work[w]];
      for (const int v : {record.start, record.end}) {
        if (vertices_[v].ends <= 1) continue;
        for (const int other : vertices_[v].records) {
          if (records_[other]->hanging && !set.count(other)) {
            set.insert(other);
            work.push_back(other);
          }
        }
      }
    }
    chosen.assign(set.begin(), set.end());
  }
  // A wire reached only through others may have no free end, and its code then says so.
  for (const int k : chosen) {
    wires.push_back(records_[k]->wire);
    codes.push_back(Code(*records_[k]));
  }
  return kVekOk;
}

}  // namespace korvex::silhouette
