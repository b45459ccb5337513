/*
 * Judges a body for GoogleTest matchers by gathering its faults into one text, where an empty text
 * means a match. FindFaults turns away a null or empty body first, then compares domain
 * dimensions, then runs the body checker. The same text serves as the failure's explanation.
 */
#include "kit/validity.h"

#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/topology.h>

#include <array>
#include <ostream>

namespace {

constexpr double kDefaultGap = 0.01;
// Indexed by dimension, from 0 for vertices to 3 for solids.
constexpr std::array kDomainNames = {"vertices", "wires", "shells", "solids"};

std::string FindFaults(const VekBody* body, std::optional<int> dimension, std::optional<double> max_gap) {
  if (!body) return "which is null";
  if (body->IsEmpty()) return "which is empty";
  std::string faults;
  for (const VekDomain* domain : body->GetDomains()) {
    // Without a wanted dimension the domain is compared with its own, so it passes.
    if (domain->GetDimension() == dimension.value_or(domain->GetDimension())) continue;
    faults += std::string("\n  it holds ") + kDomainNames[domain->GetDimension()];
    // One misfit is enough to fail, so only the first is named.
    break;
  }
  for (const VekBodyFault& fault : VekCheckBody(*body, max_gap.value_or(kDefaultGap))) faults += "\n  " + fault.message;
  return faults;
}

}  // namespace

bool ValidBodyMatcher::MatchAndExplain(const VekBody* body, std::ostream* explanation) const {
  const std::string faults = FindFaults(body, dimension_, max_gap_);
  if (explanation) *explanation << faults;
  return faults.empty();
}

void ValidBodyMatcher::DescribeTo(std::ostream* out) const {
  *out << "is a valid body";
  if (dimension_) *out << " of " << kDomainNames[*dimension_];
}

void ValidBodyMatcher::DescribeNegationTo(std::ostream* out) const {
  *out << "is no valid body";
  if (dimension_) *out << " of " << kDomainNames[*dimension_];
}

void PrintTo(const VekBody& body, std::ostream* out) {
  const auto [vertices, edges, faces, volumes] = body.GetCellCounts();
  *out << "a body of " << body.GetNbDomains() << " domains, " << faces << " faces, " << edges << " edges and "
       << vertices << " vertices";
}

int CountFreeEdges(const VekBody& body) { return static_cast<int>(body.GetFreeEdges().size()); }
