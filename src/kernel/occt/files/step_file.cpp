/*
 * Turns STEP text into shapes and shapes into STEP text with OCCT's translator. Reading passes
 * through stages that each reject a bad file: a structural scan of the raw text, OCCT's own
 * parsing, a check of the entities that describe shapes, and a check of the finished transfer. The
 * entity types found by the first scan are carried along so that later errors can name the entity
 * at fault. Wires need care both ways: before writing, reversed edges are rebuilt to run forward,
 * and after reading, loose curves are chained into wires again.
 */
#include "occt/files/step_file.h"

#include <BRepLib_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepGeom_GeometricRepresentationItem.hxx>
#include <StepRepr_Representation.hxx>
#include <StepShape_TopologicalRepresentationItem.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <sstream>

#include <vek/base/text.h>

#include "occt/failure.h"
#include "occt/files/quiet_translator.h"
#include "occt/files/step_structure.h"

namespace vek::occt {
namespace {

// The three base classes cover geometry, topology and the representations that group them; faults
// in entities of other kinds are ignored.
bool DescribesShape(const Handle(Standard_Transient) & entity) {
  return entity->IsKind(STANDARD_TYPE(StepGeom_GeometricRepresentationItem)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_TopologicalRepresentationItem)) ||
         entity->IsKind(STANDARD_TYPE(StepRepr_Representation));
}

// Faults in administrative entities are common and harmless; one in a shape would silently lose a part of it.
void RequireSoundShapes(const StepData_StepModel& model, const StepEntityTypes& types) {
  // OCCT numbers the entities of a model from 1 in its own sequence, which need not match the #
  // numbers of the file; IdentLabel gives the latter for the message.
  for (int number = 1; number <= model.NbEntities(); ++number) {
    const Handle(Interface_Check)& check = model.Check(number, true);
    if (!check->HasFailed() || !DescribesShape(model.Value(number))) continue;
    RejectStep(DescribeStepFault(model.IdentLabel(model.Value(number)), types, check->CFail(1)));
  }
}

// The translator's own words name neither the entity nor, in terms of the file, the fault.
void RequireCompleteTransfer(const STEPControl_Reader& reader, const StepEntityTypes& types) {
  const StepData_StepModel& model = *reader.StepModel();
  const Interface_CheckIterator faults = reader.WS()->TransferReader()->TransientProcess()->CheckList(true);
  for (faults.Start(); faults.More(); faults.Next()) {
    if (!faults.Value()->HasFailed()) continue;
    const int number = faults.Number();
    // A fault may belong to something that is not an entity of the model, and then there is no
    // number to name it by.
    if (number < 1 || number > model.NbEntities()) RejectStep("a shape in it cannot be built from its values");
    const int entity = model.IdentLabel(model.Value(number));
    const auto type = types.find(entity);
    RejectStep(VekText(DescribeStepEntity(entity, type != types.end() ? type->second : ""),
                       " cannot be built from its values"));
  }
}

// The writer takes each edge of a wire in the direction of its curve.
TopoDS_Shape WithForwardWires(const TopoDS_Shape& shape) {
  const BRep_Builder builder;
  if (shape.ShapeType() == TopAbs_EDGE && shape.Orientation() == TopAbs_REVERSED) {
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(shape), first, last);
    // The curve is turned round and its range is mirrored and swapped, so the new edge starts
    // where the old one ended. On a line, where ReversedParameter(u) is -u, the range 2 to 5
    // becomes -5 to -2.
    return BRepLib_MakeEdge(curve->Reversed(), curve->ReversedParameter(last), curve->ReversedParameter(first)).Edge();
  }
  if (shape.ShapeType() == TopAbs_WIRE) {
    TopoDS_Wire edges;
    builder.MakeWire(edges);
    // The iterator passes the wire's own orientation on to its members, so a reversed wire has its
    // edges flipped here too. Their order in the wire is kept.
    for (TopoDS_Iterator member(shape); member.More(); member.Next())
      builder.Add(edges, WithForwardWires(member.Value()));
    return edges;
  }
  // Vertices, faces, shells and solids go out as they are; only wires and edges outside them are
  // rebuilt.
  if (shape.ShapeType() != TopAbs_COMPOUND) return shape;
  TopoDS_Compound members;
  builder.MakeCompound(members);
  for (TopoDS_Iterator member(shape); member.More(); member.Next())
    builder.Add(members, WithForwardWires(member.Value()));
  return members;
}

// Loose curves of one set, chained where their ends meet. The edges of each set are chained only among themselves.
void AddChainedSets(const TopoDS_Shape& shape, double tolerance, const BRep_Builder& builder, TopoDS_Compound& joined) {
  Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape, wires;
  if (shape.ShapeType() == TopAbs_EDGE) edges->Append(shape);
  if (shape.ShapeType() == TopAbs_COMPOUND) {
    // Each nested compound is a set of its own and recurses with a fresh list, so its edges cannot
    // chain with those of this level. Members of other kinds are passed over, as WithWires has
    // already copied them.
    for (TopoDS_Iterator member(shape); member.More(); member.Next()) {
      if (member.Value().ShapeType() == TopAbs_EDGE) edges->Append(member.Value());
      if (member.Value().ShapeType() == TopAbs_COMPOUND) AddChainedSets(member.Value(), tolerance, builder, joined);
    }
  }
  if (edges->IsEmpty()) return;
  // The false lets edges join by the distance between their ends; with true they would have to
  // share a vertex, which curves read separately need not do.
  ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, tolerance, false, wires);
  for (const TopoDS_Shape& wire : *wires) builder.Add(joined, wire);
}

// The format stores a wire as a set of unrelated curves, and our writer gives each wire a set of its own: loose edges
// that only touch stay apart.
TopoDS_Shape WithWires(const TopoDS_Shape& shape, double tolerance) {
  // Without an edge outside a wire there is nothing to chain, and the shape keeps its own
  // structure.
  if (!TopExp_Explorer(shape, TopAbs_EDGE, TopAbs_WIRE).More()) return shape;
  const BRep_Builder builder;
  TopoDS_Compound joined;
  builder.MakeCompound(joined);
  // Each kind is collected only where its holder does not already bring it along: the six faces of
  // a box arrive with its solid and are not added again. Loose edges are absent from the table
  // because AddChainedSets handles them.
  for (const auto& [kind, holder] : {std::pair(TopAbs_SOLID, TopAbs_SHAPE),
                                     {TopAbs_SHELL, TopAbs_SOLID},
                                     {TopAbs_FACE, TopAbs_SHELL},
                                     {TopAbs_WIRE, TopAbs_FACE},
                                     {TopAbs_VERTEX, TopAbs_EDGE}}) {
    for (TopExp_Explorer member(shape, kind, holder); member.More(); member.Next())
      builder.Add(joined, member.Current());
  }
  AddChainedSets(shape, tolerance, builder, joined);
  return joined;
}

}  // namespace

std::vector<TopoDS_Shape> ParseStep(const std::string& text, double tolerance) {
  const StepEntityTypes types = RequireSoundStepStructure(text);
  // Declared ahead of the reader, so the lock is held and the messenger silent until after the
  // reader is destroyed.
  const QuietTranslator quiet;
  STEPControl_Reader reader;
  std::istringstream stream(text);
  if (reader.ReadStream("model", stream) != IFSelect_RetDone) RejectStep("its syntax is wrong");
  if (reader.StepModel()->GlobalCheck()->HasFailed()) RejectStep(reader.StepModel()->GlobalCheck()->CFail(1));
  // This must precede the transfer, which could otherwise drop the faulty part and still deliver
  // the rest.
  RequireSoundShapes(*reader.StepModel(), types);
  reader.TransferRoots();
  RequireCompleteTransfer(reader, types);
  std::vector<TopoDS_Shape> shapes;
  for (int i = 1; i <= reader.NbShapes(); ++i) shapes.push_back(WithWires(reader.Shape(i), tolerance));
  return shapes;
}

std::string FormatStep(const std::vector<TopoDS_Shape>& shapes) {
  const QuietTranslator quiet;
  STEPControl_Writer writer;
  for (const TopoDS_Shape& shape : shapes) {
    // Every shape is transferred into the same writer, so all of them end up in one model and one
    // text.
    if (writer.Transfer(WithForwardWires(shape), STEPControl_AsIs) != IFSelect_RetDone)
      FailAlgorithm("a body has no STEP form");
  }
  StepData_StepWriter records(writer.Model());
  // SendModel lays out the records that Print then puts into the stream, so their order matters.
  records.SendModel(Handle(StepData_Protocol)::DownCast(writer.WS()->Protocol()));
  std::ostringstream text;
  records.Print(text);
  return std::move(text).str();
}

}  // namespace vek::occt
