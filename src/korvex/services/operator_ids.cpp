/*
 * Finds an operator's name by its enum value, which must follow the list order, announced ids
 * first.
 */
#include <korvex/services/operator_ids.h>

const VekString* VekGetOperatorId(VekKorvexOperatorId id) {
#define KORVEX_NAME(Id) #Id,
  static const VekString kIds[] = {KORVEX_ANNOUNCED_OPERATOR_IDS(KORVEX_NAME) KORVEX_OTHER_OPERATOR_IDS(KORVEX_NAME)};
#undef KORVEX_NAME
  return &kIds[static_cast<int>(id)];
}
