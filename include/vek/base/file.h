#pragma once

#include <vek/base/export.h>

#include <string>
#include <string_view>

/// The whole content of a regular file. Throws VekInputError "FileNotReadable".
VEK_API std::string VekReadFile(const std::string& path);

/// Replaces the content of a file. Throws VekInputError "FileNotWritable".
VEK_API void VekWriteFile(const std::string& path, std::string_view content);

/// What follows the last dot of the file's name, in lower case; empty if there is none.
VEK_API std::string VekFileExtension(std::string_view path);
