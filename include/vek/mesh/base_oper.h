#pragma once

#include <vek/base/export.h>

/// Base of the operators on polyhedral objects. They need no geometry factory and report failure as a VekStatus.
class VEK_API VekPolyBaseOper {
 public:
  virtual ~VekPolyBaseOper() = default;

 protected:
  VekPolyBaseOper() = default;
  VekPolyBaseOper(const VekPolyBaseOper&) = default;
  VekPolyBaseOper& operator=(const VekPolyBaseOper&) = default;
};
