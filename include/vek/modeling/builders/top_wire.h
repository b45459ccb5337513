#pragma once

#include <vek/modeling/builders/curve_spans.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

/// Makes a body of one wire, with an edge on each of the very curves given, in their order. Linear time.
///
/// Consecutive curves share a vertex however far apart their ends are: the gap stays and can be measured. The wire is
/// closed when it ends within the resolution of its start. A closed wire of one curve has two edges on it.
///
/// The journal leads from each curve to its edge, and then to its vertices; the ends of an open wire have the
/// information 1 and 2. No curve, limits that are not finite, or a curve without length throw.
class VEK_API VekTopWire final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopWire, VekTopOperator);

  VekTopWire(VekGeoFactory& factory, const VekTopData& top_data, std::vector<VekCurveSpan> spans);

  /// Closes the wire across whatever gap there is between its ends.
  void CloseWire() { close_ = true; }

  /// The wire of the result; null before a successful run.
  VekWire* GetWire() const;

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  std::vector<VekCurveSpan> spans_;
  std::vector<VekRef<VekCurve>> curves_;
  bool close_ = false;
};

/// `VekCreateTopWire(factory, top_data, {VekSpanOf(line), VekSpanOf(arc, limits, -1)})`.
VEK_API std::unique_ptr<VekTopWire> VekCreateTopWire(VekGeoFactory& factory, const VekTopData& top_data,
                                                     std::vector<VekCurveSpan> spans);

/// The same in one call. The body is frozen and claimed for the caller.
VEK_API VekBody* VekCreateWire(VekGeoFactory& factory, const VekTopData& top_data, std::vector<VekCurveSpan> spans);
