/*
 * Keeps a volume's list of shells in step with the places that the shells keep in return, each of
 * which names the volume and a rank. Ranks count from 1 in list order, and rank 1 is the outer
 * shell. Cloning and reading add the shells one by one in that order, so the ranks come out the
 * same.
 */
#include <vek/topology/volume.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/shell.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/model/places.h"

using namespace vek::topology;

VEK_REGISTER_GEOMETRY(VekVolume);

VekVolume::VekVolume(VekGeoFactory& factory) : VekCell(factory) {}

// Each shell must forget its place here, or it would go on naming a volume that is gone.
VekVolume::~VekVolume() {
  for (std::size_t i = 0; i < shells_.size(); ++i) ErasePlace<VekCell>(shells_[i]->bounded_, this, i + 1);
}

VekVolume* VekVolume::Create(VekGeoFactory& factory) { return factory.Make<VekVolume>(); }

// The outer shell stands for the whole volume, on the footing that the others lie inside it.
VekMathBox VekVolume::GetBoundingBox() const { return shells_.empty() ? VekMathBox() : shells_[0]->GetBoundingBox(); }

void VekVolume::AddShell(VekShell& shell) {
  RequireEditable();
  RequireSameFactory(*this, shell);
  if (GetLocationOf(shell) != kVekUnknownOrientation) ThrowInvalid("the shell bounds this volume already");
  shells_.push_back(&shell);
  // The shell is in the list by now, so the count is already its rank: 1 for the first.
  shell.bounded_.push_back({this, GetNbShells()});
  shell.Adopt();
  NoteEdit();
}

void VekVolume::RemoveShell(VekShell& shell) {
  RequireEditable();
  const int rank = FindRank<VekCell>(shell.GetPlacesInCells(), this);
  if (rank == 0) ThrowInvalid("the shell to remove does not bound the volume");
  // The hold keeps the shell alive once the list has let go of it, until ClaimIfOrphaned has dealt
  // with it. Later shells move up: if the first of three goes, the second gets rank 1 and becomes
  // the outer one.
  const VekRef<VekGeometry> hold = EraseListed<VekCell>(shells_, rank, this, &VekDomain::bounded_).Get();
  NoteEdit();
  ClaimIfOrphaned(hold);
}

VekShell* VekVolume::GetShell(int rank) const {
  RequireRank(rank, shells_.size());
  return shells_[rank - 1];
}

std::vector<VekShell*> VekVolume::GetShells() const { return Pointers(shells_); }

VekOrientation VekVolume::GetLocationOf(const VekShell& shell) const {
  return LocationOfRank(FindRank<VekCell>(shell.GetPlacesInCells(), this));
}

VekGeometry* VekVolume::Clone(VekCloneManager& manager) const {
  VekVolume* image = Create(manager.GetFactory());
  for (const VekShell* shell : shells_) image->AddShell(manager.Image(*shell));
  return image;
}

void VekVolume::Write(VekObjectWriter& writer) const {
  writer.WriteCount(shells_.size());
  for (const VekShell* shell : shells_) writer.WriteObject(shell);
  WriteLinks(writer);
}

VekGeometry* VekVolume::Read(VekObjectReader& reader) {
  VekVolume* volume = Create(reader.GetFactory());
  for (std::size_t left = reader.ReadCount(); left > 0; --left) volume->AddShell(reader.ReadObject<VekShell>());
  volume->ReadLinks(reader);
  return volume;
}

void VekVolume::ListUsed(std::vector<const VekGeometry*>& used) const {
  used.insert(used.end(), shells_.begin(), shells_.end());
}
