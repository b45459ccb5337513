/*
 * Reads an Open CASCADE shape into a shape graph and sorts its contents into solids, skins, wires
 * and points. ReadDomains leads: Gather walks the shape, adds what it meets to the graph and notes
 * the domains as indices into it. Then seams and closed edges are cut. The notes still name the
 * records from before the cuts, so they are expanded into the parts afterwards, and only then are
 * skins split where no edge joins them and wires split into chains.
 */
#include "occt/shape_domains.h"

#include <vek/base/disjoint_sets.h>
#include <vek/base/ordered_map.h>

#include <BRepClass3d.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <deque>
#include <optional>
#include <set>

#include "occt/seams.h"

namespace vek::occt {
namespace {

using Loop = ShapeGraph::Loop;
using Shell = ShapeDomains::Shell;
using Use = ShapeGraph::Use;

// The p-curve stays empty, as this use belongs to a wire or loose edge and not to the loop of a
// face.
Use UseOf(const TopoDS_Shape& edge, ShapeGraph& graph) {
  return {graph.Add(TopoDS::Edge(edge)), edge.Orientation() == TopAbs_REVERSED, {}};
}

// Faces inside the matter of a solid bound nothing, and are left out.
Shell ReadFaces(const TopoDS_Shape& shape, ShapeGraph& graph, bool in_solid) {
  // The explorer composes orientations on its way down, so a reversed shell flips the flags of its
  // faces, and the faces of an internal shell count as internal.
  Shell shell;
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
    const TopAbs_Orientation orientation = face.Current().Orientation();
    if (in_solid && orientation == TopAbs_INTERNAL) continue;
    shell.push_back({graph.Add(TopoDS::Face(face.Current())), orientation == TopAbs_REVERSED});
  }
  return shell;
}

ShapeDomains::Solid ReadSolid(const TopoDS_Solid& solid, ShapeGraph& graph) {
  ShapeDomains::Solid shells;
  // The search for the outer shell is skipped when there is only one child. The null shape then
  // matches no shell, and the shells keep the order of the explorer.
  const TopoDS_Shape outer = solid.NbChildren() > 1 ? BRepClass3d::OuterShell(solid) : TopoDS_Shape();
  for (TopExp_Explorer shell(solid, TopAbs_SHELL); shell.More(); shell.Next()) {
    Shell faces = ReadFaces(shell.Current(), graph, true);
    if (!faces.empty()) shells.insert(shell.Current().IsSame(outer) ? shells.begin() : shells.end(), std::move(faces));
  }
  return shells;
}

// Loose faces, and loose edges, are gathered in a last skin and a last wire.
ShapeDomains Gather(const TopoDS_Shape& shape, ShapeGraph& graph) {
  ShapeDomains found;
  for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
    ShapeDomains::Solid shells = ReadSolid(TopoDS::Solid(solid.Current()), graph);
    if (!shells.empty()) found.solids.push_back(std::move(shells));
  }
  // The last argument makes the explorer pass over whatever lies inside a shape of that type, so
  // shells already read with their solids do not come back as skins.
  for (TopExp_Explorer shell(shape, TopAbs_SHELL, TopAbs_SOLID); shell.More(); shell.Next()) {
    found.skins.push_back(ReadFaces(shell.Current(), graph, false));
  }
  // This skin may stay empty, which does no harm: AddConnectedSkins makes nothing out of no faces.
  found.skins.emplace_back();
  for (TopExp_Explorer face(shape, TopAbs_FACE, TopAbs_SHELL); face.More(); face.Next()) {
    // Exploring a face for faces yields the face itself, so the list has exactly one member.
    found.skins.back().push_back(ReadFaces(face.Current(), graph, false).front());
  }
  for (TopExp_Explorer wire(shape, TopAbs_WIRE, TopAbs_FACE); wire.More(); wire.Next()) {
    Loop& uses = found.wires.emplace_back();
    for (TopoDS_Iterator edge(wire.Current()); edge.More(); edge.Next()) uses.push_back(UseOf(edge.Value(), graph));
  }
  found.wires.emplace_back();
  for (TopExp_Explorer edge(shape, TopAbs_EDGE, TopAbs_WIRE); edge.More(); edge.Next()) {
    found.wires.back().push_back(UseOf(edge.Current(), graph));
  }
  for (TopExp_Explorer vertex(shape, TopAbs_VERTEX, TopAbs_EDGE); vertex.More(); vertex.Next()) {
    found.points.push_back(graph.Add(TopoDS::Vertex(vertex.Current())));
  }
  return found;
}

// Parts of a cut face take over its flag, and a face that is not cut stands for itself.
Shell Expanded(const Shell& shell, const ShapeGraph& graph) {
  Shell parts;
  for (const auto [face, reversed] : shell) {
    for (const int part : graph.PartsOfFace(face)) parts.push_back({part, reversed});
  }
  return parts;
}

// Faces that use the same edge are united, and each resulting set becomes one skin. Faces that
// touch only at a vertex stay apart. Within a skin they keep the order they had in the list.
void AddConnectedSkins(const Shell& faces, const ShapeGraph& graph, std::vector<Shell>& skins) {
  VekDisjointSets pieces(faces.size());
  std::unordered_map<int, int> first_user;
  for (int i = 0; i < static_cast<int>(faces.size()); ++i) {
    for (const Loop& loop : graph.faces[faces[i].face].loops) {
      // The map holds the first face seen at an edge, and later faces are united with that one.
      // The first face is merely united with itself.
      for (const Use& use : loop) pieces.Unite(first_user.try_emplace(use.edge, i).first->second, i);
    }
  }
  VekOrderedMap<int, Shell> connected;
  for (int i = 0; i < static_cast<int>(faces.size()); ++i) connected[pieces.Find(i)].push_back(faces[i]);
  for (auto& [piece, skin] : connected) skins.push_back(std::move(skin));
}

// Chains run the way their first edge does, and stop where more or fewer than two edges meet.
void AddChains(Loop uses, const ShapeGraph& graph, std::vector<Loop>& wires) {
  std::set<int> listed;
  std::erase_if(uses,
                [&](const Use& use) { return graph.edges[use.edge].IsPole() || !listed.insert(use.edge).second; });
  // Closed edges have been cut by now, so the two ends of a use are different vertices and a use
  // is listed once at each of them.
  std::unordered_map<int, std::vector<size_t>> meeting;
  for (size_t i = 0; i < uses.size(); ++i) {
    for (const int vertex : {graph.StartOf(uses[i]), graph.EndOf(uses[i])}) meeting[vertex].push_back(i);
  }
  std::vector<bool> taken(uses.size());
  const auto take_at = [&](int vertex, bool leaving) -> std::optional<Use> {
    const std::vector<size_t>& pair = meeting[vertex];
    // The chain's own end edge is one of the pair and already taken. If both are taken, the chain
    // has closed on itself, and this ends the loops below.
    if (pair.size() != 2 || (taken[pair[0]] && taken[pair[1]])) return std::nullopt;
    const size_t next = taken[pair[0]] ? pair[1] : pair[0];
    taken[next] = true;
    // An edge that starts at the vertex is used forwards when leaving it and reversed when
    // arriving there: (true != true) is false, (true != false) is true.
    return Use{uses[next].edge, (graph.edges[uses[next].edge].start == vertex) != leaving, {}};
  };
  for (size_t first = 0; first < uses.size(); ++first) {
    if (taken[first]) continue;
    taken[first] = true;
    std::deque<Use> chain{uses[first]};
    while (const auto next = take_at(graph.EndOf(chain.back()), true)) chain.push_back(*next);
    while (const auto previous = take_at(graph.StartOf(chain.front()), false)) chain.push_front(*previous);
    wires.emplace_back(chain.begin(), chain.end());
  }
}

}  // namespace

ShapeDomains ReadDomains(const TopoDS_Shape& shape, ShapeGraph& graph) {
  const ShapeDomains found = Gather(shape, graph);
  // Both cuts append records to the graph, so they come before any expansion. Expanding earlier
  // would leave loops and domains that name cut edges and faces.
  CutSeams(graph);
  graph.CutClosedEdges();
  for (ShapeGraph::Face& face : graph.faces) {
    for (Loop& loop : face.loops) loop = graph.Expanded(loop);
  }

  ShapeDomains domains{found.solids, {}, {}, {}};
  for (ShapeDomains::Solid& solid : domains.solids) {
    for (Shell& shell : solid) shell = Expanded(shell, graph);
  }
  for (const Shell& skin : found.skins) AddConnectedSkins(Expanded(skin, graph), graph, domains.skins);
  for (const Loop& wire : found.wires) AddChains(graph.Expanded(wire), graph, domains.wires);
  // A point is kept only if no edge starts or ends at it, and only once if it was found several
  // times.
  std::set<int> placed;
  for (const ShapeGraph::Edge& edge : graph.edges) placed.insert({edge.start, edge.end});
  for (const int point : found.points) {
    if (placed.insert(point).second) domains.points.push_back(point);
  }
  return domains;
}

}  // namespace vek::occt
