/*
 * Names the shared library that holds an operator, and lists the ids of the announced operators.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>

namespace {

std::string_view LibraryOf(std::string_view id) {
  if (id == "SketchGeodesic") return "VekTopologicalOperatorsLight";
  if (id == "TopExtrapolWireOnSupport" || id == "TopExtrapolWire3D") return "VekTopologicalOperators";
  return "VekKorvex";
}

}  // namespace

void VekKorvexFactory::GetSharedlibOfOperator(const char* operator_id, char*& library) {
  library = nullptr;
  const std::string_view name = LibraryOf(operator_id ? operator_id : "");
  // The extra zeroed char ends the string, since copy writes no terminator: "VekKorvex" takes 10.
  // The caller must free it with delete[].
  library = new char[name.size() + 1]{};
  name.copy(library, name.size());
}

long VekKorvexFactory::GetAvailableOperators(VekListValVekString& ids) {
#define KORVEX_APPEND(Id) ids.Append(*VekGetOperatorId(VekKorvexOperatorId::k##Id));
  KORVEX_ANNOUNCED_OPERATOR_IDS(KORVEX_APPEND)
#undef KORVEX_APPEND
  return 0;
}
