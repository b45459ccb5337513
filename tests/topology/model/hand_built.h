#pragma once

#include <gmock/gmock.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <map>

#include "kit/errors.h"

/// Bodies built cell by cell, so that the model is tested without the builders that stand on it.
class HandBuilt : public testing::Test {
 protected:
  /// The wire through the points; closed when the last is the first.
  VekBody& Polyline(const std::vector<VekMathPoint>& points) {
    VekFactoryScope scope(factory);
    VekWire& wire = *VekWire::Create(factory);
    for (std::size_t i = 1; i < points.size(); ++i) {
      VekLine& line = *factory.CreateLine(points[i - 1], points[i]);
      VekVertex* start = i > 1 ? wire.GetEndVertex() : nullptr;
      VekVertex* end = i > 1 && points[i] == points.front() ? wire.GetStartVertex() : nullptr;
      wire.AddCell(*VekEdge::Create(line, 0, line.GetLimits().high, start, end));
    }
    return *scope.Keep(VekBody::Create(wire));
  }

  /// A shell of planar faces, each given by the indices of its corners, counter-clockwise seen from outside.
  VekBody& Polyhedron(const std::vector<VekMathPoint>& points, const std::vector<std::vector<int>>& faces) {
    VekFactoryScope scope(factory);
    std::vector<VekVertex*> vertices;
    for (const VekMathPoint& point : points) vertices.push_back(VekVertex::Create(factory, point));
    std::map<std::pair<int, int>, VekEdge*> edges;
    VekShell& shell = *VekShell::Create(factory);
    for (const std::vector<int>& corners : faces) {
      const VekMathPlane plane = *VekMathPlane::Through(points[corners[0]], points[corners[1]], points[corners[2]]);
      VekPlane& surface = *factory.CreatePlane(plane);
      std::vector<VekOrientedEdge> loop;
      for (std::size_t k = 0; k < corners.size(); ++k) {
        const int next = corners[(k + 1) % corners.size()];
        const auto [from, to] = std::minmax(corners[k], next);
        VekPLine& side = *factory.CreatePLine(surface, surface.GetParam(points[from]), surface.GetParam(points[to]));
        VekEdge*& edge = edges[{from, to}];
        if (edge) edge->GetCurve()->AddCurve(side);
        if (!edge) edge = VekEdge::Create(side, 0, side.GetLimits().high, vertices[from], vertices[to]);
        loop.push_back({edge, from == corners[k] ? kVekPositive : kVekNegative});
      }
      shell.AddCell(Face(surface, loop));
    }
    return *scope.Keep(VekBody::Create(shell));
  }

  /// The skin of the cube from the origin to (10, 10, 10): bottom, top, front, back, left, right.
  VekBody& Cube() {
    return Polyhedron(
        {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}},
        {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}});
  }

  /// The square from the origin to (10, 10, 0); its (u, v) are x and y.
  VekBody& Square() { return Polyhedron({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2, 3}}); }

  /// The same with a hole of radius 2, in two arcs, round its middle.
  VekFace& Washer() {
    VekFace& face = *Square().GetFaces().front();
    VekPCircle& circle = *factory.CreatePCircle(*face.GetSurface(), {5, 5}, 2);
    VekEdge* upper = VekEdge::Create(circle, 0, 2 * VekPI);
    VekEdge* lower = VekEdge::Create(circle, 2 * VekPI, 4 * VekPI, upper->GetEndVertex(), upper->GetStartVertex());
    face.AddLoop(std::vector<VekOrientedEdge>{{lower, -1}, {upper, -1}});
    return face;
  }

  /// The unit sphere in two faces, between the meridians at 0 and at `longitude`.
  VekBody& Ball(double longitude) {
    VekSphere& sphere = *factory.CreateSphere({}, 1);
    const auto meridian = [&](double u) { return factory.CreateIsoPLine(sphere, VekSurDirection::kU, u); };
    VekEdge* first = VekEdge::Create(*meridian(0), -VekPIBY2, VekPIBY2);
    VekEdge* second =
        VekEdge::Create(*meridian(longitude), -VekPIBY2, VekPIBY2, first->GetStartVertex(), first->GetEndVertex());
    VekShell& shell = *VekShell::Create(factory);
    shell.AddCell(Face(sphere, {{second, 1}, {first, -1}}));
    shell.AddCell(Face(sphere, {{first, 1}, {second, -1}}));
    return *VekBody::Create(shell);
  }

  static VekFace& Face(VekSurface& surface, const std::vector<VekOrientedEdge>& loop) {
    VekFace& face = *VekFace::Create(surface);
    face.AddLoop(loop);
    return face;
  }

  VekEdge& Segment(VekSurface& surface, const VekSurParam& from, const VekSurParam& to) {
    VekPLine& line = *factory.CreatePLine(surface, from, to);
    return *VekEdge::Create(line, 0, line.GetLimits().high);
  }

  VekGeoFactory factory;
};
