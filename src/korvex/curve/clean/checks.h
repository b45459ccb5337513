/*
 * Checks the bodies handed to the wire cleaning and throws typed errors for those it cannot take,
 * so that callers can go on without testing a status. The throwing helpers build their message
 * from any list of printable parts.
 */
#pragma once

#include <vek/base/error.h>
#include <vek/topology/topology.h>

namespace korvex::clean {

/// The first domain of the body if that is a wire, else null.
inline VekWire* GetWireDomain(const VekBody& body) {
  // Domains are numbered from 1, and an empty body has no first one to ask for.
  return body.IsEmpty() ? nullptr : body.GetDomain(1)->As<VekWire>();
}

inline VekWire& CheckWireBody(const VekBody& body) {
  VekWire* const wire = GetWireDomain(body);
  // A wire without edges is refused with the same error as a body that is no wire.
  if (!wire || wire->GetNbEdges() == 0) {
    VekThrow<VekTopOpInError>("TopOpInNonWireBody_ERR_5009", "the body to clean is not a wire");
  }
  return *wire;
}

inline void CheckShellBody(const VekBody& body) {
  constexpr unsigned kInvalidDimensionNumber = 7;
  if (body.GetNbDomains() != 1) {
    VekThrow<VekTopOpInError>("TopOpInInvalidBodySize", "the support of the wire must have exactly one domain");
  }
  if (body.GetDimension() == 2) return;
  // Built by hand because this error also carries a number and, as its parameter, the dimension
  // required.
  const auto error = VekMakeRef<VekTopOpInError>("TopOpInInvalidDimension", "the support of the wire must be a shell",
                                                 kInvalidDimensionNumber);
  error->SetParameters({"2"});
  error->Throw();
}

/// A value that an option cannot take.
[[noreturn]] void ThrowInvalidInput(const auto&... message) {
  VekThrow<VekTopOpInError>("TopOpInInvalidInput", VekText(message...));
}

[[noreturn]] void ThrowInternalError(const auto&... message) {
  VekThrow<VekTopOpIntError>("TopOpIntCleanCrvInternalError_ERR_6502", VekText(message...));
}

}  // namespace korvex::clean
