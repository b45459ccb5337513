/*
 * Wraps one new volume, bounded by the given shells, in a lump, and gathers shells back through
 * the lump's volumes.
 */
#include <vek/topology/lump.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/shell.h>

VEK_REGISTER_GEOMETRY(VekLump);

VekLump* VekLump::Create(VekGeoFactory& factory) { return factory.Make<VekLump>(); }

// The order of `shells` matters: the first becomes the volume's outer shell. An empty span still
// gives a lump with one volume, which then has no shells.
VekLump* VekLump::Create(VekGeoFactory& factory, std::span<VekShell* const> shells) {
  VekFactoryScope scope(factory);
  VekVolume* volume = VekVolume::Create(factory);
  for (VekShell* shell : shells) volume->AddShell(*shell);
  VekLump* lump = Create(factory);
  lump->AddCell(*volume);
  return scope.Keep(lump);
}

// Shells come volume by volume, so one that bounds two volumes of the lump is listed twice.
std::vector<VekShell*> VekLump::GetShells() const {
  std::vector<VekShell*> shells;
  for (const VekVolume* volume : GetVolumes()) std::ranges::copy(volume->GetShells(), std::back_inserter(shells));
  return shells;
}

VekDomain* VekLump::CreateLike() const { return GetFactory().Make<VekLump>(); }

VekGeometry* VekLump::Clone(VekCloneManager& manager) const {
  return CloneCellsInto(*manager.GetFactory().Make<VekLump>(), manager);
}

VekGeometry* VekLump::Read(VekObjectReader& reader) { return reader.GetFactory().Make<VekLump>()->ReadCells(reader); }
