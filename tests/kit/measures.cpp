/*
 * Computes lengths, areas, volumes and centres through the kernel's mass properties, and spreads
 * sample points over faces and edges. SamplePoints combines the edge and face samples with the
 * vertices.
 */
#include "kit/measures.h"

#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

double Length(const VekBody& body) { return VekDynCreateMassProperties3D(body).length; }
double Length(const VekCell& cell) { return VekDynCreateMassProperties3D(cell).length; }
double Area(const VekBody& body) { return VekDynCreateMassProperties3D(body).area; }
double Area(const VekCell& cell) { return VekDynCreateMassProperties3D(cell).area; }
double Volume(const VekBody& body) { return VekDynCreateMassProperties3D(body).volume; }
VekMathPoint Center(const VekBody& body) { return VekDynCreateMassProperties3D(body).center; }

std::vector<FaceSample> SampleFaces(const VekBody& body, int density) {
  std::vector<FaceSample> samples;
  for (const VekFace* face : body.GetFaces()) {
    const VekFaceClassifier classifier(*face);
    const VekSurLimits box = face->Get2DBoundingBox();
    std::vector<VekSurParam> inside;
    for (int i = 0; i < density; ++i) {
      for (int j = 0; j < density; ++j) {
        // The half steps keep the points off the edges of the parameter box: with a density of 6
        // the fractions run from 0.083 to 0.917.
        const VekSurParam uv = box.At((i + 0.5) / density, (j + 0.5) / density);
        // The box is larger than a trimmed face, so points in its holes, beyond its border or on
        // it are dropped.
        if (classifier.Locate(uv).position == VekFacePosition::kInside) inside.push_back(uv);
      }
    }
    // A narrow face can slip between all the grid points; this still gives it one sample.
    if (inside.empty()) inside.push_back(classifier.FindInnerPoint());
    for (const VekSurParam& uv : inside) samples.push_back({face->GetPoint(uv), face->GetOutwardNormal(uv, body)});
  }
  return samples;
}

std::vector<VekMathPoint> SampleEdges(const VekBody& body, int density) {
  std::vector<VekMathPoint> points;
  for (const VekEdge* edge : body.GetEdges()) {
    // The factor 1.0 prevents an integer division, which would give 0 for every i below the
    // density. The density must be at least 1, since 0 would divide 0 by 0.
    for (int i = 0; i <= density; ++i) points.push_back(edge->GetPoint(edge->GetSpan().At(1.0 * i / density)));
  }
  return points;
}

std::vector<VekMathPoint> SamplePoints(const VekBody& body, int density) {
  // Edges are sampled twice as densely: a density of 6 gives 13 points on each.
  std::vector<VekMathPoint> points = SampleEdges(body, 2 * density);
  // This also catches vertices that end no edge; the others appear again among the edge points, so
  // the list can hold duplicates.
  for (const VekVertex* vertex : body.GetVertices()) points.push_back(vertex->GetPosition());
  for (const FaceSample& sample : SampleFaces(body, density)) points.push_back(sample.point);
  return points;
}
