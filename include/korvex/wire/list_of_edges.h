#pragma once

#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekTopData;

struct VekListedEdge {
  VekEdge* edge = nullptr;
  VekOrientation orientation = 1;  ///< Its sign in its wire.
  int part = 1;                    ///< The number of that wire, from 1.
};

/// The edges of the wires of a body, wire after wire and in wire order. A shell stands for its boundary, and other
/// domains are passed over. `start` and `end` are the 0-based positions of the first and last edge taken from each
/// wire; both -1 takes all.
///
/// Throws "TopOpInNull"; "TopOpInSweepNonConnexElement_ERR_7002" for several domains or borders, unless they are
/// accepted; "TopOpInSweepInvalidProfile_ERR_7006" without any wire; and the input error 0x20001 for a range that is
/// not inside every wire.
KORVEX_API std::vector<VekListedEdge> CreateKVXListOfEdges(const VekTopData* top_data, const VekBody* wire,
                                                           bool accept_non_connex = false, int start = -1,
                                                           int end = -1);
