#pragma once

#include <vek/modeling/hidden_line/view.h>

#include <vector>

class VekBody;
class VekGeoFactory;

/// What the exact bodies are cast on: a plane seen by an observer on the side of `toward_observer`.
struct VekShadowScreen {
  VekMathPlane plane;
  bool observer_on_normal_side = true;
  bool external_only = false;  ///< keep the outer outlines only, so that no face has a hole
};

/// The shadow of exact bodies on a screen plane, made of exact curves: the reflect lines and edges of the bodies are
/// projected, split where their images cross, fused where they overlap, and the pieces that have matter on one side
/// only are chained into loops. Each region is one planar face, its holes inside. The view is a direction or an eye
/// point. Throws a kernel error when an outline does not close or no shadow is cast. The body is claimed.
VEK_API VekBody* VekCreateExactShadow(VekGeoFactory& factory, const std::vector<const VekBody*>& bodies,
                                      const VekReflectView& view, const VekShadowScreen& screen);
