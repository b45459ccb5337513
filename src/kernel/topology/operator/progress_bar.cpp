#include <vek/topology/operator/progress_bar.h>

#include <algorithm>
#include <cmath>

bool VekNoxProgressBar::SetProgress(double value, double maximum) {
  if (maximum > 0) fraction_ = std::clamp(value / maximum, fraction_, 1.0);
  const double percent = start_ + fraction_ * (end_ - start_);
  if (parent_) interrupted_ |= !parent_->SetProgress(percent);
  if (function_) interrupted_ |= !function_(static_cast<int>(std::lround(percent)), 100);
  return !interrupted_;
}

void VekNoxProgressBar::Reset() {
  fraction_ = 0;
  interrupted_ = false;
}
