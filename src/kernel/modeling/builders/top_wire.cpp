/*
 * Makes a wire body from a sequence of curve spans. A SpanChain turns the spans into oriented
 * edges and reports them, and the wire is built from those edges; the constructor also lists the
 * curves, so that they can be declared as inputs.
 */
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/body.h>
#include <vek/topology/wire.h>

#include "modeling/builders/span_chain.h"

VekTopWire::VekTopWire(VekGeoFactory& factory, const VekTopData& top_data, std::vector<VekCurveSpan> spans)
    : VekTopOperator(factory, top_data), spans_(std::move(spans)) {
  curves_.reserve(spans_.size());
  // Read from spans_, because the parameter has already been moved from.
  for (const VekCurveSpan& span : spans_) curves_.emplace_back(span.curve);
}

VekWire* VekTopWire::GetWire() const { return PeekResult() ? PeekResult()->GetSingleWire() : nullptr; }

int VekTopWire::RunOperator() {
  const vek::modeling::SpanChain chain(Factory(), spans_);
  // The wire is closed when close_ asks for it, or when the spans come back to their start by
  // themselves.
  const std::vector<VekOrientedEdge> edges = chain.MakeEdges(close_ || chain.ReturnsToStart());
  if (VekNoxJournalList* journal = GetJournal()) chain.Report(*journal, edges);
  SetResult(VekBody::Create(*VekWire::Create(Factory(), edges)));
  return 0;
}

void VekTopWire::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekCurve* curve : curves_) AddInputObject(curve);
}

std::unique_ptr<VekTopWire> VekCreateTopWire(VekGeoFactory& factory, const VekTopData& top_data,
                                             std::vector<VekCurveSpan> spans) {
  return std::make_unique<VekTopWire>(factory, top_data, std::move(spans));
}

VekBody* VekCreateWire(VekGeoFactory& factory, const VekTopData& top_data, std::vector<VekCurveSpan> spans) {
  return &VekTopWire(factory, top_data, std::move(spans)).RunForResult();
}
