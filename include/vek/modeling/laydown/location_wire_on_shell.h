#pragma once

#include <vek/topology/shell.h>
#include <vek/topology/wire.h>

#include <vector>

/// An edge of a wire with the face or edge of a shell that carries it.
struct VekLocatedEdge {
  VekEdge* edge = nullptr;
  VekOrientation orientation = 1;  ///< Its sign in the wire.
  VekCell* support = nullptr;
};

/// Finds the cell of a shell under each edge of a wire. It makes and cuts nothing: an edge is on the shell when it is
/// one of its edges, is linked to one of its cells, or has a p-curve on the surface of a face and stays on that face.
class VEK_API VekLocationWireOnShell {
 public:
  VekLocationWireOnShell(const VekWire& wire, const VekShell& shell) : wire_(&wire), shell_(&shell) {}

  /// Leaves out the edges that are not on the shell, where they would make the run fail.
  void IgnoreOutsidePart() { ignore_outside_ = true; }

  /// Whether the wire was located: all of it, or with `IgnoreOutsidePart` at least one edge.
  bool Run();

  /// The located edges in the order of the wire; none after a run that failed.
  const std::vector<VekLocatedEdge>& GetResult() const { return located_; }

 private:
  VekRef<const VekWire> wire_;
  VekRef<const VekShell> shell_;
  bool ignore_outside_ = false;
  std::vector<VekLocatedEdge> located_;
};
