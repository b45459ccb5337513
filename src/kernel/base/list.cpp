/*
 * Throws the error for a list position outside 1..size.
 */
#include <vek/base/error.h>
#include <vek/base/list.h>

void VekThrowBadPosition(int position, int size) {
  VekThrow<VekInputError>("ListPositionOutOfRange", VekText("position ", position, " is outside 1..", size));
}
