#pragma once

#include <vek/base/dictionary.h>
#include <vek/base/export.h>

/// Names the domain of a class of streamed attributes. A library that streams attributes enters one binder for each
/// domain in the dictionary, under the domain's name and this interface, so that whoever meets the domain finds the
/// library that reads it: `VekInstantiate<VekINoxDomainBinder>(domain)`.
class VEK_API VekINoxDomainBinder : public VekBaseUnknown {
 public:
  VEK_META_CLASS(VekINoxDomainBinder, VekBaseUnknown);

  virtual const char* GetDomainName() const = 0;
};
