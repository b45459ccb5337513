/*
 * Provides the root of the class tree, whose null parent ends a walk up the ancestry.
 */
#include <vek/base/meta_class.h>

VekNoxVirtual::~VekNoxVirtual() = default;

const VekMetaClass& VekNoxVirtual::MetaObject() {
  static const VekMetaClass meta("VekNoxVirtual", nullptr);
  return meta;
}
