/*
 * Turns BRep text into shapes and shapes back into such text. Reading goes through the text once:
 * the tables of placements, curves and surfaces come first, the shapes then pick from them by
 * number, and a last reference names the root. Indices, powers and the size of the shape tree are
 * held to limits as they are read. Writing gathers the shapes in one compound, which ParseBrep
 * takes apart again; meanwhile InwardRanges changes edge ranges in the shapes themselves and then
 * puts them back.
 */
#include "occt/files/brep_file.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_TEdge.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_CompSolid.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "occt/files/brep_geometry.h"
#include "occt/files/brep_tokens.h"

namespace vek::occt {
namespace {

constexpr int kAnyIndex = std::numeric_limits<int>::max();
constexpr int kMaxPower = 1000;
constexpr int kMaxDepth = 200;
// Shapes refer to each other, so a short text can stand for a tree that nobody could walk.
constexpr size_t kMaxInstances = 20'000'000;

// The values are the record numbers in the text, so their order must not change, and the last one
// is the upper limit that the reader accepts.
enum class VertexRecord { kEnd, kOnCurve, kOnPCurve, kOnSurface };
enum class EdgeRecord { kEnd, kCurve, kPCurve, kSeam, kContinuity, kPolygon, kOnMesh, kSeamOnMesh };

// Holds the tables as far as they are read. The methods consume words in the order of the text, so
// even values that are dropped must be read in their place.
class BrepParser {
 public:
  explicit BrepParser(std::string_view text) : in_(text) {}

  TopoDS_Shape Parse() {
    in_.SkipPast("CASCADE Topology V");
    has_end_points_ = in_.Integer(1, 3) == 2;
    in_.SkipPast("Locations");
    for (int n = in_.Count(); n > 0; --n) locations_.push_back(ReadLocationRecord());
    in_.Expect("Curve2ds");
    for (int n = in_.Count(); n > 0; --n) pcurves_.push_back(ReadCurve2d(in_));
    in_.Expect("Curves");
    for (int n = in_.Count(); n > 0; --n) curves_.push_back(ReadCurve(in_));
    in_.Expect("Polygon3D");  // stored tessellations are of no use to us
    in_.SkipPast("Surfaces");
    for (int n = in_.Count(); n > 0; --n) surfaces_.push_back(ReadSurface(in_));
    in_.Expect("Triangulations");
    in_.SkipPast("TShapes");
    shape_count_ = in_.Count(1);
    for (int n = shape_count_; n > 0; --n) nodes_.push_back(ReadNode());
    return ReadReference().shape;
  }

 private:
  // A shape with the size of its tree when walked, shared parts counted at each use: a shape that
  // holds one of 10 instances twice has 21.
  struct Node {
    TopoDS_Shape shape;
    size_t instances = 1;
    int depth = 0;
  };

  template <class T>
  const T& Pick(const std::vector<T>& table) {
    return table[in_.Integer(1, static_cast<int>(table.size())) - 1];
  }

  void SkipIndices(int count) {
    while (count-- > 0) in_.Integer(0, kAnyIndex);
  }

  TopLoc_Location ReadLocation() {
    const int index = in_.Integer(0, static_cast<int>(locations_.size()));
    return index == 0 ? TopLoc_Location() : locations_[index - 1];
  }

  gp_Trsf ReadMotion() {
    gp_Mat rotation;
    gp_XYZ shift;
    for (int row = 1; row <= 3; ++row) {
      rotation.SetRow(row, ReadPoint(in_).XYZ());
      shift.SetCoord(row, in_.Real());
    }
    // The columns of a rotation are unit vectors with x cross y = z and y cross z = x. A mirror
    // fails: with z turned to (0, 0, -1) the first two terms are 2 each.
    const gp_XYZ x = rotation.Column(1), y = rotation.Column(2), z = rotation.Column(3);
    if ((x.Crossed(y) - z).Modulus() + (y.Crossed(z) - x).Modulus() + std::abs(y.Modulus() - 1) +
            std::abs(x.Modulus() - 1) >
        1e-5) {
      BrepTokens::Reject("a placement is not a rigid motion");
    }
    gp_Trsf motion;
    motion.SetValues(x.X(), y.X(), z.X(), shift.X(), x.Y(), y.Y(), z.Y(), shift.Y(), x.Z(), y.Z(), z.Z(), shift.Z());
    // SetValues derives a scale from the matrix, which may be slightly off within the tolerance
    // above; this makes it exactly 1.
    motion.SetScaleFactor(1);
    return motion;
  }

  TopLoc_Location ReadLocationRecord() {
    if (in_.Integer(1, 2) == 1) return ReadMotion();
    TopLoc_Location product;
    while (in_.PeekWord() != "0") {
      const TopLoc_Location& factor = Pick(locations_);
      // Powered keeps the power of a single placement in one item, but multiplies a chain out
      // factor by factor. IsIdentity is asked first because an identity has no next location.
      if (!factor.IsIdentity() && !factor.NextLocation().IsIdentity()) BrepTokens::Reject("a placement is nested");
      // Later factors go on the left: placement 3 to the power 1, then 5 to the power -1, gives
      // the inverse of 5 times 3.
      product = factor.Powered(in_.Integer(-kMaxPower, kMaxPower)) * product;
    }
    in_.Word();
    return product;
  }

  TopoDS_Shape ReadVertex() {
    TopoDS_Vertex vertex;
    const double tolerance = in_.Real();
    builder_.MakeVertex(vertex, ReadPoint(in_), tolerance);
    for (;;) {
      // A parameter precedes the kind even in the end record, so it is read first. The records are
      // dropped: the vertex keeps its point and tolerance.
      in_.Real();
      const auto record = static_cast<VertexRecord>(in_.Integer(0, static_cast<int>(VertexRecord::kOnSurface)));
      if (record == VertexRecord::kEnd) return vertex;
      if (record == VertexRecord::kOnSurface) in_.Real();
      SkipIndices(record == VertexRecord::kOnPCurve ? 3 : 2);
    }
  }

  void ReadPCurveRecord(const TopoDS_Edge& edge, bool seam) {
    const Handle(Geom2d_Curve)& forward = Pick(pcurves_);
    const Handle(Geom2d_Curve)& reversed = seam ? Pick(pcurves_) : forward;
    if (seam) in_.Word();
    const Handle(Geom_Surface)& surface = Pick(surfaces_);
    const TopLoc_Location location = ReadLocation();
    if (seam) {
      // The tolerance of 0 leaves the edge's own, as UpdateEdge only raises it.
      builder_.UpdateEdge(edge, forward, reversed, surface, location, 0);
    } else {
      builder_.UpdateEdge(edge, forward, surface, location, 0);
    }
    const double first = in_.Real(), last = in_.Real();
    // Range looks the curve up by surface and location, so it must follow UpdateEdge.
    builder_.Range(edge, surface, location, first, last);
    for (int n = has_end_points_ ? 4 : 0; n > 0; --n) in_.Real();
  }

  TopoDS_Shape ReadEdge() {
    TopoDS_Edge edge;
    builder_.MakeEdge(edge);
    builder_.UpdateEdge(edge, in_.Real());
    const bool same_parameter = in_.Flag(), same_range = in_.Flag(), degenerate = in_.Flag();
    for (;;) {
      switch (const auto record = static_cast<EdgeRecord>(in_.Integer(0, static_cast<int>(EdgeRecord::kSeamOnMesh)))) {
        case EdgeRecord::kEnd:
          builder_.SameParameter(edge, same_parameter);
          builder_.SameRange(edge, same_range);
          builder_.Degenerated(edge, degenerate);
          return edge;
        case EdgeRecord::kCurve: {
          const Handle(Geom_Curve)& curve = Pick(curves_);
          builder_.UpdateEdge(edge, curve, ReadLocation(), 0);
          const double first = in_.Real(), last = in_.Real();
          // True limits the range to the 3D curve; otherwise it would overwrite those of the
          // pcurves read before it.
          builder_.Range(edge, first, last, true);
          break;
        }
        case EdgeRecord::kPCurve:
        case EdgeRecord::kSeam:
          ReadPCurveRecord(edge, record == EdgeRecord::kSeam);
          break;
        case EdgeRecord::kContinuity:
          in_.Word();
          SkipIndices(4);
          break;
        case EdgeRecord::kPolygon:
          SkipIndices(2);
          break;
        case EdgeRecord::kOnMesh:
          SkipIndices(3);
          break;
        case EdgeRecord::kSeamOnMesh:
          SkipIndices(4);
          break;
      }
    }
  }

  TopoDS_Shape ReadFace() {
    TopoDS_Face face;
    in_.Flag();
    const double tolerance = in_.Real();
    const Handle(Geom_Surface)& surface = Pick(surfaces_);
    builder_.MakeFace(face, surface, ReadLocation(), tolerance);
    // A 2 announces a reference to a mesh. Any other word is the flags of the shape, which
    // ReadNode has still to read.
    if (in_.PeekWord() == "2") SkipIndices(2);
    return face;
  }

  template <class Container>
  TopoDS_Shape Empty(void (TopoDS_Builder::*make)(Container&) const) {
    Container container;
    (builder_.*make)(container);
    return container;
  }

  TopoDS_Shape ReadShapeData() {
    const std::string_view kind = in_.Word();
    if (kind == "Ve") return ReadVertex();
    if (kind == "Ed") return ReadEdge();
    if (kind == "Fa") return ReadFace();
    if (kind == "Wi") return Empty(&TopoDS_Builder::MakeWire);
    if (kind == "Sh") return Empty(&TopoDS_Builder::MakeShell);
    if (kind == "So") return Empty(&TopoDS_Builder::MakeSolid);
    if (kind == "CS") return Empty(&TopoDS_Builder::MakeCompSolid);
    if (kind == "Co") return Empty(&TopoDS_Builder::MakeCompound);
    BrepTokens::Reject("a shape is of no known kind");
  }

  // Shapes are numbered from the end of the table, and may only refer to those before them.
  Node ReadReference() {
    const std::string_view word = in_.Word();
    // The position in the string is the value of TopAbs_Orientation: forward, reversed, internal,
    // external.
    const size_t orientation = std::string_view("+-ie").find(word.front());
    if (orientation == std::string_view::npos) BrepTokens::Reject("a reference to a shape is malformed");
    // With 5 shapes of which 2 are read, the numbers 4 and 5 are known: 5 is nodes_[0] and 4 is
    // nodes_[1]. Before the first shape is stored the range is empty. A shape is stored only once
    // complete, so none can contain itself.
    const int first_known = shape_count_ - static_cast<int>(nodes_.size()) + 1;
    Node node = nodes_[shape_count_ - BrepTokens(word.substr(1)).Integer(first_known, shape_count_)];
    node.shape.Orientation(static_cast<TopAbs_Orientation>(orientation));
    node.shape.Location(ReadLocation(), false);
    return node;
  }

  Node ReadNode() {
    Node node{ReadShapeData()};
    const std::string_view flags = in_.Word();
    if (flags.size() != 7 || flags.find_first_not_of("01") != std::string_view::npos) {
      BrepTokens::Reject("the flags of a shape are malformed");
    }
    while (in_.PeekWord() != "*") {
      const Node member = ReadReference();
      builder_.Add(node.shape, member.shape);
      node.instances += member.instances;
      node.depth = std::max(node.depth, member.depth + 1);
      // Tested after each member, so the sum stays far from overflow. If each level holds the one
      // below twice, starting from a single shape, the 24th level above it would have 33,554,431
      // instances and is refused.
      if (node.instances > kMaxInstances || node.depth > kMaxDepth) BrepTokens::Reject("its shape tree is too large");
    }
    in_.Word();
    return node;
  }

  BrepTokens in_;
  BRep_Builder builder_;
  bool has_end_points_ = false;
  int shape_count_ = 0;
  std::vector<TopLoc_Location> locations_;
  std::vector<Handle(Geom2d_Curve)> pcurves_;
  std::vector<Handle(Geom_Curve)> curves_;
  std::vector<Handle(Geom_Surface)> surfaces_;
  std::vector<Node> nodes_;
};

// The shape writer prints an edge's ranges with 15 significant digits, though its curves with 17: a range that ends at
// a curve's bound of a large parameter can be printed past it, and every reader then finds the edge's range outside
// its curve. Such an end is moved inward, to a value that is printed exactly, for as long as the text is written.
class InwardRanges {
 public:
  explicit InwardRanges(const TopoDS_Shape& root) {
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(root, TopAbs_EDGE, edges);
    std::unordered_set<const BRep_TEdge*> seen;  // an edge placed twice is one edge
    for (int i = 1; i <= edges.Extent(); ++i) {
      const auto* edge = dynamic_cast<const BRep_TEdge*>(edges(i).TShape().get());
      if (edge != nullptr && seen.insert(edge).second) Mend(*edge);
    }
  }
  InwardRanges(const InwardRanges&) = delete;
  InwardRanges& operator=(const InwardRanges&) = delete;

  ~InwardRanges() {
    // The curves belong to the caller's shapes, so their ranges stay changed until this runs,
    // which it also does when writing throws.
    for (const Kept& kept : kept_) kept.curve->SetRange(kept.first, kept.last);
  }

 private:
  struct Kept {
    Handle(BRep_GCurve) curve;
    double first, last;
  };
  struct Bounded {
    Handle(BRep_GCurve) curve;
    double first, last;  // the range
    double low, high;    // the bounds of its curves, infinite where there are none
  };

  static double AsWritten(double value) {
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%.15g", value);
    return std::strtod(text.data(), nullptr);
  }

  // The value nearest `value` that is printed exactly, no less than it when `up`, else no greater.
  static double WrittenToward(double value, bool up) {
    const double written = AsWritten(value);
    if (up ? written >= value : written <= value) return written;
    // One unit of the 15th digit. For 123456.7890123456, printed as 123456.789012346, the step is
    // 1e-9 and the value below is 123456.789012345. Zero has returned above, so the logarithm is
    // finite.
    const double step = std::pow(10.0, std::floor(std::log10(std::abs(written))) - 14);
    return AsWritten(up ? written + step : written - step);
  }

  static void Narrow(const Handle(Geom_Curve) & curve, Bounded& bounded) {
    // A periodic curve takes parameters beyond its period, so it sets no bounds.
    if (curve.IsNull() || curve->IsPeriodic()) return;
    bounded.low = std::max(bounded.low, curve->FirstParameter());
    bounded.high = std::min(bounded.high, curve->LastParameter());
  }
  static void Narrow(const Handle(Geom2d_Curve) & curve, Bounded& bounded) {
    if (curve.IsNull() || curve->IsPeriodic()) return;
    bounded.low = std::max(bounded.low, curve->FirstParameter());
    bounded.high = std::min(bounded.high, curve->LastParameter());
  }

  void Mend(const BRep_TEdge& edge) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<Bounded> ranges;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(edge.Curves()); it.More(); it.Next()) {
      const Handle(BRep_GCurve) curve = Handle(BRep_GCurve)::DownCast(it.Value());
      if (curve.IsNull() || !(curve->IsCurve3D() || curve->IsCurveOnSurface())) continue;
      Bounded bounded{curve, 0, 0, -kNone, kNone};
      curve->Range(bounded.first, bounded.last);
      if (curve->IsCurve3D()) Narrow(curve->Curve3D(), bounded);
      if (curve->IsCurveOnSurface()) Narrow(curve->PCurve(), bounded);
      if (curve->IsCurveOnClosedSurface()) Narrow(curve->PCurve2(), bounded);
      ranges.push_back(bounded);
    }
    // The curves of an edge of the same range keep the same range, moved or not.
    for (const Bounded& range : ranges) {
      double first = range.first, last = range.last;
      for (const Bounded& other : ranges) {
        // The range is itself among the others, so its own bounds count too. An end that lies
        // outside the bound even before printing is not moved on that account.
        if (other.first == range.first && other.low <= range.first && AsWritten(range.first) < other.low) {
          first = WrittenToward(range.first, true);
        }
        if (other.last == range.last && other.high >= range.last && AsWritten(range.last) > other.high) {
          last = WrittenToward(range.last, false);
        }
      }
      // A range so short that the moved ends would meet or cross keeps its old ends.
      if ((first == range.first && last == range.last) || !(first < last)) continue;
      kept_.push_back({range.curve, range.first, range.last});
      // The comparisons above use the copies in ranges, so changing this curve does not affect the
      // next one.
      range.curve->SetRange(first, last);
    }
  }

  std::vector<Kept> kept_;
};

}  // namespace

// A compound is opened by one level, its members taking on its placement and orientation; an empty
// one gives an empty list.
std::vector<TopoDS_Shape> ParseBrep(std::string_view text) {
  const TopoDS_Shape root = BrepParser(text).Parse();
  if (root.ShapeType() != TopAbs_COMPOUND) return {root};
  std::vector<TopoDS_Shape> members;
  for (TopoDS_Iterator member(root); member.More(); member.Next()) members.push_back(member.Value());
  return members;
}

std::string FormatBrep(const std::vector<TopoDS_Shape>& shapes) {
  const BRep_Builder builder;
  TopoDS_Compound root;
  builder.MakeCompound(root);
  for (const TopoDS_Shape& shape : shapes) builder.Add(root, shape);
  std::ostringstream text;
  text << "DBRep_DrawableShape\n";
  // Must be alive during Write; the ranges are restored on leaving the function, after the string
  // is made.
  const InwardRanges inward(root);
  // Version 1 has no end points in its pcurve records, and the two false leave out triangles and
  // normals.
  BRepTools::Write(root, text, false, false, TopTools_FormatVersion_VERSION_1);
  text << '\n';
  return std::move(text).str();
}

}  // namespace vek::occt
