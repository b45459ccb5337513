#pragma once

#include <vek/geometry/factory.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/operator/top_operator.h>

#include <functional>
#include <string>

/// Where an operator family makes its examples. Each result becomes a file and a row of the table.
class Demo {
 public:
  explicit Demo(std::string folder) : folder_(std::move(folder)) {}

  /// Runs the operator and writes NAME.step, with NAME.replay if the operator can be recorded.
  VekBody& Show(const std::string& name, const std::string& description, VekTopOperator& op);
  /// Writes NAME.step.
  void Show(const std::string& name, const std::string& description, const VekBody& body);
  /// Writes NAME.stl.
  void Show(const std::string& name, const std::string& description, const VekIPolyMesh& mesh);
  /// Writes NAME.replay if `run` runs an operator that can be recorded.
  void Record(const std::string& name, const std::function<void()>& run);

  // Inputs that several families use.
  /// A planar S of length 86.6 that starts at the origin along x.
  VekCurve& SCurve();
  VekBody& Wire(VekCurve& curve);
  VekBody& Circle(const VekMathPoint& center, const VekMathVector& normal, double radius);

  static void PrintHeading();

  VekGeoFactory factory;
  VekTopData top_data;

 private:
  std::string PathOf(const std::string& file) const { return folder_ + "/" + file; }

  std::string folder_;
};
