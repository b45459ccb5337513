#pragma once

#include <vek/math/point.h>

#include <vector>

class VekBody;
class VekCell;

/// Of all edges, and of all faces, each counted once.
double Length(const VekBody& body);
double Length(const VekCell& cell);
double Area(const VekBody& body);
double Area(const VekCell& cell);
/// Within the solids and closed shells; negative when they are inside out.
double Volume(const VekBody& body);
/// The centre of gravity of the cells of the highest dimension.
VekMathPoint Center(const VekBody& body);

struct FaceSample {
  VekMathPoint point;
  VekMathVector normal;  ///< Outward, of unit length.
};

/// Points strictly inside the faces: those of a `density` x `density` grid over each face, and at least one a face.
std::vector<FaceSample> SampleFaces(const VekBody& body, int density = 6);
/// `density` + 1 points along each edge, its ends included.
std::vector<VekMathPoint> SampleEdges(const VekBody& body, int density = 16);
/// The vertices and the samples of the edges and faces.
std::vector<VekMathPoint> SamplePoints(const VekBody& body, int density = 6);

/// The distance to the nearest face, edge or vertex; inside a solid it is the distance to its boundary.
double Distance(const VekMathPoint& point, const VekBody& body);
/// How far the samples of `from` get from `to`.
double MaxDistance(const VekBody& from, const VekBody& to, int density = 6);
/// The larger of the two one-sided distances: 0 for bodies of one shape, however they are cut into cells.
double ShapeDistance(const VekBody& a, const VekBody& b, int density = 6);
