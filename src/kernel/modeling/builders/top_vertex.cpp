/*
 * Makes a body that consists of one vertex on a given point. The operator declares the point as
 * its input and reports the vertex as created from it when there is a journal; the free functions
 * run such an operator at once and return the body.
 */
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/topology/body.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/vertex.h>

VekTopVertex::VekTopVertex(VekGeoFactory& factory, const VekTopData& top_data, VekPoint& point)
    : VekTopOperator(factory, top_data), point_(&point) {}

int VekTopVertex::RunOperator() {
  VekVertex& vertex = *VekVertex::Create(*point_);
  if (VekNoxJournalList* journal = GetJournal()) journal->ReportCreation(point_, vertex);
  SetResult(VekBody::Create(vertex));
  return 0;
}

void VekTopVertex::RequireDefinitionOfInputAndOutputObjects() { AddInputObject(point_); }

std::unique_ptr<VekTopVertex> VekCreateTopVertex(VekGeoFactory& factory, const VekTopData& top_data, VekPoint& point) {
  return std::make_unique<VekTopVertex>(factory, top_data, point);
}

VekBody* VekCreateVertex(VekGeoFactory& factory, const VekTopData& top_data, VekPoint& point) {
  return &VekTopVertex(factory, top_data, point).RunForResult();
}

VekBody* VekCreateVertex(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPoint& position) {
  VekFactoryScope scope(factory);
  // The point is created here only for the vertex, so it is made inside the scope, and the
  // finished body is handed to Keep.
  return scope.Keep(VekCreateVertex(factory, top_data, *factory.CreateCartesianPoint(position)));
}
