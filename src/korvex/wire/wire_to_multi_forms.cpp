/*
 * Converts a wire into NURBS forms, one for each edge, and gives each the knot vector of the model
 * at the same position.
 */
#include <korvex/wire/wire_to_multi_forms.h>

#include <korvex/wire/composite_curve_creator.h>

#include <algorithm>

VekFrFNurbsMultiForm** VekConvertWireToNurbsMultiForms(const VekTopData* top_data, const VekBody* wire,
                                                       const VekFrFNurbsMultiForm* const* models, int count) {
  if (!top_data) VekThrow<VekTopOpInError>("TopOpInNull", "the top data is null");
  const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(top_data, wire);
  // Later loops index forms and models up to count, so it must equal the number of edges.
  if (curve && curve->GetNbCurves() != count) {
    VekThrow<VekTopOpInError>("TopOpInInvalidProfileBody",
                              VekText("the wire has ", curve->GetNbCurves(), " edges for ", count, " model forms"));
  }
  if (!curve || !models || std::count(models, models + count, nullptr) > 0) {
    VekNoxnull();
    return nullptr;
  }

  VekConvertCcvToNurbs converter(*curve);
  converter.Invert();
  converter.RunWithSameParametrisation();
  std::vector<VekFrFNurbsMultiForm> forms = converter.GetListOfNurbsMultiForm();
  for (int i = 0; i < count; ++i) forms[i].ChangeKnotVector(models[i]->GetKnotVector());

  // The caller owns both the array and each form in it. The knot vectors are changed beforehand,
  // while the vector still owns the forms.
  auto** result = new VekFrFNurbsMultiForm*[count];
  for (int i = 0; i < count; ++i) result[i] = new VekFrFNurbsMultiForm(std::move(forms[i]));
  return result;
}
