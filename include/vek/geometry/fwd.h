#pragma once

// Declarations of the geometry module's classes, for headers that only name them.

class VekCloneManager;
class VekFactoryScope;
class VekGeoFactory;
class VekGeometry;
class VekNoxAttrId;
class VekNoxAttribute;
class VekObjectReader;
class VekObjectWriter;
class VekTransfoManager;
template <class T>
class VekWeak;

class VekCircle;
class VekConic;
class VekCurve;
class VekEllipse;
class VekHyperbola;
class VekLine;
class VekNurbsCurve;
class VekParabola;

class VekPCircle;
class VekPConic;
class VekPCurve;
class VekPEllipse;
class VekPLine;
class VekPNurbs;

class VekEdgeCurve;
class VekIntCurve;
class VekMergedCurve;
class VekParamMap;
class VekSimCurve;

class VekCone;
class VekCylinder;
class VekElementarySurface;
class VekNurbsSurface;
class VekOffsetSurface;
class VekPlane;
class VekRevolutionSurface;
class VekSphere;
class VekSurface;
class VekTabulatedCylinder;
class VekTorus;

class VekCartesianPoint;
class VekMacroPoint;
class VekPoint;
class VekPointOnCurve;
class VekPointOnEdgeCurve;
class VekPointOnSurface;

class VekCompositeLaw;
class VekConstantLaw;
class VekLaw;
class VekLinearLaw;
class VekSplineLaw;
class VekSTypeLaw;

struct VekCrvLimits;
struct VekKnotVector;
struct VekNurbsCurveData;
struct VekNurbsSurfaceData;
struct VekPNurbsData;
struct VekSetOfPointsMapX;
struct VekSurLimits;
struct VekSurParam;

/// A parameter on a curve. It is close to arc length unless the curve's maker chose otherwise.
using VekCrvParam = double;

template <class T>
class VekList;
using VekListPtrVekGeometry = VekList<VekGeometry*>;
using VekListPtrVekCurve = VekList<VekCurve*>;
