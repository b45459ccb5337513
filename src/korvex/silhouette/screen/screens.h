#pragma once

// The screen of a silhouette run and what the run does on it at its end: making and reading the screen, choosing the
// silhouettes of the requested types, casting them on the caller's screen body, cutting that body by them, and the
// journal and the silhouette types of the result.

#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/math/box.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <unordered_map>
#include <vector>

#include "silhouette/view.h"

class VekGeoFactory;
class VekNoxJournalList;
class VekGeometry;
class VekSurface;

class VekLinesThroughBodies;

namespace korvex::silhouette {

/// What the screen operations read of a silhouette run. The run fills it and keeps it up to date as its steps go: the
/// hidden-line step gives the screen plane, the box of the scene and the reference point.
struct SilhouetteScreenContext {
  VekGeoFactory* factory = nullptr;
  VekTopData top_data;  ///< the configuration; its journal is never used here
  /// The run's view: along its direction, away from the observer, or from its eye.
  ViewSetup view{ViewMode::kUnknown, {1, 0, 0}, {}};
  /// The plane that the hidden-line step reports; not owned, may be null.
  const VekMathPlane* hlr_screen_plane = nullptr;
  VekMathBox input_box;          ///< of the samples of the working bodies
  VekMathPoint reference_point;  ///< on the view line behind the scene
  /// The caller's screen body, or the one made from the caller's screen plane; not owned, may be null.
  const VekBody* screen_body = nullptr;
  bool screen_from_plane = false;  ///< the screen body was made from a screen plane
  int shadow_dim = kShadowFaces;   ///< a `ShadowDimension`
  int selection_types = 7;         ///< silhouette type bits, never 0 here
  bool store_output_types = false;
  int type_key = 0;  ///< the key of the type attributes; 0 when none is stored
  int level = 8;     ///< the silhouette level, 0 to 8
  /// The caller's input bodies, whose matter the lines of sight meet; not owned.
  std::vector<const VekBody*> bodies;
};

/// The screen operations of one silhouette run. Statuses are `kVekOk` or `kVekFail`; kernel errors of the operators
/// that they run are turned into `kVekFail`, and every partial body is removed.
class SilhouetteScreens {
 public:
  explicit SilhouetteScreens(const SilhouetteScreenContext& context) : context_(context) {}

  SilhouetteScreenContext& Context() { return context_; }
  const SilhouetteScreenContext& Context() const { return context_; }

  /// The cylindrical view of an observer on the side of the plane's normal, or on the other side for a negative side:
  /// along the reversed normal, or along the normal. A plane without a normal gives (1, 0, 0).
  static ViewSetup SetViewFromScreenPlane(const VekMathPlane& plane, int side);

  /// The surface of a screen on the plane: the plane itself in the cylindrical view, otherwise the half sphere about
  /// the eye that faces it, of radius the eye's distance to the plane; then its body, as `CreateScreenFromSurface`.
  /// Both outs are cleared first; the body is the caller's.
  VekStatus CreateScreenFromPlane(const VekMathPlane& plane, VekRef<VekSurface>& surface, VekBody*& screen);
  /// A body of one face over the surface's current limits, the caller's. The out is cleared first.
  VekStatus CreateScreenFromSurface(VekSurface* surface, VekBody*& screen);
  /// The diagonal of the scene's box grown by the foot of the reference point on the screen surface. 0 on failure.
  VekStatus ComputeSceneSize(const VekSurface* surface, double& size);

  /// The surface of the one face of the one shell of the body, or null. `orientation` gets the face's sense in the
  /// shell times the surface's sense in the face; `observer_side` +1 when the surface's normal points to the
  /// observer, -1 when not, 0 when that is not known. Both are 0 when there is no surface.
  VekSurface* GetScreenSurface(const VekBody& screen, int* orientation, int* observer_side) const;
  /// The one face of the one shell of the body, with its sense in the shell; null otherwise.
  static VekFace* GetSingleFace(const VekBody& body, int* orientation);

  /// A new wire body of the 2D body's sided edges, each turned by its side, whose types meet the selection; null when
  /// there is none. It is named "SpecSilhBody"; the edges are the 2D body's own.
  VekBody* ExtractSelectedSilhouettes(const VekBody* body) const;
  /// Reports each wire edge as kept, or created from the cells that it was made of, then the open wires' ends.
  VekStatus FillJournalOfWires(const VekBody* wires, VekNoxJournalList& journal) const;
  /// Reports each end of an open wire as created from its edge, with the number 1 at the start and 2 at the end.
  VekStatus FillJournalOfWireExtremities(const VekBody* wires, VekNoxJournalList& journal) const;
  /// Projects the wires on the caller's screen body along the view direction into a new body, the caller's. Each
  /// projected edge is reported (when `journal` is given) as kept or created from the cells that its origins were made
  /// of, and carries their types when the types are stored. With `onto` the wires go onto that body instead.
  VekStatus ProjectWiresOnScreen(const VekBody* wires, VekNoxJournalList* journal, VekBody*& projected,
                                 const VekBody* onto = nullptr);

  /// The journal and the types of the edges of `projected` from the reports of their projection: each is reported as
  /// kept, or created from the cells that its wire edges were made of, and carries the union of their types when the
  /// types are stored; the types are remembered either way, for the cut of the screen. Before level 3 an edge that
  /// comes from several wire edges gets no origin.
  VekStatus ReportProjectedEdges(const VekBody& wires, const VekBody& projected, VekNoxJournalList& projection,
                                 VekNoxJournalList* journal);

  /// Puts on each domain the types of its edges: on a wire the union of its edges' types, on a shell 1 when an edge of
  /// an outer loop is external, else 2. `kVekFalse` when no types are stored.
  VekStatus SetOutputDomainTypes(VekBody& body) const;
  VekStatus SetShellDomainType(VekShell& shell) const;
  /// Removes the type attributes from the domains' edges (the outer loops' of a shell) and from the domains
  /// themselves, as asked. `kVekFalse` when no types are stored.
  VekStatus RemoveTypeAttributes(VekBody& body, bool edges, bool domains) const;
  /// Removes the silhouette edge attributes from every wire edge and, `with_vertices`, the vertex attributes from
  /// every wire vertex.
  static void CleanSilhouetteAttributes(VekBody& body, bool with_vertices);

  /// The shadow as faces: the caller's screen body cut by the projected shadow wires, keeping the faces on the shadow
  /// side, into a new body, the caller's. The faces of an infinite screen (from level 2) are made from the wires
  /// alone. Each result face is reported created from the screen face (from nothing for a screen made from a plane), or
  /// kept when it is the screen face, covered whole; each piece of a screen edge is reported created from it, each
  /// piece of a wire edge modified from it, and each screen edge that the result holds whole kept.
  VekStatus SplitScreenBySilhBody(const VekBody* wires, VekNoxJournalList* journal, VekBody*& faces);
  /// Whether the last split failed for want of any region on the shadow side of the wires.
  bool FoundNoShadowRegion() const { return no_shadow_region_; }

 private:
  /// Whether the line of sight through the point, across the whole scene, meets the matter of the input bodies.
  bool MeetsMatter(VekLinesThroughBodies& sight, const VekMathPoint& point) const;
  /// The types of an edge: its own type attribute, else its first typed attribute's types, else unknown.
  int EdgeTypes(const VekEdge& edge) const;
  /// The same, or for an edge of the last projection the union of its wire edges' types, stored or not.
  int KnownTypes(const VekEdge& edge) const;
  VekStatus PutType(VekGeometry& object, int types) const;

  SilhouetteScreenContext context_;
  /// The types of the edges of the last projection, from the wire edges that each comes from.
  std::unordered_map<const VekEdge*, int> projected_types_;
  /// The last split found no region on the shadow side of its wires.
  bool no_shadow_region_ = false;
};

}  // namespace korvex::silhouette
