#include "sweep/replay/solver_block.h"

#include <vek/topology/replay/replay_factory.h>

namespace korvex::sweep {
namespace {

constexpr short kEndMark = 1984;

using EngineLoader = VekSweepSolverEngine*(VekGeoFactory* factory, VekNoxStream& stream, short version);

class VekFrFSweepDebugSolver final : public VekSectionSolverEngine {};

std::unique_ptr<VekSectionSolverEngine> LoadSolver(const std::string& library, const std::string& id, short version,
                                                   VekGeoFactory& factory, VekNoxStream& stream) {
  const std::string searched = library == "VekFreeFormOperators" ? "VekGMOperatorsInterfaces" : library;
  const std::string entry = "VekLoadInFactory" + id;
  auto* load = reinterpret_cast<EngineLoader*>(VekNoxDynamicFunction(searched, entry));
  if (!load) {
    VekNoxOutput::GetOut() << "<** VekLoadFrFTopologicalSweep() No Constructor : sharedlib=" << searched
                           << " Entry=" << entry << '\n';
    veknoxerror();
    return nullptr;
  }
  auto solver = std::make_unique<VekSectionSolverEngine>();
  solver->SetSweepSolverEngine(load(&factory, stream, version), /*owned=*/true);
  if (solver->GetSweepSolverEngine()) return solver;
  VekNoxOutput::GetOut() << "<** VekLoadFrFTopologicalSweep() Default solver load by " << entry
                         << " --> empty solver will be replaced by debug solver\n";
  veknoxerror();
  return CreateDebugSolver();
}

bool ReadsEndMark(services::TracedReader& fields) {
  short mark = 0;
  VekCatch([&] { fields.Short("SolverEndMark", mark); });  // What an engine left unread need not be a short.
  return mark == kEndMark;
}

}  // namespace

std::unique_ptr<VekSectionSolverEngine> CreateDebugSolver() { return std::make_unique<VekFrFSweepDebugSolver>(); }

void WriteSolverBlock(services::TracedWriter& fields, VekSweepSolverEngine& engine) {
  fields.String("SolverId", *engine.GetOperatorId());
  fields.String("SolverSharedlib", engine.GetSharedlib());
  fields.Short("SolverVersionNumber", engine.GetVersionNumber());
  engine.WriteAllInput(fields.GetStream());
  fields.Short("SolverEndMark", kEndMark);
}

void ReadSolverBlock(services::TracedReader& fields, VekGeoFactory& factory, Record& record) {
  std::string id;
  fields.String("SolverId", id);
  record.names_a_solver = !id.empty();
  if (record.names_a_solver) {
    std::string library;
    short version = 0;
    fields.String("SolverSharedlib", library);
    fields.Short("SolverVersionNumber", version);
    record.loaded_solver = LoadSolver(library, id, version, factory, fields.GetStream());
    if (ReadsEndMark(fields)) return;
  }
  VekNoxOutput::GetOut() << "*** Problem loading solver data; all further data ignored \n";
  veknoxerror();
  record.ends_at_solver = true;
}

}  // namespace korvex::sweep
