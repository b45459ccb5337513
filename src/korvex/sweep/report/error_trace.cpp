/*
 * Prints errors and warnings as text on the library's output stream, and does nothing unless the
 * environment settings turn error traces on. An error comes out as one block between two rules:
 * its own identity first, then each diagnosis it carries, numbered from 1, with the bodies that
 * locate it and those that give its context. A warning is itself a diagnosis, so it takes the same
 * path as number 1 of a block of its own.
 */
#include "sweep/report/error_trace.h"

#include <vek/base/output.h>
#include <vek/topology/body.h>

#include "sweep/core/env_settings.h"

namespace korvex::sweep {
namespace {

constexpr const char* kRule = "!---------------------------------------------------\n";

void TraceIdentity(unsigned id, const char* name, const auto& object) {
  VekNoxOutput::GetOut() << "! Id:" << id << " MsgId:" << object.GetKey() << " MsgCatalog:" << object.GetCatalogue()
                         << "\n! Name:" << name << "\n! MessageText:" << object.GetKey()
                         << "\n! NLSMessage:" << object.GetMessage() << '\n';
}

// The count starts again at 1 for each list. A null entry has no tag to read, so 0 stands in for
// it.
void TraceBodies(const char* title, const VekNoxDiagnosis::Bodies& bodies) {
  for (int number = 0; const VekBody* body : bodies) {
    VekNoxOutput::GetOut() << title << ++number << " : " << VekBodyGetName(body)
                           << " tag=" << (body ? body->GetPersistentTag() : 0) << '\n';
  }
}

void TraceDiagnosis(int number, const VekNoxDiagnosis& diagnosis) {
  VekNoxOutput::GetOut() << "\n -->diagnosis aid number " << number << '\n';
  TraceIdentity(0, "VekNoxDiagnosis", diagnosis);
  TraceBodies("! location body number ", diagnosis.GetLocation());
  TraceBodies("! context  body number ", diagnosis.GetContext());
}

}  // namespace

void TraceErrorDiagnoses(const VekError& error) {
  if (!GetFrFTopologicalSweepEnvSettings().error_traces) return;
  VekNoxOutput::GetOut() << kRule;
  TraceIdentity(error.GetId(), error.GetClassName(), error);
  for (int number = 0; const VekNoxDiagnosis* diagnosis : error.GetDiagnoses()) TraceDiagnosis(++number, *diagnosis);
  VekNoxOutput::GetOut() << kRule;
}

void TraceErrorDiagnoses(const VekNoxDiagnosis& warning) {
  if (!GetFrFTopologicalSweepEnvSettings().error_traces) return;
  VekNoxOutput::GetOut() << kRule;
  TraceDiagnosis(1, warning);
  VekNoxOutput::GetOut() << kRule;
}

}  // namespace korvex::sweep
