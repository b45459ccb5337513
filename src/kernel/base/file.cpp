/*
 * Reads and writes whole files as raw bytes, throwing a VekInputError with the system's reason on
 * failure, and extracts the extension of a path.
 */
#include <vek/base/error.h>
#include <vek/base/file.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

[[noreturn]] void ThrowUnreadable(const std::string& path, const std::string& reason) {
  VekThrow<VekInputError>("FileNotReadable", VekText("cannot read ", path, ": ", reason));
}

std::string LastSystemError() { return std::generic_category().message(errno); }

}  // namespace

std::string VekReadFile(const std::string& path) {
  std::error_code failure;
  const auto size = std::filesystem::file_size(path, failure);
  if (failure) ThrowUnreadable(path, failure.message());
  std::string content(size, '\0');
  std::ifstream file(path, std::ios::binary);
  // The read fails if the file has shrunk since its size was taken; bytes added since then are
  // left out.
  if (!file.read(content.data(), static_cast<std::streamsize>(size))) ThrowUnreadable(path, LastSystemError());
  return content;
}

void VekWriteFile(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a failure to store the last bytes still shows in the check
  // below.
  file.close();
  if (!file) VekThrow<VekInputError>("FileNotWritable", VekText("cannot write ", path, ": ", LastSystemError()));
}

std::string VekFileExtension(std::string_view path) {
  // The last dot or slash decides: "a/b.TXT" gives "txt", while "a.b/c" meets the slash first and
  // has no extension.
  const auto mark = path.find_last_of("./");
  if (mark == path.npos || path[mark] == '/') return {};
  std::string extension(path.substr(mark + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return extension;
}
