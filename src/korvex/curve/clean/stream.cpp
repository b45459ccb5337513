#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/fields.h>
#include <vek/topology/replay/loader.h>

#include <memory>

#include "curve/clean/clean_operator.h"

using namespace korvex::clean;

namespace {

constexpr short kStreamVersion = 5;

/// The operator's own part of a stream. Its inputs are the wire, the shell if any, the fixed vertices and edges.
struct Record {
  Options options;
  short version = kStreamVersion;
  bool has_wire = true;
  bool has_shell = false;
  int fixed_vertex_count = 0;
  int fixed_edge_count = 0;
};

void VisitFields(auto& fields, auto& record) {
  auto& options = record.options;
  fields.Short("iVersion", record.version);
  fields.Boolean("isWireBody", record.has_wire);
  fields.Boolean("isShellBody", record.has_shell);
  fields.Long("LocalOptimization", options.local_optimization);
  fields.Double("iMinimumEdgeLength", options.min_edge_length);
  fields.Boolean("iMinimumEdgeLengthType", options.min_edge_length_is_absolute);
  fields.Double("iMaxG0ConnexityGap", options.max_gap);
  fields.Double("iMaxG1TangencyAngle", options.max_angle);
  fields.Double("iMinG2Ratio", options.min_curvature_ratio);
  fields.Double("iMinG0ConnexityGap", options.min_gap);
  fields.Double("iMinG1TangencyAngle", options.min_angle);
  fields.Short("iPriorityMode", options.priority);
  fields.Double("iMaxDeformation", options.max_deformation);
  fields.Long("iContinuityLevel", options.continuity);
  fields.Boolean("iCellReduction", options.cell_reduction);
  fields.Boolean("iC3Mode", options.c3_mode);
  fields.Long("iForceFillEdgeTreatment", options.force_fill_edge_treatment);
  fields.Long("iFixLevelLines", options.fix_lines);
  fields.Long("iFixLevelCanonics", options.fix_canonics);
  fields.Long("StartContLevel", options.start_continuity);
  fields.Long("EndContLevel", options.end_continuity);
  fields.Long("LFixedVertexSize", record.fixed_vertex_count);
  fields.Long("LFixedEdgeSize", record.fixed_edge_count);
  if (record.version < 2) return;
  fields.Long("iHybridMode2D3D", options.hybrid_mode);
  fields.Long("LayDown", options.lay_down);
  fields.Double("LayDownToleranceFHM2D3D", options.lay_down_tolerance);
  if (record.version < 3) return;
  fields.Long("GlobalOptimization", options.global_optimization);
  fields.Long("ForceSmoothOneEdge", options.smooth_one_edge);
  fields.Long("MapInitialVertices", options.map_initial_vertices);
  fields.Long("C1ToC2Management", options.c1_to_c2);
  if (record.version < 4) return;
  fields.Long("SmartClosure", options.smart_closure);
  if (record.version < 5) return;
  fields.Long("ForceLocalOpti3Level", options.force_local_optimization);
}

/// Before version 3, 0 or a negative value stood for a threshold that was never set.
void ApplyThresholds(const Record& record, double scale, Operator& clean) {
  const Options& options = record.options;
  const bool is_literal = record.version >= 3;
  if (options.min_edge_length >= 0 && options.min_edge_length_is_absolute) {
    clean.SetMinimumEdgeLength(options.min_edge_length * scale, true);
  }
  if (is_literal || options.max_gap != 0) clean.SetConnexityGap(options.max_gap * scale);
  if (is_literal || options.max_angle != 0) clean.SetTangencyAngle(options.max_angle);
  if (is_literal || options.min_curvature_ratio != 0) clean.SetCurvatureRatio(options.min_curvature_ratio);
  if (is_literal || options.min_gap >= 0) clean.SetConnexityMinGap(options.min_gap * scale);
  if (is_literal || options.min_angle >= 0) clean.SetTangencyMinAngle(options.min_angle);
  if (options.max_deformation != 0) clean.SetMaxDeformation(options.max_deformation * scale);
  clean.SetLayDownToleranceFHM2D3D(options.lay_down_tolerance * scale);
}

/// Fields that an older stream lacks still hold their defaults.
void ApplyModes(const Record& record, Operator& clean) {
  const Options& options = record.options;
  clean.SetLocalOptimization(options.local_optimization == 1);
  clean.SetPriorityMode(options.priority);
  clean.SetContinuityLevel(options.continuity);
  clean.SetCellReduction(options.cell_reduction);
  clean.SetC3Mode(options.c3_mode);
  clean.SetForceFillEdgeTreatment(options.force_fill_edge_treatment);
  clean.SetFixLevelLines(options.fix_lines);
  clean.SetFixLevelCanonics(options.fix_canonics);
  clean.SetStartContinuityLevel(options.start_continuity);
  clean.SetEndContinuityLevel(options.end_continuity);
  clean.SetHybridMode2D3D(options.hybrid_mode);
  if (record.version >= 2) clean.SetLayDown(options.lay_down);
  clean.SetGlobalOptimization(options.global_optimization == 1);
  clean.SetForceSmoothOneEdge(options.smooth_one_edge);
  clean.SetMapInitialVertices(options.map_initial_vertices);
  clean.SetC1ToC2Management(options.c1_to_c2 == 1 || options.c1_to_c2 == 2 ? options.c1_to_c2 : 0);
  if (options.smart_closure == 1) clean.SetSmartClosure();
  clean.SetForceLocalOpti3Level(options.force_local_optimization);
}

VekList<VekCell*> ReadFixedCells(VekNoxStream& stream, const Record& record, const VekLoadedInput& input) {
  const int bodies = record.has_shell ? 2 : 1, available = input.inputs.Size() - bodies;
  if (record.fixed_vertex_count < 0 || record.fixed_edge_count < 0 || record.fixed_vertex_count > available ||
      record.fixed_edge_count > available - record.fixed_vertex_count) {
    stream.Reject("it counts more fixed elements than it holds");
  }
  VekList<VekCell*> cells;
  for (int i = 1; i <= record.fixed_vertex_count + record.fixed_edge_count; ++i) {
    cells.Append(&input.Input<VekCell>(bodies + i));
  }
  return cells;
}

const char* NameOfContinuity(int level) {
  return level == Operator::kPoint ? "Point" : level == Operator::kTangency ? "Tangency" : "Curvature";
}

void DumpCells(VekNoxOutput& output, const char* label, const auto& cells) {
  output << label << cells.size() << "\n";
  for (const auto& cell : cells) output << cell->GetPersistentTag() << " ";
  if (!cells.empty()) output << "\n";
}

}  // namespace

const VekString* VekTopCleanCrvOperatorCx6::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopCleanCrv);
}

VekRef<VekExtNoxReplay> VekTopCleanCrvOperatorCx6::IsRecordable(short& level, short& version) {
  level = 1;
  version = kStreamVersion;
  return VekMakeRef<VekKorvexFactory>();
}

void VekTopCleanCrvOperatorCx6::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(wire_);
  if (shell_) AddInputBody(shell_);
  for (const VekVertex* vertex : options_.fixed.vertices) AddInputObject(vertex);
  for (const VekEdge* edge : options_.fixed.edges) AddInputObject(edge);
}

void VekTopCleanCrvOperatorCx6::WriteInput(VekNoxStream& stream) {
  Record record{.options = options_,
                .has_shell = shell_ != nullptr,
                .fixed_vertex_count = static_cast<int>(options_.fixed.vertices.size()),
                .fixed_edge_count = static_cast<int>(options_.fixed.edges.size())};
  if (options_.c1_to_c2 < 0 || options_.c1_to_c2 > 2) record.options.c1_to_c2 = -1;
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader();
  VekFieldWriter fields(stream);
  VisitFields(fields, std::as_const(record));
  stream.CloseWriteStreamHeader();
}

VEK_LOADER(TopCleanCrv) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) {
    Record record{Options(input.factory->GetTolerance())};
    VekFieldReader fields(stream);
    VisitFields(fields, record);
    if (record.version < 1 || !record.has_wire) {
      VekNoxnull();
      stream.Reject("it has no version or no wire");
    }
    std::unique_ptr<Operator> clean(
        VekCreateTopCleanCrvOperator(input.factory, &input.top_data, &input.Input<VekBody>(1)));
    if (record.has_shell) clean->SetShell(&input.Input<VekBody>(2));
    clean->SetFixedElements(ReadFixedCells(stream, record, input));
    ApplyThresholds(record, input.scale_manager->GetScaleRatio(), *clean);
    ApplyModes(record, *clean);
    return clean;
  });
}

void VekTopCleanCrvOperatorCx6::Dump(VekNoxOutput& output) {
  const auto line = [&](const auto&... parts) { output << VekText(parts..., "\n"); };
  line("Operator VekTopCleanCrv");
  VekTopOperator::Dump(output);
  line("WireBody : ", wire_->GetPersistentTag());
  line("Support Surface : ", shell_ ? shell_->GetPersistentTag() : 0);
  line("ContinuityLevel To Improve: ", NameOfContinuity(options_.continuity));
  line("Connexity Gap : ", options_.min_gap, " - ", options_.max_gap);
  line("Tangency Threshold : ", options_.min_angle, " - ", options_.max_angle);
  line("Curvature Threshold : ", options_.min_curvature_ratio);
  line("Maximum Deviation : ", options_.max_deformation);
  line("Start Continuity Level : ", NameOfContinuity(options_.start_continuity));
  line("End Continuity Level : ", NameOfContinuity(options_.end_continuity));
  line("Hybrid mode : ", options_.hybrid_mode);
  line("Lay down : ", options_.lay_down);
  line("Lay down tolerance for hybrid mode: ", options_.lay_down_tolerance);
  line("LocalOptimization : ", options_.local_optimization);
  line("GlobalOptimization : ", options_.global_optimization);
  line("MinimumEdgeLength  : ", options_.min_edge_length);
  line("MinimumEdgeLengthType  : ", static_cast<int>(options_.min_edge_length_is_absolute));
  line("PriorityMode  : ", options_.priority);
  line("CellReduction : ", static_cast<int>(options_.cell_reduction));
  line("C3Mode : ", static_cast<int>(options_.c3_mode));
  line("ForceFillEdgeTreatment : ", options_.force_fill_edge_treatment);
  line("FixLevelLines: ", options_.fix_lines);
  line("FixLevelCanonics: ", options_.fix_canonics);
  DumpCells(output, "nbFixedVertex : ", options_.fixed.vertices);
  DumpCells(output, "nbFixedEdge : ", options_.fixed.edges);
  line("ForceSmoothOneEdge: ", static_cast<int>(options_.smooth_one_edge));
  line("MapInitialVertices : ", options_.map_initial_vertices);
  line("C1ToC2Management: ", options_.c1_to_c2);
  line("SmartClosure: ", options_.smart_closure);
  line("ForceLocalOpti3Level: ", options_.force_local_optimization);
}
