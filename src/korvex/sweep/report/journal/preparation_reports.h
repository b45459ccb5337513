/*
 * Declares the writers through which the report records in `ReportData` that a body was cut or
 * that an implicit one was made.
 */
#pragma once

#include <vek/base/list.h>

#include "sweep/report/journal/report_data.h"

namespace korvex::sweep {

void ReportCut(ReportData& data, const VekBody& source, const VekBody& broken, const VekRawCollint* kept_edges,
               const VekListPtrVekVertex* cut_vertices);
void ReportOnImplicitBody(ReportData& data, const VekBody& body, int sign);

}  // namespace korvex::sweep
