#pragma once

#include <vek/base/list.h>

class VekBody;

class VekCell;
class VekVertex;
class VekEdge;
class VekFace;
class VekVolume;

class VekDomain;
class VekVertexDomain;
class VekEdgeChain;
class VekWire;
class VekLoop;
class VekShell;
class VekLump;
class VekPolyDomain;

using VekListPtrVekBody = VekList<VekBody*>;
using VekListPtrVekCell = VekList<VekCell*>;
using VekListPtrVekVertex = VekList<VekVertex*>;
using VekListPtrVekEdge = VekList<VekEdge*>;
using VekListPtrVekFace = VekList<VekFace*>;
using VekListPtrVekVolume = VekList<VekVolume*>;
using VekListPtrVekDomain = VekList<VekDomain*>;
using VekListPtrVekWire = VekList<VekWire*>;
using VekListPtrVekLoop = VekList<VekLoop*>;
using VekListPtrVekShell = VekList<VekShell*>;

/// Whether a body is frozen when it is completed. A frozen body, and all that it holds, refuses every edit.
enum class VekBodyFreezeMode : short { kOff = 0, kOn = 1 };
