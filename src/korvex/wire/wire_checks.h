/*
 * Guards that throw before a wire is worked on, one for the number of domains and one for the kind
 * of a single domain.
 */
#pragma once

#include <vek/base/error.h>
#include <vek/topology/body.h>
#include <vek/topology/wire.h>

namespace korvex::wire {

/// Refuses a body of several domains, unless the caller accepts those.
inline void RequireConnex(const VekBody& body, bool accept_non_connex) {
  // A body without domains passes too; two domains pass only with the flag.
  if (body.GetNbDomains() <= 1 || accept_non_connex) return;
  VekThrow<VekTopOpInError>("TopOpInSweepNonConnexElement_ERR_7002",
                            VekText("one connected wire is needed, but there are ", body.GetNbDomains(), " pieces"));
}

inline const VekWire& RequireWire(const VekDomain* domain) {
  const auto* wire = VekCast<VekWire>(domain);
  if (!wire) VekThrowInput(VekKorvexInputError::kWrongTopology, {"BodyIsNotAWire"});
  return *wire;
}

}  // namespace korvex::wire
