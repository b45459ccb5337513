/*
 * Turns the ingress, envelope and egress bodies of each motion interval into closed volumes and
 * joins the volumes of several intervals into one. A handler owns its pieces, assembles them on
 * demand by a mask, and caches the closed volume for later calls. The merge tries three ways in
 * turn: sewing the handlers' faces along the shared tool positions, uniting the closed volumes,
 * and sewing on what each further handler adds to the first. Bodies live in the factory and are
 * removed by hand, so whatever leaves a handler must be released before the handler is destroyed.
 */
#include "sweptvolume/sweep_volume_results.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/sewing/expand_volume.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace korvex::sweptvolume {

namespace {

// The tolerance of the second assembly of a closed volume, in stitch tolerances.
constexpr double kRetryScale = 100;

// Prints when the current trace level is at least `level`. Formats without a conversion ignore the
// extra argument.
void Trace(int level, const char* format, double value = 0) {
  if (CurrVswpTraceLevel() < level) return;
  std::printf(format, value);
  std::fflush(stdout);
}

/// The integer value of "VSWP_KEEP_INCOMPLETE", if it is set.
std::optional<int> KeepIncomplete() {
  // Text that is not a number reads as 0, which acts like an unset variable in GetResultBody.
  const std::optional<std::string> value = VekGetEnv("VSWP_KEEP_INCOMPLETE");
  if (!value) return std::nullopt;
  return std::atoi(value->c_str());
}

void RemoveBody(VekGeoFactory& factory, const VekBody* body) {
  if (body) factory.Remove(body, VekRemoveMode::kWithDependants);
}

/// A closed volume: only volumes, all of them.
bool IsVolume(const VekBody* body) { return body && body->GetDimension() == 3 && body->IsHomogeneous(); }

// The settings common to both kinds of assembly; tolerance, volume making and edge splitting are
// left to the caller. The result may be null and must be tested.
std::unique_ptr<VekHybAssemble> MakeAssembler(const std::vector<VekBody*>& bodies, VekGeoFactory& factory,
                                              const VekTopData& top_data) {
  const std::vector<const VekBody*> inputs(bodies.begin(), bodies.end());
  auto assembler = VekCreateNewTopAssemble(factory, top_data, inputs);
  if (assembler) {
    assembler->SetFreezeMode(VekBodyFreezeMode::kOff);
    assembler->SetKeepSmallEdges(false);
  }
  return assembler;
}

}  // namespace

// A given `final_body` is owned like the pieces and returned as the closed volume without a check,
// but GetFacesBeyondZones refuses it because it was not assembled here. The factory is held by
// reference and must outlive the handler.
SweepVolumeResultHandler::SweepVolumeResultHandler(VekBody* ingress, std::vector<VekBody*> envelopes, VekBody* egress,
                                                   double stitch_tolerance, VekGeoFactory& factory,
                                                   const VekTopData& top_data, VekBody* final_body)
    : ingress_(ingress),
      envelopes_(std::move(envelopes)),
      egress_(egress),
      final_(final_body),
      factory_(factory),
      top_data_(top_data),
      stitch_tolerance_(stitch_tolerance) {}

// The closed volume may be the same body as a zone, and so may an envelope, hence the comparisons:
// they keep such a body from being removed twice.
SweepVolumeResultHandler::~SweepVolumeResultHandler() {
  RemoveBody(factory_, ingress_);
  RemoveBody(factory_, egress_);
  if (owns_final_ && final_ != ingress_ && final_ != egress_) RemoveBody(factory_, final_);
  for (VekBody* envelope : envelopes_) {
    if (envelope != ingress_ && envelope != egress_) RemoveBody(factory_, envelope);
  }
}

bool SweepVolumeResultHandler::Holds(const VekBody* body) const {
  return body && (body == ingress_ || body == egress_ || (body == final_ && owns_final_) ||
                  std::ranges::find(envelopes_, body) != envelopes_.end());
}

// Clears each slot that holds the body, since one body can fill several. `final_` keeps its
// pointer and loses just the ownership, so a later request for the closed volume still returns the
// released body.
void SweepVolumeResultHandler::Release(const VekBody* body) {
  if (!body) return;
  if (final_ == body) owns_final_ = false;
  if (ingress_ == body) ingress_ = nullptr;
  if (egress_ == body) egress_ = nullptr;
  std::erase(envelopes_, body);
}

VekBody* SweepVolumeResultHandler::Assemble(const std::vector<VekBody*>& pieces, int mode, double tolerance) const {
  const std::unique_ptr<VekHybAssemble> assembler = MakeAssembler(pieces, factory_, top_data_);
  if (!assembler) {
    VekNoxnull();
    return nullptr;
  }
  assembler->SetTolerance(tolerance);
  // Partial masks are assembled without asking for volumes, as they may stay open skins.
  assembler->SetMakeVolumes(mode == kClosedVolume);
  // The pieces meet along the same curves divided at different points: the envelope's end loop where the motion
  // carried its start vertices, a zone's wire where the grazing curve crosses the tool's edges and seams.
  assembler->SetEdgeSplitting(true);
  return &assembler->RunForResult();
}

// The sign of the measured volume tells which way the shells face: -12.5 stores 12.5 and reverses
// each shell, while 0 counts as outward. Returns false when a negative body is not made of lumps
// with shells.
bool SweepVolumeResultHandler::TurnOutwards(VekBody& body) {
  const double volume = VekDynCreateMassProperties3D(body).volume;
  final_volume_ = std::abs(volume);
  if (volume >= 0) return true;
  Trace(0, "Reversing final body orientation ");
  Trace(0, "body has volume %lf.\n", volume);
  const std::vector<VekDomain*> domains = body.GetDomains();
  const auto is_lump_of_shells = [](const VekDomain* domain) {
    const auto* lump = dynamic_cast<const VekLump*>(domain);
    return lump && !lump->GetShells().empty();
  };
  // All domains are checked before any shell is turned, so a refused body is left unchanged; the
  // static_cast below relies on this check too.
  if (domains.empty() || !std::ranges::all_of(domains, is_lump_of_shells)) {
    Trace(0, "\tFinal body is not a volume\n");
    VekNoxnull();
    return false;
  }
  for (VekDomain* domain : domains) {
    for (VekShell* shell : static_cast<VekLump*>(domain)->GetShells()) shell->Reverse();
  }
  return true;
}

VekBody* SweepVolumeResultHandler::GetResultBody(int mode, bool* complete) {
  // A closed volume is assembled once; later calls get the same body, still owned by the handler
  // unless it was released.
  if (mode == kClosedVolume && final_) return final_;
  std::vector<VekBody*> pieces;
  if ((mode & kIngressPiece) && ingress_) pieces.push_back(ingress_);
  // The identity predicate lets through the envelopes that are not null.
  if (mode & kEnvelopePieces) std::ranges::copy_if(envelopes_, std::back_inserter(pieces), std::identity());
  if ((mode & kEgressPiece) && egress_) pieces.push_back(egress_);
  // A lone piece is returned as it is, unchecked and uncached, and stays the handler's property.
  // Callers use Holds to tell it from a new assembly, which they must remove themselves.
  if (pieces.size() == 1) return pieces.front();

  VekBody* body = nullptr;
  bool valid = false;
  try {
    if (!pieces.empty()) {
      body = Assemble(pieces, mode, stitch_tolerance_);
      valid = IsVolume(body);
      // A second try at 100 times the tolerance: 0.001 becomes 0.1. The exchange clears `body`
      // before the new assembly, so if that throws, the catch block does not remove the first body
      // again.
      if (!valid && mode == kClosedVolume) {
        RemoveBody(factory_, std::exchange(body, nullptr));
        body = Assemble(pieces, mode, kRetryScale * stitch_tolerance_);
        valid = IsVolume(body);
      }
      if (valid && !TurnOutwards(*body)) {
        RemoveBody(factory_, body);
        return nullptr;
      }
    }
  } catch (const VekException&) {
    RemoveBody(factory_, body);
    throw;
  }
  Trace(2, valid  ? "Sweep volume generated successfully.\n"
           : body ? "Sweep volume is incomplete.\n"
                  : "Sweep volume could not be generated.\n");

  const std::optional<int> keep = KeepIncomplete();
  // With the variable unset or below 1, an unclosed volume is removed and the call throws. At 1 it
  // is returned with `complete` cleared; at 2 or more it is returned with `complete` untouched.
  // Other masks return whatever was assembled, null included.
  if (!valid && !(keep && *keep >= 2)) {
    if (mode != kClosedVolume) return body;
    if (complete) *complete = false;
    if (!keep || *keep < 1) {
      RemoveBody(factory_, body);
      VekThrow<VekError>("VekKVXVolSwpNoSolid_ERR_2100", "VekKorvex",
                         "The pieces of the swept volume do not close into a solid.");
    }
  }
  if (mode == kClosedVolume) {
    final_ = body;
    // An incomplete volume that was kept is cached too, but this flag stays false and bars it from
    // sewing along joints.
    assembled_final_ = valid;
  }
  return body;
}

// Relies on the face order of the assembled shell to tell the zones from the envelope, so each
// check before the slice guards that order. Building the closed volume here can throw.
bool SweepVolumeResultHandler::GetFacesBeyondZones(bool drop_ingress, bool drop_egress,
                                                   std::vector<VekOrientedFace>& faces, double& volume) {
  faces.clear();
  if ((drop_ingress && !ingress_) || (drop_egress && !egress_)) return false;
  VekBody* closed = GetResultBody(kClosedVolume);
  // The comparison with `final_` rejects a lone piece, which GetResultBody returns without
  // caching.
  if (!closed || closed != final_ || !assembled_final_) return false;
  const std::vector<VekDomain*> domains = closed->GetDomains();
  const auto* lump = domains.size() == 1 ? dynamic_cast<const VekLump*>(domains.front()) : nullptr;
  const VekVolume* solid = lump && lump->GetNbCells() == 1 ? lump->GetVolume(1) : nullptr;
  if (!solid || solid->GetShells().size() != 1) return false;
  std::vector<VekOrientedFace> all;
  for (const VekOrientedFace face : solid->GetOuterShell()->GetOrientedFaces()) all.push_back(face);
  // The assembler keeps the faces of its inputs in their order: the ingress zone's, the envelopes', the egress zone's.
  const std::size_t first = ingress_ ? ingress_->GetFaces().size() : 0;
  const std::size_t last = egress_ ? egress_->GetFaces().size() : 0;
  std::size_t count = first + last;
  for (const VekBody* envelope : envelopes_) count += envelope->GetFaces().size();
  // If the assembly added or dropped faces, positions no longer tell which piece a face came from.
  if (all.size() != count) return false;
  // With 3 ingress, 8 envelope and 3 egress faces, dropping both zones keeps positions 3 to 10,
  // the 8 envelope faces.
  const std::size_t from = drop_ingress ? first : 0, to = all.size() - (drop_egress ? last : 0);
  if (from >= to) return false;
  faces.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
  // The measure is that of the whole closed volume, dropped zones included; SewAlongJoints
  // corrects for the shared tools.
  volume = final_volume_;
  return true;
}

VekBody* AssembleBodyList(const std::vector<VekBody*>& bodies, VekGeoFactory& factory, const VekTopData& top_data) {
  if (bodies.empty()) return nullptr;
  // The caller gets the input body itself, so its ownership does not change.
  if (bodies.size() == 1) return bodies.front();
  VekBody* result = nullptr;
  VekCatch([&] {
    const std::unique_ptr<VekHybAssemble> assembler = MakeAssembler(bodies, factory, top_data);
    if (!assembler) return VekNoxnull();
    assembler->SetMakeVolumes(true);
    result = &assembler->RunForResult();
  });
  return result;
}

namespace {

/// The accumulated body of a merge, which removes each body it replaces unless that is the first handler's volume.
class Accumulation {
 public:
  Accumulation(VekGeoFactory& factory, VekBody* first) : factory_(factory), first_(first), body_(first) {}

  VekBody* Get() const { return body_; }
  // The first handler owns `first_`, so this steps over it and removes just the intermediate
  // bodies made by the merge. Call it after the new body is built, because the old one is an
  // operand of that operation.
  void Replace(VekBody* body) {
    if (body_ != first_) RemoveBody(factory_, body_);
    body_ = body;
  }
  void Discard() { Replace(nullptr); }
  // Drops whatever the unions left and starts again from the first volume for the sewing pass.
  void Restart() { Replace(first_); }

 private:
  VekGeoFactory& factory_;
  VekBody* first_;
  VekBody* body_;
};

/// The union pass: null when a union fails.
VekBody* UniteAll(SweepVolumeResults& handlers, VekGeoFactory& factory, const VekTopData& top_data,
                  Accumulation& accumulated) {
  // A failed union, or a handler without a volume, sets the accumulated body to null and ends the
  // loop. With a single handler the loop does not run and the first volume itself is the result.
  for (std::size_t i = 1; i < handlers.size() && accumulated.Get(); ++i) {
    if (!handlers[i]) continue;
    VekBody* united = nullptr;
    VekCatch([&] {
      VekBody* volume = handlers[i]->GetResultBody(kClosedVolume);
      if (!volume) return;
      united = &VekDynBoolean(factory, top_data, VekDynBooleanType::kUnion, *volume, *accumulated.Get()).RunForResult();
    });
    accumulated.Replace(united);
  }
  return accumulated.Get();
}

/// The removal-and-sew pass. The `bool` is false on the returns with a null report.
std::pair<VekBody*, bool> SewAll(SweepVolumeResults& handlers, VekGeoFactory& factory, const VekTopData& top_data,
                                 Accumulation& accumulated) {
  // For each further handler, takes envelope and egress, cuts away what lies inside the
  // accumulated body and sews the remainder on. Unlike the union pass, a null handler ends the
  // pass.
  for (std::size_t i = 1; i < handlers.size(); ++i) {
    SweepVolumeResultHandler* handler = handlers[i].get();
    if (!handler) {
      VekNoxnull();
      return {nullptr, false};
    }
    VekBody* pieces = handler->GetResultBody(kEnvelopeAndEgress);
    if (!pieces) {
      VekNoxnull();
      return {nullptr, false};
    }
    // A single piece comes back as the handler's own body, which the handler removes itself.
    const bool is_assembled = !handler->Holds(pieces);
    VekBody* remainder = nullptr;
    // The error is held back so that the assembled pieces are removed before it is thrown on.
    const VekRef<VekError> failure = VekCatch([&] {
      remainder =
          &VekDynBoolean(factory, top_data, VekDynBooleanType::kRemoval, *pieces, *accumulated.Get()).RunForResult();
    });
    if (is_assembled) RemoveBody(factory, pieces);
    if (failure) failure->Throw();
    // A handler that adds nothing ends the pass with a null report, not as a step to skip.
    if (remainder->IsEmpty()) {
      RemoveBody(factory, remainder);
      VekNoxnull();
      return {nullptr, false};
    }
    VekBody* sewn = nullptr;
    const VekRef<VekError> sew_failure =
        VekCatch([&] { sewn = &VekCreateSewSkin(factory, top_data, *accumulated.Get(), *remainder)->RunForResult(); });
    RemoveBody(factory, remainder);
    // A failed sewing counts as a finished pass without a result, so the merge still destroys the
    // handlers.
    if (sew_failure) {
      accumulated.Discard();
      return {nullptr, true};
    }
    accumulated.Replace(sewn);
  }
  return {accumulated.Get(), true};
}

/// The handlers' volumes sewn along the tools they share, or null with the handlers as they were.
VekBody* SewAlongJoints(SweepVolumeResults& handlers, const SweepVolumeJoints& joints, VekGeoFactory& factory,
                        const VekTopData& top_data) {
  // Needs one joint fewer than handlers, paired in order, and a measured tool; otherwise the merge
  // goes on to the unions.
  if (handlers.size() < 2 || joints.joints.size() + 1 != handlers.size() || joints.tool_volume <= 0) return nullptr;
  std::vector<std::vector<VekOrientedFace>> kept(handlers.size());
  // The volume the sewn body should have. Volumes of 10, 12 and 9 with a tool of 2 give 31 - 2 * 2
  // = 27, as each of the two shared tools was counted twice.
  double expected = 0;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    double volume = 0;
    // The first handler keeps its ingress zone and the last its egress zone; the zones at the
    // joints in between are dropped.
    if (!handlers[i] || !handlers[i]->GetFacesBeyondZones(i > 0, i + 1 < handlers.size(), kept[i], volume)) {
      return nullptr;
    }
    expected += volume;
  }
  // Each shared tool is held whole by both of its neighbours.
  expected -= static_cast<double>(joints.joints.size()) * joints.tool_volume;
  // Entries reach the caller's journal just on success, so a failed attempt leaves none there
  // before the unions start.
  VekNoxJournalList journal;
  VekBody* sewn = VekVswpVolumeManager::SewAlongJoints(factory, top_data, kept, joints.joints, expected,
                                                       factory.GetResolution(), journal);
  if (sewn) {
    if (VekNoxJournalList* caller = top_data.GetJournal()) caller->InsertJournal(journal);
  }
  return sewn;
}

}  // namespace

VekBody* MergeSweepVolumeResults(SweepVolumeResults& handlers, VekGeoFactory& factory, const VekTopData& top_data,
                                 SweepVolumeJoints* joints) {
  if (handlers.empty()) return nullptr;
  if (!handlers.front()) {
    VekNoxnull();
    return nullptr;
  }
  if (joints) {
    VekBody* sewn = nullptr;
    // An error here is dropped, since the union below can still give the result.
    VekCatch([&] { sewn = SewAlongJoints(handlers, *joints, factory, top_data); });
    joints->sewn = sewn != nullptr;
    if (sewn) {
      DeleteSweepVolumeResults(sewn, handlers);
      return sewn;
    }
  }
  // This stands before the try block: if the first volume cannot be built, the error leaves with
  // the handlers undestroyed and the caller has to delete them.
  VekBody* const first = handlers.front()->GetResultBody(kClosedVolume);
  Accumulation accumulated(factory, first);
  VekBody* result = nullptr;
  try {
    result = UniteAll(handlers, factory, top_data, accumulated);
    if (!result) {
      accumulated.Restart();
      const auto [sewn, ends_pass] = SewAll(handlers, factory, top_data, accumulated);
      // This return skips the deletion below, so the handlers stay in the list for the caller.
      if (!ends_pass) return nullptr;
      result = sewn;
    }
  } catch (const VekException&) {
    // The intermediate body goes first; the first volume is left to its handler, which removes it
    // in the next line.
    accumulated.Discard();
    DeleteSweepVolumeResults(nullptr, handlers);
    throw;
  }
  DeleteSweepVolumeResults(result, handlers);
  return result;
}

// With a null result nothing is released and each handler removes all it owns. The list ends
// empty, so a second call does nothing.
void DeleteSweepVolumeResults(const VekBody* result, SweepVolumeResults& handlers) {
  for (std::unique_ptr<SweepVolumeResultHandler>& handler : handlers) {
    if (!handler) continue;
    // Releasing what a handler does not hold changes nothing, so no handler need build its volume to be compared.
    handler->Release(result);
    handler.reset();
  }
  handlers.clear();
}

}  // namespace korvex::sweptvolume
