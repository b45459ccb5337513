/*
 * Builds a body whose shells, faces and surfaces are to agree in direction or, in the simple mode,
 * only reverses the shells of a copy. The factory function wraps the body in an operator, and the
 * run picks one of the two ways from a flag that has to be set before it. Orienting a shell first
 * collects the surfaces that point against it, then copies the cells that will change, swaps those
 * surfaces and last evens out the signs of the faces. The flag also goes through a stream for
 * replay, so writer and loader share one layout.
 */
#include <korvex/wire/shell_orientation.h>

#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/environment.h>
#include <vek/base/ordered_map.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/surface_replacer.h>
#include <vek/topology/topology.h>

#include "wire/level_flags.h"

namespace {

using SurfaceBoxes = VekOrderedMap<VekSurface*, VekSurLimits>;

// The product compares the shell's side with the surface's normal: orientation -1 with sense -1
// gives +1 and agrees, while +1 with -1 gives -1 and counts as against.
bool LooksAgainstItsSurface(VekOrientedFace face) { return face.orientation * face->GetSense() < 0; }

/// The surfaces whose normal points inwards, each with the box of its faces.
SurfaceBoxes FindSurfacesToInvert(const VekShell& shell) {
  SurfaceBoxes boxes;
  for (const VekOrientedFace face : shell.GetOrientedFaces()) {
    if (!LooksAgainstItsSurface(face)) continue;
    const VekSurLimits box = face->Get2DBoundingBox();
    // Several faces can lie on one surface. A failed insertion means that the surface is already
    // known, so its box grows to cover this face too.
    if (!boxes.Insert(face->GetSurface(), box)) boxes[face->GetSurface()] = boxes[face->GetSurface()].Union(box);
  }
  // A second pass is needed because a face that agrees with its surface may come before the
  // opposing one that puts the surface in the map. Inverting a surface that both share would put
  // one face right and the other wrong, so this case throws before anything is copied.
  for (const VekOrientedFace face : shell.GetOrientedFaces()) {
    if (LooksAgainstItsSurface(face) || !boxes.Contains(face->GetSurface())) continue;
    VekNoxOutput::GetOut()
        << "KO : On ne pourra pas avoir ori shell = ori face = ori surface pour toutes les faces de cette surface\n";
    VekThrow<VekTopOpInError>("TopOpInInvalidOperator", "two faces of a shell look opposite ways on one surface");
  }
  return boxes;
}

class VekTopShellOrientationCx2 final : public VekTopShellOrientation {
 public:
  VEK_META_CLASS(VekTopShellOrientationCx2, VekTopShellOrientation);

  VekTopShellOrientationCx2(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body)
      : VekTopShellOrientation(factory, top_data), input_(&body) {}

  void ChangeSpecificationToSimpleSkinInversionWithoutAnySurfaceConsideration() override { simple_inversion_ = true; }

  const VekString* GetOperatorId() const override {
    return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellOrientation);
  }

  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    level = 1;
    version = 2;
    return VekMakeRef<VekKorvexFactory>();
  }

  // The loader reads the short and then the boolean, so the order written here must stay in step
  // with it.
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader(1);
    stream.WriteShort(1, "iVersion");
    stream.WriteBoolean(simple_inversion_);
    stream.CloseWriteStreamHeader();
  }

  void Dump(VekNoxOutput& output) override {
    output << "Change Specification To Simple Skin Inversion Without Any Surface Consideration  : "
           << (simple_inversion_ ? "TRUE" : "FALSE") << '\n';
  }

 private:
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(input_, VekTopCheckJournalType::kCarried);
    VekTopOperator::RequireDefinitionOfInputAndOutputObjects();
  }

  int RunOperator() override {
    // CopyWhatChanges and CreateSubstitute read these flags, so they are set before either branch
    // starts.
    levels_ = korvex::wire::LevelFlags{GetLevel()};
    SetResult(simple_inversion_ ? InvertSkin() : OrientShells());
    return 0;
  }

  VekBody* InvertSkin() const {
    // A body of any other dimension is handed back as it is, so the result can be the input object
    // itself and not a copy.
    if (input_->GetDimension() != 2) return input_;
    if (input_->IsPolyhedral()) VekThrow<VekTopOpInError>("TopOpInNull", "a polyhedral body has no shell to invert");
    VekBody* result = VekBody::Create(Factory());
    VekSmartBodyDuplicator(*result, *input_).Run();
    for (VekShell* shell : result->GetShells()) shell->Reverse();
    return result;
  }

  VekBody* OrientShells() const {
    // The domains are checked before the result is created. Solids pass, yet only shells are added
    // to the result below.
    for (const VekDomain* domain : input_->GetDomains()) {
      if (domain->As<VekShell>() || domain->As<VekLump>()) continue;
      VekThrow<VekTopOpInError>("TopOpInNull", "the body has a domain that is neither a shell nor a solid");
    }
    VekBody* result = VekBody::Create(Factory());
    for (VekShell* shell : input_->GetShells()) result->AddDomain(OrientShell(*shell));
    return result;
  }

  VekShell& OrientShell(VekShell& original) const {
    // The map is keyed by the surfaces of the original. InvertSurfaces looks them up by pointer
    // from the copied faces, so it relies on the copies still using those same surfaces.
    const SurfaceBoxes boxes = FindSurfacesToInvert(original);
    VekShell& shell = CopyWhatChanges(original);
    InvertSurfaces(shell, boxes);
    for (int rank = 1; rank <= shell.GetNbFaces(); ++rank) {
      // A face with orientation -1 and sense -1 already agrees with its surface. Reversing it and
      // making its orientation positive changes both signs, so their product stays +1.
      if (shell.GetFace(rank)->GetSense() < 0) shell.GetFace(rank)->Reverse();
      shell.SetOrientation(rank, kVekPositive);
    }
    return shell;
  }

  /// A face on an inverted surface needs edges of its own too, which bring the faces around it along.
  VekShell& CopyWhatChanges(VekShell& shell) const {
    VekSmartBodyDuplicator duplicator(*VekBody::Create(Factory()), *VekBody::Create(shell),
                                      levels_.journals_orientation ? GetJournal() : nullptr);
    for (const VekOrientedFace face : shell.GetOrientedFaces()) {
      // A face with +1 for both signs is not marked for its own sake, since no later step has to
      // change it.
      if (face.orientation < 0 || face->GetSense() < 0) duplicator.Mark(*face.cell);
      if (!LooksAgainstItsSurface(face)) continue;
      for (const VekEdge* edge : face->GetEdges()) duplicator.Mark(*edge);
    }
    duplicator.Run();
    return *duplicator.GetImage(shell);
  }

  void InvertSurfaces(const VekShell& shell, const SurfaceBoxes& boxes) const {
    if (boxes.empty()) return;
    VekOrderedMap<VekSurface*, VekSurfaceSubstitute> substitutes;
    // One substitute for each surface, not for each face, keeps faces that shared a surface on a
    // common one after the swap.
    for (const auto& [surface, box] : boxes) substitutes.Insert(surface, CreateSubstitute(*surface, box));
    VekNoxOutput::GetOut() << "   ===> VekTopShellOrientationCx2 - Appel du TransfoManager ...\n";
    VekSurfaceReplacer replacer;
    for (VekFace* face : shell.GetFaces()) {
      if (const VekSurfaceSubstitute* substitute = substitutes.Find(face->GetSurface()))
        replacer.Replace(*face, *substitute);
    }
  }

  VekSurfaceSubstitute CreateSubstitute(VekSurface& surface, const VekSurLimits& box) const {
    // Being static, the setting is read once, when the first surface is replaced, and later
    // changes have no effect. When it is set, surfaces are cloned and not inverted.
    static const bool copies_only = VekMathDebug::GetInt("TopShellOri") != 0;
    if (copies_only) return {VekCloneManager(Factory()).ComputeImage(&surface), {}};
    if (levels_.inverts_canonic_surfaces) return VekInvertSurface(surface, box);
    return VekInvertSurfaceAsNurbs(surface, box);
  }

  VekRef<VekBody> input_;
  bool simple_inversion_ = false;
  /// Resolved when the operator runs.
  korvex::wire::LevelFlags levels_;
};

}  // namespace

VekTopShellOrientation* VekCreateTopShellOrientation(VekGeoFactory* factory, const VekTopData* top_data,
                                                     VekBody* body) {
  // The pointers are dereferenced below, so a null one throws before the debug save and the
  // construction.
  if (!factory || !top_data || !body) {
    VekThrow<VekTopOpInError>("TopOpInNull", "shell orientation needs a factory, top data and a body");
  }
  if (const auto debug = VekCX_NNox::GetDebug("VekCreateTopShellOrientation")) debug->Save({body});
  return new VekTopShellOrientationCx2(*factory, *top_data, *body);
}

VEK_LOADER(VekTopShellOrientation) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) {
    auto op = std::make_unique<VekTopShellOrientationCx2>(*in.factory, in.top_data, in.Input<VekBody>(1));
    // The short has to be consumed to reach the boolean behind it; its value decides nothing here.
    stream.ReadShort("iVersion");
    if (stream.ReadBoolean()) op->ChangeSpecificationToSimpleSkinInversionWithoutAnySurfaceConsideration();
    return op;
  });
}
