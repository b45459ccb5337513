#include "curve/clean/tracer.h"

#include <vek/base/environment.h>
#include <vek/topology/journal/journal.h>

#include "curve/clean/options.h"

namespace korvex::clean {

int GetDebugLevel() {
  static const int level = VekMathDebug::IsSet("VekDBGTopCleanCrv") ? VekMathDebug::GetInt("VekDBGTopCleanCrv") : -1;
  return level;
}

bool Tracer::IsOn() { return GetDebugLevel() >= 1 && VekNoxOutput::GetOut().IsActive(); }

void Tracer::SetLabels(const char* label, const char* sub_label) {
  if (!IsOn()) return;
  label_ = label ? label : "";
  sub_label_ = sub_label ? sub_label : "";
}

bool Tracer::Header(const char* text) const {
  if (!HasLabel()) return false;
  Line("\n", std::string(74, '*'), "\n", label_, sub_label_.empty() ? "" : " / ", sub_label_, " ", text);
  return true;
}

void Tracer::DumpJournal(const VekNoxJournalList& journal, const char* title) const {
  if (!HasLabel()) return;
  const std::string rule(54, '=');
  Line(rule, "\n", title);
  journal.Dump(VekNoxOutput::GetOut());
  Line(rule);
}

std::string DescribeJunctionMode(const Options& options) {
  return VekText(
      "Gestion des aretes de bouchage : _ProcessJunctionEdge = ",
      options.finds_junction_edges ? "1 :  detection + filtrage des courbes + gap G0" : "0 :  pas de recherche");
}

}  // namespace korvex::clean
