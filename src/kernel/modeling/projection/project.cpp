/*
 * Projects the points and wires of a body onto a support of higher dimension and answers questions
 * about the images found. A run checks the inputs, projects one domain after the other, and adds
 * each accepted image to a single result body, along with a solution that holds the ray from
 * origin to image. The distance and line queries look up these solutions by the image's domain, so
 * they need a run first. The smart variant differs only in a setting made in its constructor.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/projection/project.h>

#include <algorithm>

#include "modeling/builders/input_errors.h"
#include "modeling/laydown/laid_cells.h"
#include "modeling/projection/point_images.h"
#include "modeling/projection/wire_projector.h"

using namespace vek::modeling;

namespace {

void CheckInputs(const VekBody& body, const VekBody& support) {
  if (body.IsEmpty() || body.GetDimension() > 1) ThrowInvalidType("only points and wires can be projected");
  // Points have dimension 0 and may go on wires or faces; a wire has dimension 1 and needs more
  // than that.
  if (support.GetDimension() <= body.GetDimension() || support.IsPolyhedral()) {
    ThrowInvalidType("points are projected on wires or faces, and wires on faces");
  }
}

}  // namespace

// The body and the support are kept by address and must outlive the operator, while the direction
// is copied. Without one, the projection is along the normals.
VekTopEuclideanProjection::VekTopEuclideanProjection(VekGeoFactory& factory, const VekTopData& top_data,
                                                     const VekBody& body, const VekBody& support,
                                                     const VekMathDirection* direction)
    : VekTopProjection(&factory, &top_data), body_(&body), support_(&support) {
  if (direction) direction_ = *direction;
}

VekTopEuclideanProjection::~VekTopEuclideanProjection() = default;

void VekTopEuclideanProjection::SetDomainToProject(VekDomain* domain) { domain_to_project_ = domain; }

void VekTopEuclideanProjection::SetDomainSupport(VekDomain* domain) { support_domain_ = domain; }

void VekTopEuclideanProjection::SetMaxDistance(double distance) {
  // Zero or a negative value is ignored, and an earlier limit stays in force.
  if (distance > 0) max_distance_ = distance;
}

int VekTopEuclideanProjection::RunOperator() {
  // The solutions are emptied first and filled only at the end, so a run that throws leaves none
  // behind.
  solutions_.clear();
  // A domain that was set takes the place of the whole body.
  const VekBody& body = domain_to_project_ ? *VekBody::Create(*domain_to_project_) : *body_;
  const VekBody& support = support_domain_ ? *VekBody::Create(*support_domain_) : *support_;
  CheckInputs(body, support);

  SupportLocator locator(support, Factory().GetResolution());
  VekBody& result = *VekBody::Create(Factory());
  std::vector<Solution> solutions;
  // Takes an image into the result unless its ray is too long. A maximum of zero or less means no
  // limit.
  const auto accept = [&](VekDomain& image, const Ray& ray) {
    if (max_distance_ > 0 && ray.GetLength() > max_distance_) return false;
    result.AddDomain(image);
    solutions.push_back({&image, ray.origin, ray.image});
    return true;
  };
  const auto project_point = [&](const VekVertex& point) {
    const VekMathPoint origin = point.GetPosition();
    const std::vector<VekMathPoint> images = FindPointImages(origin, direction_, locator);
    for (const VekMathPoint& image : images) {
      // The images come nearest first, so the loop can stop at the first one that is clearly
      // farther. Distances of 5, 5 and 8 give two images, as equally near ones are all kept.
      if (best_only_ && origin.DistanceTo(image) > origin.DistanceTo(images.front()) + locator.GetTolerance()) break;
      VekVertex& vertex = *VekVertex::Create(Factory(), image);
      const VekCell* carrier = LayVertex(vertex, image, {}, locator);
      // The images after one that is too far are no nearer, so none of them needs a try.
      if (!accept(*VekVertexDomain::Create(vertex), {origin, image})) break;
      if (GetJournal()) GetJournal()->ReportCreation({&point, carrier}, vertex);
    }
  };
  const auto project_wire = [&](const VekWire& wire) {
    const WireProjector projector(wire, direction_, locator);
    for (VekWire* image : projector.GetImages()) {
      // The images of a wire are not sorted by distance, so the loop skips this one and goes on.
      if (best_only_ && projector.IsBehindAnother(*image)) continue;
      // The longest ray decides, so a wire is refused if any part of it is too far, and its
      // solution reports the largest distance. Only accepted images reach the journal.
      if (accept(*image, projector.FindLongestRay(*image)) && GetJournal()) projector.Report(*GetJournal(), *image);
    }
  };
  for (VekDomain* domain : body.GetDomains()) {
    if (const auto* point = domain->As<VekVertexDomain>()) project_point(*point->GetVertex());
    if (domain->As<VekWire>()) project_wire(*Simplify(*domain).As<VekWire>());
  }
  // Without images no result is set, yet the run still returns 0.
  if (!result.IsEmpty()) SetResult(&result);
  solutions_ = std::move(solutions);
  return 0;
}

// Returns the cleaned wire, or the domain itself if there is no tool, nothing to merge, or a
// cleaning that cannot be used.
const VekDomain& VekTopEuclideanProjection::Simplify(VekDomain& domain) {
  if (!simplify_tool_ || domain.GetNbCells() == 1) return domain;
  VekNoxJournalList journal;
  // The cleaning writes to a journal of its own, which is merged only once its wire is accepted. A
  // refused cleaning thus leaves no entries.
  simplify_tool_->SetOutputJournal(GetJournal() ? &journal : nullptr);
  const VekSimplifiedWire clean =
      simplify_tool_->CleanWire(VekBody::Create(domain), {.deviation = Factory().GetResolution()});
  // The tool must let go of the local journal before it goes out of scope.
  simplify_tool_->SetOutputJournal(nullptr);
  // The cleaned wire must be a single one and stay within the resolution of the original.
  if (!clean.body || !clean.body->GetSingleWire() || clean.deformation > Factory().GetResolution()) return domain;
  if (GetJournal()) GetJournal()->InsertJournal(journal);
  return *clean.body->GetSingleWire();
}

const VekTopEuclideanProjection::Solution& VekTopEuclideanProjection::GetSolution(const VekDomain* domain) const {
  // A null domain stands for the nearest solution. With no solutions at all, both searches end at
  // the same place and throw.
  const auto found = domain ? std::ranges::find(solutions_, domain, &Solution::domain)
                            : std::ranges::min_element(solutions_, {}, &Solution::GetDistance);
  if (found == solutions_.end()) ThrowInvalidType("the projection has no such solution");
  return *found;
}

double VekTopEuclideanProjection::GetDistance(VekDomain* domain) { return GetSolution(domain).GetDistance(); }

VekBody* VekTopEuclideanProjection::GetLine(VekDomain* domain) {
  // An empty run gives null here, whereas an unknown domain still throws.
  if (solutions_.empty()) return nullptr;
  const Solution& solution = GetSolution(domain);
  // The point and its image coincide, so there is no line to draw.
  if (solution.GetDistance() <= Factory().GetResolution()) return nullptr;
  VekFactoryScope scope(Factory());
  VekLine& line = *Factory().CreateLine(solution.origin, solution.image);
  // Built without the journal, so that asking for the line adds nothing to the record of the
  // projection.
  return scope.Keep(VekCreateWire(Factory(), GetTopData().WithoutJournal(), {VekSpanOf(line)}));
}

void VekTopEuclideanProjection::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_);
  AddInputBody(support_);
}

VekTopSmartProject::VekTopSmartProject(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                       const VekBody& support, const VekMathDirection* direction)
    : VekHybProject(factory, top_data, body, support, direction) {
  // Asks for the best solution from the start; all else is inherited.
  SetBestSolWanted(1);
}

std::unique_ptr<VekHybProject> VekCreateTopProject(VekGeoFactory& factory, const VekTopData& top_data,
                                                   const VekBody& body, const VekBody& support,
                                                   const VekMathDirection* direction) {
  return std::make_unique<VekHybProject>(factory, top_data, body, support, direction);
}

std::unique_ptr<VekTopSmartProject> VekCreateTopSmartProject(VekGeoFactory& factory, const VekTopData& top_data,
                                                             const VekBody& body, const VekBody& support,
                                                             const VekMathDirection* direction) {
  return std::make_unique<VekTopSmartProject>(factory, top_data, body, support, direction);
}
