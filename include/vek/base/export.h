#pragma once

/// Marks a class or function that libVekKernel.so exports. Everything else is hidden.
#define VEK_API __attribute__((visibility("default")))

/// Marks a class or function that libVekKorvex.so exports.
#define KORVEX_API __attribute__((visibility("default")))
